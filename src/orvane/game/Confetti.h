#pragma once

#include <memory>

#include "nubo/platform/GpuSprite.h"
#include "nubo/simple/SimpleNode.h"

namespace orvane {

// One burst of paper pieces fanned out to the left from a point at the right edge; its tweens
// run as a child node of the field.
class Confetti : public nubo::SimpleNode {
public:
    static constexpr int PIECES = 20;

    // Starts the burst at (x, y); the container goes on `layer`.
    static std::shared_ptr<Confetti> create(double x, double y, nubo::GpuSprite& layer);

    // Takes the container off its layer.
    void dispose() override;

    const std::shared_ptr<nubo::GpuSprite>& container() const { return container_; }

private:
    Confetti() = default;
    void start(double x, double y, nubo::GpuSprite& layer);

    std::shared_ptr<nubo::GpuSprite> container_;
};

} // namespace orvane
