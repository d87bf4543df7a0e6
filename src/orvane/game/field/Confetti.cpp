#include "orvane/game/field/Confetti.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <numbers>
#include <utility>
#include <vector>

#include "nubo/platform/host/Random.h"
#include "nubo/tween/Easing.h"
#include "orvane/app/services/GpuManager.h"

namespace orvane {

namespace {

// Straight-alpha 0xAARRGGBB to premultiplied channels a, r, g, b.
std::array<double, 4> premultiplied(std::uint32_t p) {
    const double a = ((p >> 24) & 0xff) / 255.0;
    return {a * 255.0, ((p >> 16) & 0xff) * a, ((p >> 8) & 0xff) * a, (p & 0xff) * a};
}

// std::lround for the small values of a channel, without the library call: truncation and
// the remainder are exact, so halves go away from zero just the same.
long roundHalfAway(double value) {
    long i = static_cast<long>(value);
    const double rest = value - static_cast<double>(i);
    if (rest >= 0.5) ++i;
    else if (rest <= -0.5) --i;
    return i;
}

} // namespace

std::shared_ptr<nubo::GpuTexture> Confetti::turnedPiece(const std::shared_ptr<nubo::GpuTexture>& piece, int step) {
    if (!piece) return nullptr;
    step = ((step % TURNS) + TURNS) % TURNS;
    static std::map<std::pair<std::uint64_t, int>, std::shared_ptr<nubo::GpuTexture>> made;
    const auto key = std::make_pair(piece->id(), step);
    if (auto it = made.find(key); it != made.end()) return it->second;

    const double s = piece->scale() > 0 ? piece->scale() : 1;
    const nubo::GpuRect& r = piece->region();
    const int pw = piece->pixelWidth();
    const int ph = piece->pixelHeight();
    const int sx0 = static_cast<int>(std::lround(r.x * s));
    const int sy0 = static_cast<int>(std::lround(r.y * s));
    const int sw = static_cast<int>(std::lround((r.x + r.width) * s)) - sx0;
    const int sh = static_cast<int>(std::lround((r.y + r.height) * s)) - sy0;
    const auto& src = piece->pixels();
    if (sw <= 0 || sh <= 0 || src.size() < static_cast<std::size_t>(pw) * ph) return made[key] = piece;

    // Pixel space with the anchor at 0; the region's top-left corner lies at (ox, oy).
    const double ox = piece->offsetX() * s;
    const double oy = piece->offsetY() * s;
    const double angle = step * 2 * std::numbers::pi / TURNS;
    const double cs = std::cos(angle);
    const double sn = std::sin(angle);
    double minx = 1e9, miny = 1e9, maxx = -1e9, maxy = -1e9;
    for (auto [cx, cy] : {std::pair{ox, oy}, std::pair{ox + sw, oy}, std::pair{ox, oy + sh}, std::pair{ox + sw, oy + sh}}) {
        const double tx = cs * cx - sn * cy;
        const double ty = sn * cx + cs * cy;
        minx = std::min(minx, tx);
        maxx = std::max(maxx, tx);
        miny = std::min(miny, ty);
        maxy = std::max(maxy, ty);
    }
    // Snapped inwards by a hair so a quarter turn of a whole-pixel piece stays its own size.
    const int x0 = static_cast<int>(std::floor(minx + 1e-6));
    const int y0 = static_cast<int>(std::floor(miny + 1e-6));
    const int w = static_cast<int>(std::ceil(maxx - 1e-6)) - x0;
    const int h = static_cast<int>(std::ceil(maxy - 1e-6)) - y0;

    // Each source pixel is read by up to four samples of each of many output pixels.
    std::vector<std::array<double, 4>> pre(static_cast<std::size_t>(sw) * sh);
    for (int y = 0; y < sh; ++y)
        for (int x = 0; x < sw; ++x)
            pre[static_cast<std::size_t>(y) * sw + x] = premultiplied(src[static_cast<std::size_t>(sy0 + y) * pw + (sx0 + x)]);
    auto at = [&](int x, int y) -> std::array<double, 4> {
        if (x < 0 || y < 0 || x >= sw || y >= sh) return {0, 0, 0, 0};
        return pre[static_cast<std::size_t>(y) * sw + x];
    };
    std::vector<std::uint32_t> out(static_cast<std::size_t>(w) * h, 0);
    for (int j = 0; j < h; ++j) {
        for (int i = 0; i < w; ++i) {
            const double X = x0 + i + 0.5;
            const double Y = y0 + j + 0.5;
            // Back into the piece's pixels, sampled between the four nearest.
            const double u = cs * X + sn * Y - ox - 0.5;
            const double v = -sn * X + cs * Y - oy - 0.5;
            const int iu = static_cast<int>(std::floor(u));
            const int iv = static_cast<int>(std::floor(v));
            // All four samples outside the piece: the pixel stays clear.
            if (iu + 1 < 0 || iv + 1 < 0 || iu >= sw || iv >= sh) continue;
            const double fu = u - iu;
            const double fv = v - iv;
            const auto p00 = at(iu, iv), p10 = at(iu + 1, iv), p01 = at(iu, iv + 1), p11 = at(iu + 1, iv + 1);
            std::uint32_t px = 0;
            for (int c = 0; c < 4; ++c) {
                const double value = (p00[c] * (1 - fu) + p10[c] * fu) * (1 - fv) + (p01[c] * (1 - fu) + p11[c] * fu) * fv;
                const auto byte = static_cast<std::uint32_t>(std::clamp(roundHalfAway(value), 0L, 255L));
                px |= byte << (24 - 8 * c);
            }
            out[static_cast<std::size_t>(j) * w + i] = px;
        }
    }
    auto root = nubo::GpuTexture::fromPixels(w, h, out.data(), w * 4, s, true);
    return made[key] = nubo::GpuTexture::fromTexture(root, {0, 0, w / s, h / s}, nubo::GpuRect{-x0 / s, -y0 / s, w / s, h / s});
}

void Confetti::prepareTurns() {
    for (int i = 1; i <= 8; ++i)
        if (auto look = GpuManager::texture("Confetti" + std::to_string(i)))
            for (int step = 0; step < TURNS; ++step) turnedPiece(look, step);
}

std::shared_ptr<Confetti> Confetti::create(double x, double y) {
    auto c = std::shared_ptr<Confetti>(new Confetti());
    c->start(x, y);
    return c;
}

void Confetti::start(double x, double y) {
    auto box = gpuSprite();
    box->x = x;
    box->y = y - 20;
    // Big enough to read as a celebration on a phone, not as specks at the edge.
    box->scaleX = box->scaleY = SIZE;
    for (int i = 0; i < PIECES; ++i) {
        auto look = GpuManager::texture("Confetti" + std::to_string(1 + nubo::Random::below(8)));
        // The random rotation is baked into the piece's texture.
        auto piece = nubo::GpuImage::create(turnedPiece(look, nubo::Random::below(TURNS)));
        box->addChild(piece);
        const double theta = (nubo::Random::real() * 0.9 - 0.45) * std::numbers::pi;
        const double d = nubo::Random::real() * 90;
        tween(piece, nubo::Easing::easeOut(50),
              {.values = {{"x", -std::cos(theta) * d}, {"y", std::sin(theta) * d * 0.5}, {"alpha", 0.1}}});
    }
    tween(box, nubo::Easing::easeOut(5), {.values = {{"y", y - 50}}, .onComplete = [this, box, y] {
        tween(box, nubo::Easing::easeIn(30), {.values = {{"y", y}}, .delay = 5});
    }});
}

} // namespace orvane
