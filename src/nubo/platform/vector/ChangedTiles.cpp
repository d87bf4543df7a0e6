/*
 * Compares a new frame with a private copy of the last one, row by row inside the given areas, and
 * marks each tile where a row differs. The marks are then read back as rectangles for the caller
 * to copy. The comparison also refreshes the copy, so an update reports differences only once, and
 * reset has to size the copy before the first update.
 */
#include "nubo/platform/vector/ChangedTiles.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

namespace nubo {

void ChangedTiles::reset(int width, int height) {
    width_ = std::max(0, width);
    height_ = std::max(0, height);
    shown_.assign(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), 0);
}

std::vector<SDL_Rect> ChangedTiles::update(const void* pixels, int pitch, const std::vector<SDL_Rect>& areas) {
    // Rounded up so a partial tile at the edge counts: a width of 40 gives 3 columns, the last 8
    // pixels wide.
    const int cols = (width_ + kTile - 1) / kTile, rows = (height_ + kTile - 1) / kTile;
    marked_.assign(static_cast<std::size_t>(cols) * static_cast<std::size_t>(rows), 0);
    const SDL_Rect frame{0, 0, width_, height_};
    for (const SDL_Rect& area : areas) {
        SDL_Rect a;
        // Clipping keeps the row reads below inside both buffers; an empty or outside area is
        // skipped.
        if (!SDL_IntersectRect(&area, &frame, &a)) continue;
        for (int y = a.y; y < a.y + a.h; ++y) {
            const auto* now = reinterpret_cast<const std::uint32_t*>(static_cast<const unsigned char*>(pixels) +
                                                                     static_cast<std::ptrdiff_t>(y) * pitch);
            std::uint32_t* was = &shown_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_)];
            // Most rows of a redrawn area are as they were.
            if (std::memcmp(now + a.x, was + a.x, static_cast<std::size_t>(a.w) * 4) == 0) continue;
            unsigned char* mark = &marked_[static_cast<std::size_t>(y / kTile) * static_cast<std::size_t>(cols)];
            // An area from x 20 to 50 touches tiles 1 to 3, compared as 20-32, 32-48 and 48-50.
            for (int tx = a.x / kTile; tx * kTile < a.x + a.w; ++tx) {
                const int x0 = std::max(a.x, tx * kTile), x1 = std::min(a.x + a.w, (tx + 1) * kTile);
                const std::size_t bytes = static_cast<std::size_t>(x1 - x0) * 4;
                // A whole tile's row compares in a few words, not a call.
                if (bytes == kTile * 4 ? std::memcmp(now + x0, was + x0, kTile * 4) == 0
                                       : std::memcmp(now + x0, was + x0, bytes) == 0)
                    continue;
                mark[tx] = 1;
                // Copied at once, so an overlapping area later finds these pixels equal while the
                // mark stays set.
                std::memcpy(was + x0, now + x0, bytes);
            }
        }
    }
    // Runs of marked tiles along each row of tiles; a run the same as one on the row above
    // grows that rectangle down.
    std::vector<SDL_Rect> out;
    // Indices into out, since push_back may move its elements.
    std::vector<std::size_t> open, still;
    for (int ty = 0; ty < rows; ++ty) {
        still.clear();
        const unsigned char* mark = &marked_[static_cast<std::size_t>(ty) * static_cast<std::size_t>(cols)];
        const int y0 = ty * kTile, y1 = std::min(height_, y0 + kTile);
        for (int tx = 0; tx < cols;) {
            if (!mark[tx]) {
                ++tx;
                continue;
            }
            int end = tx;
            while (end < cols && mark[end]) ++end;
            const int x0 = tx * kTile, x1 = std::min(width_, end * kTile);
            const auto same = std::find_if(open.begin(), open.end(), [&](std::size_t i) {
                return out[i].x == x0 && out[i].w == x1 - x0;
            });
            if (same != open.end()) {
                // A rectangle from y 16 continued on tile row 2 ends at 48, so its height becomes
                // 32.
                out[*same].h = y1 - out[*same].y;
                still.push_back(*same);
            } else {
                out.push_back(SDL_Rect{x0, y0, x1 - x0, y1 - y0});
                still.push_back(out.size() - 1);
            }
            tx = end;
        }
        // A rectangle not continued on this row drops out, so a later matching run starts a new
        // one.
        open.swap(still);
    }
    return out;
}

} // namespace nubo
