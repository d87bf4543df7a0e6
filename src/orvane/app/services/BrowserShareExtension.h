#pragma once

#include <string>

#include "orvane/app/services/ShareExtension.h"

namespace orvane {

// Sharing on the desktop: the browser's tweet intent and share page stand in for the native
// sheets. Supported when the setting allows it and a browser can be opened. Pictures cannot
// travel through a web address and are left out.
class BrowserShareExtension final : public ShareExtension {
public:
    bool isSupported() override;
    void setup() override {}
    bool isFacebookAvailable() override { return isSupported(); }
    bool isTweetSheetAvailable() override { return isSupported(); }
    void showTweetSheet(const std::string& text, const std::string& picture) override;
    void showFacebookComposer(const std::string& text, const std::string& picture, const std::string& link) override;

    static std::string tweetUrl(const std::string& text);
    // An empty link shares the game's web address.
    static std::string facebookUrl(const std::string& text, const std::string& link);
    // Percent-encodes every byte but the unreserved ones (RFC 3986).
    static std::string percentEncode(const std::string& text);
};

} // namespace orvane
