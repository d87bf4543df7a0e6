#pragma once

#include "nubo/platform/io/UrlOpener.h"

namespace nubo {

// Stand-in until the browser opener exists: opens nothing, so the game shows the address.
class WebUrlOpener final : public UrlOpener {
public:
    bool canOpen() const override { return false; }
    bool open(const std::string&) override { return false; }
};

} // namespace nubo
