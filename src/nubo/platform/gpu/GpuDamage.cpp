#include "nubo/platform/gpu/GpuDamage.h"

#include <algorithm>
#include <cmath>

#include "nubo/platform/gpu/GpuImage.h"
#include "nubo/platform/gpu/GpuSprite.h"
#include "nubo/platform/gpu/GpuTexture.h"

namespace nubo {

namespace {
// Renderers round edges and filter a little past them; two pixels more on each side holds both.
constexpr int kMargin = 2;
} // namespace

void GpuDamage::note(const GpuObject& obj, const GpuMatrix& parent, double parent_alpha, int width, int height) {
    // The same walk as the renderer's: hidden or fully transparent objects draw nothing.
    if (!obj.visible) return;
    const double alpha = parent_alpha * obj.alpha;
    if (alpha <= 0) return;
    const GpuMatrix m = parent * obj.localMatrix();
    if (auto* sprite = dynamic_cast<const GpuSprite*>(&obj)) {
        for (const auto& child : sprite->children()) note(*child, m, alpha, width, height);
        return;
    }
    auto* image = dynamic_cast<const GpuImage*>(&obj);
    if (!image || !image->texture()) return;
    const GpuTexture& tex = *image->texture();
    const double ox = tex.offsetX(), oy = tex.offsetY(), rw = tex.region().width, rh = tex.region().height;
    const double xs[4] = {m.mapX(ox, oy), m.mapX(ox + rw, oy), m.mapX(ox, oy + rh), m.mapX(ox + rw, oy + rh)};
    const double ys[4] = {m.mapY(ox, oy), m.mapY(ox + rw, oy), m.mapY(ox, oy + rh), m.mapY(ox + rw, oy + rh)};
    const auto [x_lo, x_hi] = std::minmax_element(xs, xs + 4);
    const auto [y_lo, y_hi] = std::minmax_element(ys, ys + 4);
    Box box;
    // Wholly off the target (or not a number): nothing to draw again there.
    if (*x_hi > 0 && *y_hi > 0 && *x_lo < width && *y_lo < height) {
        box = Box{static_cast<int>(std::max(0.0, std::floor(*x_lo) - kMargin)),
                  static_cast<int>(std::max(0.0, std::floor(*y_lo) - kMargin)),
                  static_cast<int>(std::min<double>(width, std::ceil(*x_hi) + kMargin)),
                  static_cast<int>(std::min<double>(height, std::ceil(*y_hi) + kMargin))};
    }
    next_.push_back(Note{&tex, tex.root().id(), tex.region(), ox, oy, m, alpha, image->smoothing, box});
}

void GpuDamage::update(const GpuEngine* engine, int width, int height, std::vector<Box>& damage) {
    next_.clear();
    if (engine && engine->root()) {
        const GpuRect& vp = engine->viewport();
        const double sx = engine->stageWidth() > 0 ? vp.width / engine->stageWidth() : 1.0;
        const double sy = engine->stageHeight() > 0 ? vp.height / engine->stageHeight() : 1.0;
        note(*engine->root(), GpuMatrix{sx, 0, 0, sy, vp.x, vp.y}, 1.0, width, height);
    }
    // What both frames draw first and last in the same way lies in the same place; whatever
    // lies between, on either side, is drawn afresh.
    std::size_t head = 0;
    while (head < notes_.size() && head < next_.size() && notes_[head] == next_[head]) ++head;
    std::size_t tail = 0;
    while (tail < notes_.size() - head && tail < next_.size() - head &&
           notes_[notes_.size() - 1 - tail] == next_[next_.size() - 1 - tail])
        ++tail;
    if (notes_.size() == next_.size()) {
        // As many images as before: where one differs from its counterpart, both boxes are
        // damage; elsewhere the same images lie in the same order, so their pixels are the same.
        for (std::size_t i = head; i + tail < next_.size(); ++i) {
            if (notes_[i] == next_[i]) continue;
            if (!notes_[i].box.empty()) damage.push_back(notes_[i].box);
            if (!next_[i].box.empty()) damage.push_back(next_[i].box);
        }
    } else {
        for (const auto* list : {&notes_, &next_})
            for (std::size_t i = head; i + tail < list->size(); ++i)
                if (!(*list)[i].box.empty()) damage.push_back((*list)[i].box);
    }
    notes_.swap(next_);
}

} // namespace nubo
