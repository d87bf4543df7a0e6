#pragma once

#include <memory>

#include "nubo/platform/gpu/GpuImage.h"
#include "nubo/platform/display/Point.h"

namespace orvane {

// The duck by the pond: paddles a small wobbling loop round its centre, facing the way it
// swims.
class Duck {
public:
    // Centred on (x, y).
    Duck(double x, double y);

    void update();
    void dispose();

    const std::shared_ptr<nubo::GpuImage>& image() const { return image_; }
    nubo::Point centre;
    double counter = 0;

private:
    std::shared_ptr<nubo::GpuImage> image_;
};

} // namespace orvane
