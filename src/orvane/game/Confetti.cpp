/*
 * Plays a confetti burst: randomly turned pieces fly leftwards and fade while their container hops
 * up and drops back. The tweens run on this node, but the container sits on the caller's layer, so
 * dispose() must take it off.
 */
#include "orvane/game/Confetti.h"

#include <cmath>
#include <numbers>

#include "nubo/platform/Random.h"
#include "nubo/tween/Easing.h"
#include "orvane/app/GpuManager.h"

namespace orvane {

std::shared_ptr<Confetti> Confetti::create(double x, double y, nubo::GpuSprite& layer) {
    auto c = std::shared_ptr<Confetti>(new Confetti());
    c->start(x, y, layer);
    return c;
}

void Confetti::start(double x, double y, nubo::GpuSprite& layer) {
    container_ = nubo::GpuSprite::create();
    container_->x = x;
    container_->y = y - 20;
    for (int i = 0; i < PIECES; ++i) {
        auto piece = nubo::GpuImage::create(GpuManager::texture("Confetti" + std::to_string(1 + nubo::Random::below(8))));
        piece->rotation = nubo::Random::real() * 2 * std::numbers::pi;
        container_->addChild(piece);
        // The angle stays within 0.45 pi either side of zero, so the cosine is positive and x
        // always moves left, by at most 90.
        const double theta = (nubo::Random::real() * 0.9 - 0.45) * std::numbers::pi;
        const double d = nubo::Random::real() * 90;
        tween(piece, nubo::Easing::easeOut(50),
              {.values = {{"x", -std::cos(theta) * d}, {"y", std::sin(theta) * d * 0.5}, {"alpha", 0.1}}});
    }
    layer.addChild(container_);
    auto box = container_;
    // Rises from y - 20 to y - 50, then falls to y.
    tween(box, nubo::Easing::easeOut(5), {.values = {{"y", y - 50}}, .onComplete = [this, box, y] {
        tween(box, nubo::Easing::easeIn(30), {.values = {{"y", y}}, .delay = 5});
    }});
}

void Confetti::dispose() {
    if (container_) {
        container_->removeFromParent();
        container_->dispose();
    }
    SimpleNode::dispose();
}

} // namespace orvane
