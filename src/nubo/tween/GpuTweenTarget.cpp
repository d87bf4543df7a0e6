/*
 * Maps property names onto the fields of a GPU object. Reads and writes both go through field, so
 * they accept the same names, and a missing object or unknown name yields an empty result or
 * false.
 */
#include "nubo/tween/GpuTweenTarget.h"

namespace nubo {

double* GpuTweenTarget::field(std::string_view name) const {
    if (!object_) return nullptr;
    GpuObject& o = *object_;
    if (name == "x") return &o.x;
    if (name == "y") return &o.y;
    if (name == "scaleX") return &o.scaleX;
    if (name == "scaleY") return &o.scaleY;
    if (name == "rotation" || name == "rotationZ") return &o.rotation;
    if (name == "alpha") return &o.alpha;
    return nullptr;
}

std::optional<double> GpuTweenTarget::getProperty(std::string_view name) const {
    if (double* f = field(name)) return *f;
    return std::nullopt;
}

bool GpuTweenTarget::setProperty(std::string_view name, double value) {
    double* f = field(name);
    if (!f) return false;
    *f = value;
    return true;
}

} // namespace nubo
