#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "nubo/platform/display/Matrix.h"
#include "nubo/platform/host/RuntimeClient.h"

namespace nubo {

class BitmapData;
class DisplayObject;

// Draws a display tree with Cairo into one premultiplied ARGB32 surface at device pixels.
// Subtrees whose drawing did not change are kept as device-pixel images and blitted at whole
// pixels; a frame in which the tree did not change at all is not drawn again. 3D turns and
// perspective are projected exactly (see ProjectiveWarp); text goes through TextEngine so it
// looks as it was measured.
class CairoRenderer {
public:
    struct Stats {
        bool skipped = false;   // nothing changed: the last pixels stand
        int drawn = 0;          // objects drawn with vector calls this frame
        int cacheHits = 0;      // subtrees blitted from their cached image
        int cacheBuilds = 0;    // cached images made this frame
        int warps = 0;          // 3D-turned subtrees projected
        std::size_t cachedBytes = 0;
    };

    // width x height device pixels; the tree's stage units are multiplied by deviceScale.
    explicit CairoRenderer(int width = 480, int height = 320, double deviceScale = 1.0);
    ~CairoRenderer();
    CairoRenderer(const CairoRenderer&) = delete;
    CairoRenderer& operator=(const CairoRenderer&) = delete;

    void setSize(int width, int height);
    void setDeviceScale(double scale);
    double deviceScale() const { return scale_; }
    // Straight ARGB painted under everything (0: transparent).
    void setBackground(std::uint32_t argb);
    // Off draws every object with vector calls every frame (for comparisons).
    void setCaching(bool on);
    // Forget every cached image and draw the next frame in full.
    void invalidate();

    // Draws `root` (its own transform included). Returns false when nothing changed since the
    // last call and the pixels were left as they were.
    bool render(const DisplayObject& root);

    VectorFrame frame() const;
    int width() const { return width_; }
    int height() const { return height_; }
    const std::uint32_t* pixels() const;
    int strideBytes() const;
    // Straight ARGB of one device pixel (0 outside).
    std::uint32_t pixel(int x, int y) const;
    // Empty string on success, else the reason.
    std::string savePng(const std::string& path) const;
    const Stats& stats() const { return stats_; }
    // Rows per band of the painted extents the frame reports.
    static constexpr int kBandRows = 32;

    // Draws `source`'s own content and descendants (not its own transform, alpha or mask)
    // through `matrix` over the bitmap's pixels. Installed as BitmapData's drawer.
    static void drawToBitmap(BitmapData& target, const DisplayObject& source, const Matrix& matrix,
                             bool smoothing);
    static void installAsBitmapDrawer();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    int width_;
    int height_;
    double scale_;
    Stats stats_;
};

} // namespace nubo
