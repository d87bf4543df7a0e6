#pragma once

#include <functional>
#include <string>

#include "nubo/platform/display/TweenTarget.h"

namespace nubo {

// Lets a tween move one named value that code keeps itself (a fraction, a counter): read through
// `get`, written through `set` on every step.
class ValueTweenTarget final : public TweenTarget {
public:
    ValueTweenTarget(std::string name, std::function<double()> get, std::function<void(double)> set)
        : name_(std::move(name)), get_(std::move(get)), set_(std::move(set)) {}

    std::optional<double> getProperty(std::string_view name) const override {
        if (name != name_ || !get_) return std::nullopt;
        return get_();
    }
    bool setProperty(std::string_view name, double value) override {
        if (name != name_ || !set_) return false;
        set_(value);
        return true;
    }

private:
    std::string name_;
    std::function<double()> get_;
    std::function<void(double)> set_;
};

} // namespace nubo
