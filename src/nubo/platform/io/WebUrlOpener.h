#pragma once

#include "nubo/platform/io/UrlOpener.h"

namespace nubo {

// Opens addresses from the browser page: web addresses in a new tab (window.open), mail
// addresses through a mailto link, so the game's page stays where it is. Anything else is
// refused before it reaches the page, so an address from outside never runs script.
class WebUrlOpener final : public UrlOpener {
public:
    bool canOpen() const override { return true; }
    // False when refused, or when the browser blocked the new tab (the game then shows the
    // address instead).
    bool open(const std::string& url) override;
};

} // namespace nubo
