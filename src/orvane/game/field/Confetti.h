#pragma once

#include <memory>

#include "nubo/platform/gpu/GpuSprite.h"
#include "nubo/platform/gpu/GpuTexture.h"
#include "nubo/simple/SimpleNode.h"

namespace orvane {

// One burst of paper pieces fanned out to the left from a point at the right edge; its tweens
// run as a child node of the field, which attaches its GPU container to a layer.
class Confetti : public nubo::SimpleNode {
public:
    static constexpr int PIECES = 20;
    // The burst's scale: pieces and their spread.
    static constexpr double SIZE = 1.6;
    // Turns a piece can take: its random rotation is one of these steps of a full circle.
    static constexpr int TURNS = 32;

    // Starts the burst at (x, y).
    static std::shared_ptr<Confetti> create(double x, double y);

    const std::shared_ptr<nubo::GpuSprite>& container() { return gpuSprite(); }

    // The piece turned by `step` / TURNS of a circle about its anchor, drawn once into a small
    // texture of its own and kept: a software renderer then blits each piece instead of
    // rotating it anew on every frame. None for none.
    static std::shared_ptr<nubo::GpuTexture> turnedPiece(const std::shared_ptr<nubo::GpuTexture>& piece, int step);

private:
    Confetti() = default;
    void start(double x, double y);
};

} // namespace orvane
