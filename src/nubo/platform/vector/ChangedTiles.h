#pragma once

#include <cstdint>
#include <vector>

struct SDL_Rect;

namespace nubo {

// Finds what of a frame differs from the frame shown before, in tiles of kTile x kTile pixels,
// from a copy of the pixels last shown. A frame drawn again in a few large rectangles often
// changes in far fewer pixels; a CPU rasteriser then copies only those.
class ChangedTiles {
public:
    static constexpr int kTile = 16;

    // The frames are width x height; what was shown is forgotten (taken as all zero).
    void reset(int width, int height);
    // Rectangles of whole tiles, cut to the frame, covering every pixel inside `areas` that
    // differs from the frame shown last; pixels outside them are taken as unchanged. The copy
    // takes the new pixels. `pixels`: 32-bit, `pitch` bytes a row.
    std::vector<SDL_Rect> update(const void* pixels, int pitch, const std::vector<SDL_Rect>& areas);

private:
    int width_ = 0;
    int height_ = 0;
    std::vector<std::uint32_t> shown_;
    std::vector<unsigned char> marked_;
};

} // namespace nubo
