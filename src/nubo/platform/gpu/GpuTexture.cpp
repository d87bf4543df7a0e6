/*
 * Builds textures from pixel buffers or as regions of other textures, and manages how long the
 * bitmap stays in memory. The fromPixels overloads end in fromSharedPixels, which makes a root;
 * fromTexture makes a region that holds its root strongly while the root lists it weakly. Pixel
 * calls on a region act on that root. With a reloader set, a root can be released (pixels() gives
 * none until restorePixels is called) or resting (the next pixels() call reloads). The bookkeeping
 * is mutable because these calls are const.
 */
#include "nubo/platform/gpu/GpuTexture.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

namespace nubo {

namespace {
// Atomic, so textures made on different threads still get different ids; counting starts at 1.
std::atomic<std::uint64_t> next_texture_id{1};

std::uint32_t unpremultiply(std::uint32_t p) {
    const std::uint32_t a = p >> 24;
    if (a == 255) return p;
    if (a == 0) return 0;
    // Adding a / 2 rounds to nearest: alpha 128 with channel 64 gives (16320 + 64) / 128 = 128.
    // The cap covers input whose channel exceeds its alpha.
    auto channel = [a](std::uint32_t c) { return std::min<std::uint32_t>(255, (c * 255 + a / 2) / a); };
    return (a << 24) | (channel((p >> 16) & 255) << 16) | (channel((p >> 8) & 255) << 8) | channel(p & 255);
}
} // namespace

GpuTexture::GpuTexture() : id_(next_texture_id++) {}

std::shared_ptr<GpuTexture> GpuTexture::fromPixels(int width_px, int height_px, const std::uint32_t* pixels,
                                                   int stride_bytes, double scale, bool premultiplied) {
    std::vector<std::uint32_t> copy;
    width_px = std::max(0, width_px);
    height_px = std::max(0, height_px);
    copy.resize(static_cast<std::size_t>(width_px) * static_cast<std::size_t>(height_px));
    if (pixels) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(pixels);
        for (int y = 0; y < height_px; ++y) {
            // Rows are copied one by one because the stride may be larger than width times 4; the
            // copy is tightly packed. Without input pixels it stays all zero, which is
            // transparent.
            std::memcpy(&copy[static_cast<std::size_t>(y) * width_px], bytes + static_cast<std::ptrdiff_t>(y) * stride_bytes,
                        static_cast<std::size_t>(width_px) * 4);
        }
        if (premultiplied) std::transform(copy.begin(), copy.end(), copy.begin(), unpremultiply);
    }
    return fromPixels(width_px, height_px, std::move(copy), scale);
}

std::shared_ptr<GpuTexture> GpuTexture::fromPixels(int width_px, int height_px, std::vector<std::uint32_t> pixels,
                                                   double scale) {
    // Padding with zeros or cutting here gives the exact count, so fromSharedPixels keeps this
    // buffer and makes no second copy.
    pixels.resize(static_cast<std::size_t>(std::max(0, width_px)) * static_cast<std::size_t>(std::max(0, height_px)));
    return fromSharedPixels(width_px, height_px, std::make_shared<const std::vector<std::uint32_t>>(std::move(pixels)),
                            scale);
}

std::shared_ptr<GpuTexture> GpuTexture::fromSharedPixels(int width_px, int height_px, SharedPixels pixels,
                                                         double scale) {
    std::shared_ptr<GpuTexture> t(new GpuTexture());
    t->width_px_ = std::max(0, width_px);
    t->height_px_ = std::max(0, height_px);
    const std::size_t count = static_cast<std::size_t>(t->width_px_) * static_cast<std::size_t>(t->height_px_);
    if (!pixels || pixels->size() != count) {
        // Uploads read width x height words; never hand the renderer a short buffer.
        std::vector<std::uint32_t> fitted = pixels ? *pixels : std::vector<std::uint32_t>{};
        fitted.resize(count);
        pixels = std::make_shared<const std::vector<std::uint32_t>>(std::move(fitted));
    }
    t->pixels_ = std::move(pixels);
    t->scale_ = scale > 0 ? scale : 1.0;
    // A root covers its whole bitmap in points: 2048 pixels at scale 2 are 1024 points.
    t->region_ = GpuRect{0, 0, t->width_px_ / t->scale_, t->height_px_ / t->scale_};
    return t;
}

std::shared_ptr<GpuTexture> GpuTexture::fromTexture(const std::shared_ptr<GpuTexture>& parent, GpuRect region,
                                                    std::optional<GpuRect> frame) {
    if (!parent) return nullptr;
    std::shared_ptr<GpuTexture> t(new GpuTexture());
    // A region of a region links straight to the root, so root() needs one step at most.
    t->root_ = parent->root_ ? parent->root_ : parent;
    auto& regions = t->root_->regions_;
    // Dead entries are dropped at each new region, which keeps the list from growing as regions
    // come and go.
    std::erase_if(regions, [](const std::weak_ptr<const GpuTexture>& r) { return r.expired(); });
    regions.push_back(t);
    t->scale_ = parent->scale_;
    // A region of a region is relative to its parent's rectangle.
    t->region_ = GpuRect{parent->region_.x + region.x, parent->region_.y + region.y, region.width, region.height};
    t->frame_ = frame;
    return t;
}

const std::vector<std::uint32_t>& GpuTexture::pixels() const {
    static const std::vector<std::uint32_t> none;
    const GpuTexture& r = root();
    ++r.reads_;
    // Only a resting root reloads here; a released one yields the empty vector. The returned
    // reference lasts only as long as the buffer, which a later release or rest may free.
    if (r.resting_) restorePixels();
    return r.pixels_ ? *r.pixels_ : none;
}

void GpuTexture::releasePixels() const {
    const GpuTexture& r = root();
    if (!r.reload_) return;
    r.pixels_.reset();
    r.resting_ = false;
}

void GpuTexture::restPixels() const {
    const GpuTexture& r = root();
    // A root already released has no pixels and stays released instead of turning into a resting
    // one.
    if (!r.reload_ || !r.pixels_) return;
    r.pixels_.reset();
    r.resting_ = true;
}

bool GpuTexture::restorePixels() const {
    const GpuTexture& r = root();
    if (r.pixels_) return true;
    if (!r.reload_) return false;
    // Tried once: a file that cannot be read stays released rather than read every frame.
    r.resting_ = false;
    SharedPixels p = r.reload_();
    // A reload of another size is refused, since readers index the buffer by the stored width and
    // height.
    if (!p || p->size() != static_cast<std::size_t>(r.width_px_) * static_cast<std::size_t>(r.height_px_))
        return false;
    r.pixels_ = std::move(p);
    return true;
}

std::vector<std::uint64_t> GpuTexture::regionIds() const {
    std::vector<std::uint64_t> ids;
    for (const auto& w : root().regions_)
        if (auto region = w.lock()) ids.push_back(region->id());
    return ids;
}

GpuTexture::PixelRect GpuTexture::pixelRect() const {
    // Both edges are rounded and then subtracted, so touching regions share a pixel edge. At scale
    // 1, x 0.4 and width 1.2 give edges 0 and 2, hence width 2, and a neighbour starting at 1.6
    // begins at pixel 2.
    const int x0 = static_cast<int>(std::lround(region_.x * scale_)), y0 = static_cast<int>(std::lround(region_.y * scale_));
    return PixelRect{x0, y0, static_cast<int>(std::lround((region_.x + region_.width) * scale_)) - x0,
                     static_cast<int>(std::lround((region_.y + region_.height) * scale_)) - y0};
}

const GpuTexture::Look& GpuTexture::look() const {
    static const Look unknown;
    if (look_) return *look_;
    const GpuTexture& r = root();
    // Checking hasPixels first keeps a released root from being reloaded just for this. The
    // unknown answer is not cached, so a later call can still find the real one.
    if (!r.hasPixels() || !restorePixels()) return unknown;
    Look look;
    const PixelRect src = pixelRect();
    const auto& px = *r.pixels_;
    const int pw = r.width_px_, ph = r.height_px_;
    if (src.x >= 0 && src.y >= 0 && src.w > 0 && src.h > 0 && src.x + src.w <= pw && src.y + src.h <= ph) {
        const std::uint32_t first = px[static_cast<std::size_t>(src.y) * pw + src.x];
        bool opaque = true, uniform = true;
        // Whole rows folded with plain bit operations: an x4 background is tens of megabytes,
        // read while its sheet is made.
        for (int y = src.y; y < src.y + src.h && (opaque || uniform); ++y) {
            const std::uint32_t* row = px.data() + static_cast<std::size_t>(y) * pw;
            std::uint32_t all = 0xFFFFFFFFu, differ = 0;
            for (int x = src.x; x < src.x + src.w; ++x) {
                // The AND keeps alpha 255 only if every pixel in the row has it (FF and FE give
                // FE); the OR of XORs stays 0 only if all equal the first pixel.
                all &= row[x];
                differ |= row[x] ^ first;
            }
            opaque = opaque && (all >> 24) == 255;
            uniform = uniform && differ == 0;
        }
        look.opaque = opaque;
        // A transparent region draws nothing; it is left to the ordinary path.
        look.uniform = uniform && (first >> 24) != 0;
        look.colour = first;
    }
    // Cached for good, even for a region outside the bitmap, which keeps the default look.
    look_ = look;
    return *look_;
}

double GpuTexture::width() const { return frame_ ? frame_->width : region_.width; }
double GpuTexture::height() const { return frame_ ? frame_->height : region_.height; }

} // namespace nubo
