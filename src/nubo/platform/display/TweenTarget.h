#pragma once

#include <optional>
#include <string_view>

namespace nubo {

// Anything whose numeric properties a tween can move by name. Unknown names give nothing
// (get) or false (set), so a property set may carry keys the target does not have.
class TweenTarget {
public:
    virtual ~TweenTarget() = default;
    virtual std::optional<double> getProperty(std::string_view name) const = 0;
    virtual bool setProperty(std::string_view name, double value) = 0;
};

} // namespace nubo
