#pragma once

#include <memory>

#include "nubo/platform/gpu/GpuObject.h"
#include "nubo/platform/display/TweenTarget.h"

namespace nubo {

// Lets tweens move a GPU-layer object by property name: x, y, scaleX, scaleY, rotation
// (the object's own unit, radians) and alpha.
class GpuTweenTarget final : public TweenTarget {
public:
    explicit GpuTweenTarget(std::shared_ptr<GpuObject> object) : object_(std::move(object)) {}

    std::optional<double> getProperty(std::string_view name) const override;
    bool setProperty(std::string_view name, double value) override;

    const std::shared_ptr<GpuObject>& object() const { return object_; }

private:
    double* field(std::string_view name) const;

    std::shared_ptr<GpuObject> object_;
};

} // namespace nubo
