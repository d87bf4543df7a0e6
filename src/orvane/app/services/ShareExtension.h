#pragma once

#include <string>

namespace orvane {

// The platform's social-sharing extension. Any method may throw; Sharing swallows it.
// Pictures are named by their bitmap symbol in the art library.
class ShareExtension {
public:
    virtual ~ShareExtension() = default;
    virtual bool isSupported() = 0;
    virtual void setup() = 0;
    virtual bool isFacebookAvailable() = 0;
    virtual bool isTweetSheetAvailable() = 0;
    virtual void showTweetSheet(const std::string& text, const std::string& picture) = 0;
    virtual void showFacebookComposer(const std::string& text, const std::string& picture,
                                      const std::string& link) = 0;
};

} // namespace orvane
