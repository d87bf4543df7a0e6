/*
 * Holds a pixel buffer and tells the bitmaps showing it when the pixels change. Colours come in
 * and go out as straight ARGB and are converted on the way, so pixels_ itself holds premultiplied
 * words. A write through setPixel32, fillRect or the drawer ends in changed(), which raises
 * revision_ and notifies the users; opaque() compares that revision with the one it last scanned
 * to know when its cached answer is stale. Drawing display objects goes through a single shared
 * drawer, which has to be installed first.
 */
#include "nubo/platform/display/BitmapData.h"

#include <algorithm>
#include <cmath>

#include "nubo/platform/display/Bitmap.h"
#include "nubo/platform/host/DiagnosticOutput.h"

namespace nubo {

namespace {

BitmapData::Drawer& drawer() {
    static BitmapData::Drawer d;
    return d;
}

// Adding 127 rounds to nearest: 0x80FF0000 has alpha 128, so red becomes (255 * 128 + 127) / 255 =
// 128 and the result is 0x80800000. Alpha 0 gives 0 whatever the colour.
std::uint32_t premultiply(std::uint32_t argb) {
    std::uint32_t a = argb >> 24;
    if (a == 255) return argb;
    auto ch = [a](std::uint32_t v) { return (v * a + 127) / 255; };
    return (a << 24) | (ch((argb >> 16) & 255) << 16) | (ch((argb >> 8) & 255) << 8) | ch(argb & 255);
}

std::uint32_t unpremultiply(std::uint32_t p) {
    std::uint32_t a = p >> 24;
    if (a == 255) return p;
    if (a == 0) return 0;
    // Words written through data() may hold a channel above its alpha; without the min it would
    // pass 255 and spill into the neighbouring channel.
    auto ch = [a](std::uint32_t v) { return std::min<std::uint32_t>(255, (v * 255 + a / 2) / a); };
    return (a << 24) | (ch((p >> 16) & 255) << 16) | (ch((p >> 8) & 255) << 8) | ch(p & 255);
}

} // namespace

BitmapData::BitmapData(int width, int height, bool transparent, std::uint32_t fillArgb)
    : width_(std::max(0, width)), height_(std::max(0, height)), transparent_(transparent),
      pixels_(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_),
              premultiply(transparent ? fillArgb : (fillArgb | 0xFF000000u))) {}

std::shared_ptr<BitmapData> BitmapData::clone() const {
    auto c = std::make_shared<BitmapData>(width_, height_, transparent_);
    c->pixels_ = pixels_;
    return c;
}

std::uint32_t BitmapData::getPixel32(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
    return unpremultiply(pixels_[static_cast<std::size_t>(y) * width_ + x]);
}

void BitmapData::setPixel32(int x, int y, std::uint32_t argb) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    if (!transparent_) argb |= 0xFF000000u;
    pixels_[static_cast<std::size_t>(y) * width_ + x] = premultiply(argb);
    changed();
}

// Replaces pixels, alpha included, with no blending. Both edges are floored and the far one is
// exclusive, so a rect from 1.5 to 3.5 covers columns 1 and 2.
void BitmapData::fillRect(const Rect& r, std::uint32_t argb) {
    int x0 = std::max(0, static_cast<int>(std::floor(r.x)));
    int y0 = std::max(0, static_cast<int>(std::floor(r.y)));
    int x1 = std::min(width_, static_cast<int>(std::floor(r.right())));
    int y1 = std::min(height_, static_cast<int>(std::floor(r.bottom())));
    if (!transparent_) argb |= 0xFF000000u;
    std::uint32_t p = premultiply(argb);
    for (int y = y0; y < y1; ++y)
        std::fill(pixels_.begin() + static_cast<std::ptrdiff_t>(y) * width_ + x0,
                  pixels_.begin() + static_cast<std::ptrdiff_t>(y) * width_ + x1, p);
    changed();
}

void BitmapData::draw(const DisplayObject& source, const Matrix& matrix, bool smoothing) {
    if (!drawer()) {
        logLine("BitmapData.draw: no drawer installed, nothing drawn");
        return;
    }
    drawer()(*this, source, matrix, smoothing);
    changed();
}

bool BitmapData::opaque() const {
    if (!transparent_) return true;
    // revision_ starts at 1 and opaqueRevision_ at 0, so the first call scans as well.
    if (opaqueRevision_ != revision_) {
        opaqueRevision_ = revision_;
        opaque_ = std::all_of(pixels_.begin(), pixels_.end(), [](std::uint32_t p) { return (p >> 24) == 255; });
    }
    return opaque_;
}

void BitmapData::changed() {
    ++revision_;
    // A copy: a user may detach itself while being told.
    auto users = users_;
    for (DisplayObject* u : users)
        if (auto* b = dynamic_cast<Bitmap*>(u)) b->dataChanged();
}

void BitmapData::setDrawer(Drawer d) { drawer() = std::move(d); }

const BitmapData::Drawer& BitmapData::installedDrawer() { return drawer(); }

void BitmapData::addUser(DisplayObject* user) { users_.push_back(user); }

void BitmapData::removeUser(DisplayObject* user) {
    auto it = std::find(users_.begin(), users_.end(), user);
    if (it != users_.end()) users_.erase(it);
}

} // namespace nubo
