#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace nubo {

// A rectangle in points (x, y, width, height).
struct GpuRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    bool operator==(const GpuRect&) const = default;
};

// A texture of the GPU layer. A root texture holds its bitmap (kept so the device copy can be
// rebuilt after a lost context); a region texture is a sub-rectangle of a root with an optional
// frame that places the region's pixels relative to the image origin. All sizes are in points:
// pixels divided by the scale factor. The bitmap is immutable and may be shared with whoever
// decoded it, so a large atlas exists once in memory.
class GpuTexture : public std::enable_shared_from_this<GpuTexture> {
public:
    // Pixels are 0xAARRGGBB words, row by row. Premultiplied input (Cairo's layout) is
    // converted to straight alpha, which is what the renderer's blending expects.
    static std::shared_ptr<GpuTexture> fromPixels(int width_px, int height_px, const std::uint32_t* pixels,
                                                  int stride_bytes, double scale, bool premultiplied = false);
    static std::shared_ptr<GpuTexture> fromPixels(int width_px, int height_px, std::vector<std::uint32_t> pixels,
                                                  double scale);
    using SharedPixels = std::shared_ptr<const std::vector<std::uint32_t>>;
    // Straight-alpha pixels held, not copied: the caller must not change them afterwards. A
    // buffer of the wrong size (or none) is copied into one of the right size instead.
    static std::shared_ptr<GpuTexture> fromSharedPixels(int width_px, int height_px, SharedPixels pixels,
                                                        double scale);
    // A region of another texture (region in the parent's points). With a frame
    // (-left, -top, width, height) the region's top-left is drawn at (left, top).
    static std::shared_ptr<GpuTexture> fromTexture(const std::shared_ptr<GpuTexture>& parent, GpuRect region,
                                                   std::optional<GpuRect> frame = std::nullopt);

    // Reported size in points: the frame's when there is one, else the region's.
    double width() const;
    double height() const;
    double scale() const { return scale_; }

    // The rectangle within the root texture, in points.
    const GpuRect& region() const { return region_; }
    const std::optional<GpuRect>& frame() const { return frame_; }
    // Where the region's top-left corner lies in an image's own coordinates.
    double offsetX() const { return frame_ ? -frame_->x : 0.0; }
    double offsetY() const { return frame_ ? -frame_->y : 0.0; }

    // The texture that owns the bitmap (itself for a root).
    const GpuTexture& root() const { return root_ ? *root_ : *this; }
    std::shared_ptr<const GpuTexture> rootShared() const { return root_ ? root_ : shared_from_this(); }
    bool isRoot() const { return !root_; }
    int pixelWidth() const { return root().width_px_; }
    int pixelHeight() const { return root().height_px_; }
    // Straight-alpha 0xAARRGGBB pixels of the root, row by row (none while released; read
    // again from their file while resting).
    const std::vector<std::uint32_t>& pixels() const;
    // The root's pixel buffer itself (shared with its maker when made from shared pixels).
    const SharedPixels& sharedPixels() const { return root().pixels_; }

    // A root whose pixels can be read again (from their file) lets the renderer drop them once
    // the device holds a copy: a large atlas is then kept once, not twice. `reload` brings
    // them back after a device reset; it returns none when it cannot.
    using Reloader = std::function<SharedPixels()>;
    void setReloader(Reloader reload) { reload_ = std::move(reload); }
    bool releasable() const { return static_cast<bool>(root().reload_); }
    // True while resting too: the pixels are then read again at their next use.
    bool hasPixels() const { return root().pixels_ != nullptr || root().resting_; }
    // Drops the root's pixels (only when they can be reloaded).
    void releasePixels() const;
    // Reloads released or resting pixels; true when the root has its pixels afterwards.
    bool restorePixels() const;
    // Drops the root's pixels (only when they can be reloaded) while everything drawn from it
    // is drawn from copies; the next read of pixels() brings them back from their file.
    void restPixels() const;
    bool resting() const { return root().resting_; }
    // How often the root's pixels were asked for: a renderer tells from it that nothing read them.
    std::uint64_t pixelReads() const { return root().reads_; }
    // The ids of the regions cut from the root that are still alive.
    std::vector<std::uint64_t> regionIds() const;

    // The region's pixel rectangle within the root: its points times the scale, rounded.
    struct PixelRect {
        int x = 0, y = 0, w = 0, h = 0;
    };
    PixelRect pixelRect() const;
    // What the region's pixels are: all opaque, or all one colour (straight alpha). Found
    // from the pixels the first time it is asked while they are there.
    struct Look {
        bool opaque = false;
        bool uniform = false;
        std::uint32_t colour = 0;
    };
    const Look& look() const;
    // Unique for the life of the process: the renderer keys its device copies by it.
    std::uint64_t id() const { return id_; }

private:
    GpuTexture();

    std::uint64_t id_;
    std::shared_ptr<const GpuTexture> root_;
    int width_px_ = 0;
    int height_px_ = 0;
    mutable SharedPixels pixels_;
    mutable bool resting_ = false;
    mutable std::uint64_t reads_ = 0;
    mutable std::vector<std::weak_ptr<const GpuTexture>> regions_;
    Reloader reload_;
    mutable std::optional<Look> look_;
    double scale_ = 1;
    GpuRect region_;
    std::optional<GpuRect> frame_;
};

} // namespace nubo
