#pragma once

#include <cstdint>
#include <vector>

#include "nubo/platform/gpu/GpuEngine.h"
#include "nubo/platform/gpu/GpuObject.h"
#include "nubo/platform/gpu/GpuTexture.h"

namespace nubo {

// Finds where a frame of the GPU layer may differ from the frame before, so that a target
// which keeps its pixels between frames is drawn again only there. Every image drawn is noted
// with what decides its pixels and a box round the pixels it may touch; where the notes of two
// frames differ, the boxes on both sides are damage.
class GpuDamage {
public:
    // Pixels [x0, x1) x [y0, y1).
    struct Box {
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        bool empty() const { return x1 <= x0 || y1 <= y0; }
        bool operator==(const Box&) const = default;
    };

    // Notes this frame (engine null: no GPU layer) on a width x height target and adds to
    // `damage` the boxes where it may differ from the frame noted before.
    void update(const GpuEngine* engine, int width, int height, std::vector<Box>& damage);
    // Images noted for the last frame.
    std::size_t noted() const { return notes_.size(); }

private:
    struct Note {
        const GpuTexture* texture = nullptr;
        std::uint64_t root = 0;
        // A texture's place could be taken by another one made later.
        GpuRect region;
        double ox = 0, oy = 0;
        GpuMatrix m;
        double alpha = 1;
        bool smoothing = true;
        Box box;
        bool operator==(const Note& o) const {
            return texture == o.texture && root == o.root && region == o.region && ox == o.ox && oy == o.oy && m.a == o.m.a && m.b == o.m.b && m.c == o.m.c &&
                   m.d == o.m.d && m.tx == o.m.tx && m.ty == o.m.ty && alpha == o.alpha && smoothing == o.smoothing;
        }
    };
    void note(const GpuObject& obj, const GpuMatrix& parent, double parent_alpha, int width, int height);

    std::vector<Note> notes_;
    std::vector<Note> next_;
};

} // namespace nubo
