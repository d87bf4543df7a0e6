#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "nubo/platform/display/Matrix.h"
#include "nubo/platform/display/Rect.h"

namespace nubo {

class DisplayObject;

// Pixels: premultiplied ARGB in native 32-bit words, rows of width() words (the layout of a
// Cairo ARGB32 image surface with stride width * 4). The get/set calls take straight ARGB.
class BitmapData {
public:
    // Draws a display object into bitmap data; the renderer installs it.
    using Drawer = std::function<void(BitmapData& target, const DisplayObject& source, const Matrix& matrix,
                                      bool smoothing)>;

    BitmapData(int width, int height, bool transparent = true, std::uint32_t fillArgb = 0);
    BitmapData(const BitmapData&) = delete;
    BitmapData& operator=(const BitmapData&) = delete;
    // A copy of the pixels (bitmaps showing this one are not carried over).
    std::shared_ptr<BitmapData> clone() const;

    int width() const { return width_; }
    int height() const { return height_; }
    bool transparent() const { return transparent_; }
    std::uint32_t* data() { return pixels_.data(); }
    const std::uint32_t* data() const { return pixels_.data(); }
    int stride() const { return width_ * 4; }

    // Straight (not premultiplied) ARGB; 0 outside the bitmap.
    std::uint32_t getPixel32(int x, int y) const;
    void setPixel32(int x, int y, std::uint32_t argb);
    void fillRect(const Rect& r, std::uint32_t argb);
    // Draw `source` (its own local coordinates through `matrix`) over these pixels. Without an
    // installed drawer nothing is drawn and one line is logged.
    void draw(const DisplayObject& source, const Matrix& matrix = {}, bool smoothing = true);
    // Every pixel fully opaque (always so without an alpha channel). Found by one look over the
    // pixels after each change, when asked.
    bool opaque() const;
    // Call after writing through data().
    void changed();
    std::uint64_t revision() const { return revision_; }

    static void setDrawer(Drawer drawer);
    static const Drawer& installedDrawer();

private:
    friend class Bitmap;
    void addUser(DisplayObject* user);
    void removeUser(DisplayObject* user);

    int width_;
    int height_;
    bool transparent_;
    std::vector<std::uint32_t> pixels_;
    std::uint64_t revision_ = 1;
    mutable std::uint64_t opaqueRevision_ = 0;
    mutable bool opaque_ = false;
    std::vector<DisplayObject*> users_;
};

} // namespace nubo
