/*
 * Shares a text by building a Twitter or Facebook address and handing it to UrlOpener. Texts and
 * links pass through percentEncode() first, so their own & or = cannot split the query.
 */
#include "orvane/app/services/BrowserShareExtension.h"

#include "nubo/platform/io/UrlOpener.h"
#include "orvane/app/services/Settings.h"

namespace orvane {

bool BrowserShareExtension::isSupported() {
    // Without a browser the buttons stay: the game then shows the share address instead.
    return Settings::current().browser_share;
}

std::string BrowserShareExtension::percentEncode(const std::string& text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // Works on bytes, unsigned so that values above 127 index the hex table correctly. A space
    // becomes %20, and a UTF-8 é, two bytes, becomes %C3%A9.
    for (unsigned char c : text) {
        bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                          c == '-' || c == '_' || c == '.' || c == '~';
        if (unreserved) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 0xf]);
        }
    }
    return out;
}

std::string BrowserShareExtension::tweetUrl(const std::string& text) {
    return "https://twitter.com/intent/tweet?text=" + percentEncode(text);
}

std::string BrowserShareExtension::facebookUrl(const std::string& text, const std::string& link) {
    // An empty link falls back to the game's own address from Settings.
    const std::string& address = link.empty() ? Settings::current().game_url : link;
    return "https://www.facebook.com/sharer/sharer.php?u=" + percentEncode(address) + "&quote=" + percentEncode(text);
}

// The second argument is ignored; only the text reaches the address.
void BrowserShareExtension::showTweetSheet(const std::string& text, const std::string&) {
    nubo::UrlOpener::openOrTell(tweetUrl(text));
}

void BrowserShareExtension::showFacebookComposer(const std::string& text, const std::string&, const std::string& link) {
    nubo::UrlOpener::openOrTell(facebookUrl(text, link));
}

} // namespace orvane
