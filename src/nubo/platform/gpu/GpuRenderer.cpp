#include "nubo/platform/gpu/GpuRenderer.h"

#include <SDL.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "nubo/platform/gpu/AlphaBlit.h"
#include "nubo/platform/gpu/LinearStretch.h"
#include "nubo/platform/host/DiagnosticOutput.h"

namespace nubo {

namespace {
constexpr double kEps = 1e-6;
constexpr double kRadToDeg = 57.29577951308232;

// Stretched copies kept for the software renderer; beyond this, draws stretch as before.
constexpr std::size_t kScaledBudgetBytes = 64u << 20;
// Bytes of a texture asked for ahead copied to the device per frame.
constexpr std::size_t kPreloadBytesPerFrame = 4u << 20;
// A stretched copy not drawn for this many frames (ten seconds) is let go: a screen shown
// again soon, like the office between two games, finds its copies still there.
constexpr int kScaledKeepFrames = 300;
// A sheet whose every region is drawn from stretched copies, its pixels unread since the last
// look, rests: its pixels are read again from their file if ever needed. Looked at every
// frame just after copies were finished (a new scene), else now and then.
constexpr int kRestCheckFrames = 5;
constexpr int kRestCheckEveryFrameFor = 10;
// One read again after resting (a new size) rests again only after this long unread.
constexpr int kRestAgainFrames = 300;
// Bytes of stretched copies made ahead for prepared trees per frame, a band of rows at a time
// (about a millisecond of stretching).
constexpr std::size_t kPrepareBytesPerFrame = 3u << 19;

// Pages freed amid live blocks of the heap stay resident until handed back: done when a
// sheet's pixels go (megabytes at once), not on every free.
void returnFreePages() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

int toByte(double alpha) { return static_cast<int>(std::lround(std::clamp(alpha, 0.0, 1.0) * 255.0)); }

// The pixel rectangle of a region within its root texture.
SDL_Rect sourceRect(const GpuTexture& tex) {
    const GpuTexture::PixelRect r = tex.pixelRect();
    return SDL_Rect{r.x, r.y, r.w, r.h};
}

// Calls `visit` with each image drawObject would reach, in drawing order, with its transform
// and alpha, until it returns false. False when the walk was stopped.
template <typename Visit>
bool eachImage(const GpuObject& obj, const GpuMatrix& parent, double parent_alpha, Visit& visit) {
    if (!obj.visible) return true;
    const double alpha = parent_alpha * obj.alpha;
    if (alpha <= 0) return true;
    const GpuMatrix m = parent * obj.localMatrix();
    if (auto* sprite = dynamic_cast<const GpuSprite*>(&obj)) {
        for (const auto& child : sprite->children())
            if (!eachImage(*child, m, alpha, visit)) return false;
        return true;
    }
    auto* image = dynamic_cast<const GpuImage*>(&obj);
    return !image || visit(*image, m, alpha);
}

// True when the rectangles together cover [0, width) x [0, height).
bool rectsCover(const std::vector<SDL_FRect>& rects, int width, int height) {
    std::vector<double> xs{0.0, static_cast<double>(width)};
    for (const auto& r : rects)
        for (double x : {static_cast<double>(r.x), static_cast<double>(r.x) + r.w})
            if (x > 0 && x < width) xs.push_back(x);
    std::sort(xs.begin(), xs.end());
    std::vector<std::pair<double, double>> spans;
    for (std::size_t i = 0; i + 1 < xs.size(); ++i) {
        if (xs[i + 1] <= xs[i]) continue;
        // Every column strip between two edges must be covered top to bottom.
        const double mid = (xs[i] + xs[i + 1]) / 2;
        spans.clear();
        for (const auto& r : rects)
            if (r.x <= mid && mid < r.x + r.w) spans.emplace_back(r.y, r.y + r.h);
        std::sort(spans.begin(), spans.end());
        double reach = 0;
        for (const auto& [y0, y1] : spans) {
            if (y0 > reach) break;
            reach = std::max(reach, y1);
        }
        if (reach < height) return false;
    }
    return true;
}

// Mirrors a w x h image in place, as the renderer's flips do: exact, no resampling.
void mirror(std::uint32_t* pixels, int w, int h, int pitch, int flip) {
    auto row = [&](int y) {
        return reinterpret_cast<std::uint32_t*>(reinterpret_cast<unsigned char*>(pixels) +
                                                static_cast<std::ptrdiff_t>(y) * pitch);
    };
    if (flip & SDL_FLIP_HORIZONTAL)
        for (int y = 0; y < h; ++y) std::reverse(row(y), row(y) + w);
    if (flip & SDL_FLIP_VERTICAL)
        for (int y = 0; y < h / 2; ++y) std::swap_ranges(row(y), row(y) + w, row(h - 1 - y));
}

GpuMatrix engineToPixels(const GpuEngine& engine) {
    const GpuRect& vp = engine.viewport();
    const double sx = engine.stageWidth() > 0 ? vp.width / engine.stageWidth() : 1.0;
    const double sy = engine.stageHeight() > 0 ? vp.height / engine.stageHeight() : 1.0;
    return GpuMatrix{sx, 0, 0, sy, vp.x, vp.y};
}
} // namespace

GpuRenderer::GpuRenderer(SDL_Renderer* renderer, SDL_Surface* software_target) : renderer_(renderer) {
    SDL_RendererInfo info;
    software_ = renderer_ && SDL_GetRendererInfo(renderer_, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE);
    if (software_ && software_target && software_target->format->format == SDL_PIXELFORMAT_ARGB8888)
        target_ = software_target;
}

GpuRenderer::~GpuRenderer() {
    for (auto& [id, t] : textures_)
        if (t.texture) SDL_DestroyTexture(t.texture);
    for (auto& [id, s] : kept_surfaces_)
        if (s) SDL_FreeSurface(s);
    dropScaled();
}

void GpuRenderer::render(const GpuEngine& engine) {
    if (!engine.root()) return;
    render(*engine.root(), engineToPixels(engine));
}

void GpuRenderer::render(GpuEngine& engine) {
    if (engine.takeReleaseUnused()) dropExpired();
    // A texture asked for ahead goes to the device a few megabytes a frame, so that even a
    // large atlas never makes one frame long.
    auto t = preloading_.lock();
    // Our own target draws from the kept pixels: nothing needs the device ahead.
    if (target_) while (engine.nextPreload()) {}
    else if (!t) preloading_ = t = engine.nextPreload();
    if (t) {
        const GpuTexture& root = t->root();
        const int rows = static_cast<int>(kPreloadBytesPerFrame / (static_cast<std::size_t>(std::max(1, root.pixelWidth())) * 4));
        const DeviceTexture* dt = deviceTexture(*t, std::max(1, rows));
        if (!dt || dt->rows_done >= root.pixelHeight()) preloading_.reset();
    }
    render(static_cast<const GpuEngine&>(engine));
    if (software_) prepareAhead(engine, made_bytes_);
}

struct GpuRenderer::CopyPlacement {
    ScaledKey key;
    SDL_Rect src;
    SDL_Rect dst;
};

std::optional<GpuRenderer::CopyPlacement> GpuRenderer::copyPlacement(const GpuImage& image, const GpuMatrix& m) const {
    // The same placement drawImage finds for a stretched draw through a copy.
    const auto& tex = image.texture();
    if (!tex || !image.smoothing || std::fabs(m.b) >= kEps || std::fabs(m.c) >= kEps) return std::nullopt;
    const SDL_Rect src = sourceRect(*tex);
    if (src.w <= 0 || src.h <= 0) return std::nullopt;
    double x0 = m.mapX(tex->offsetX(), tex->offsetY()), y0 = m.mapY(tex->offsetX(), tex->offsetY());
    double w = m.a * tex->region().width, h = m.d * tex->region().height;
    int flip = SDL_FLIP_NONE;
    if (w < 0) { x0 += w; w = -w; flip |= SDL_FLIP_HORIZONTAL; }
    if (h < 0) { y0 += h; h = -h; flip |= SDL_FLIP_VERTICAL; }
    const bool whole = flip == SDL_FLIP_NONE && std::fabs(w - src.w) < 0.01 && std::fabs(h - src.h) < 0.01;
    // Pixel for pixel or one colour: drawn without a copy.
    if (whole || tex->look().uniform || lost_.count(tex->root().id())) return std::nullopt;
    const auto whole_pixels = [](double v) { return static_cast<int>(static_cast<float>(v)); };
    const ScaledKey key{tex->id(), whole_pixels(w), whole_pixels(h), flip};
    if (key.w <= 0 || key.h <= 0 || mirroredInPlace(*tex, src, key.w, key.h)) return std::nullopt;
    return CopyPlacement{key, src, SDL_Rect{whole_pixels(x0), whole_pixels(y0), key.w, key.h}};
}

void GpuRenderer::prepareAhead(GpuEngine& engine, std::size_t made_bytes) {
    const auto trees = engine.preparedTrees();
    // A frame that made large copies of its own is a screen still settling: it is not loaded
    // more. Small ones (a walker turning up) leave the rest of the budget.
    if (trees.empty() || made_bytes >= kPrepareBytesPerFrame / 4) return;
    auto visit = [&](const GpuImage& image, const GpuMatrix& m, double) {
        const auto placed = copyPlacement(image, m);
        if (!placed || offTarget(placed->dst)) return true;
        const auto& tex = image.texture();
        const ScaledKey& key = placed->key;
        const int iw = key.w, ih = key.h, flip = key.flip;
        const std::size_t row_bytes = static_cast<std::size_t>(iw) * 4;
        const auto found = scaled_.find(key);
        const bool ready = found != scaled_.end() && found->second.ready();
        // Copies already made are only kept; others go on a band of rows at a time.
        if (!ready && made_bytes + row_bytes > kPrepareBytesPerFrame) return true;
        const int rows = ready ? 0 : static_cast<int>((kPrepareBytesPerFrame - made_bytes) / row_bytes);
        const int before = scaled_made_;
        const std::size_t stretched = made_bytes_;
        scaledCopy(tex, placed->src, iw, ih, flip, false, rows);
        made_bytes += made_bytes_ - stretched;
        if (scaled_made_ != before) ++scaled_made_ahead_;
        return true;
    };
    for (const auto& tree : trees) eachImage(*tree, engineToPixels(engine), 1.0, visit);
}

void GpuRenderer::render(const GpuObject& root, const GpuMatrix& to_pixels, double alpha) {
    quads_ = fills_ = scaled_draws_ = copied_ = 0;
    made_bytes_ = 0;
    // Device copies of textures nobody holds any more are released now and then.
    if (++frames_ % 30 == 0) dropExpired();
    else if (one_off_) dropOneOff();
    if (frames_ % kRestCheckFrames == 0 || frames_ - finished_frame_ <= kRestCheckEveryFrameFor) restDrawnFromCopies();
    next_leading_ = 0;
    drawObject(root, to_pixels, alpha);
    leading_.clear();
}

void GpuRenderer::setDrawArea(const SDL_Rect* area) {
    area_set_ = area != nullptr;
    // Blits straight into our target go by its own clip, which the renderer sets only as it
    // draws what it queued.
    if (target_) {
        SDL_RenderFlush(renderer_);
        SDL_SetClipRect(target_, area);
    }
    if (!area) return;
    area_x0_ = area->x;
    area_y0_ = area->y;
    area_x1_ = area->x + area->w;
    area_y1_ = area->y + area->h;
}

void GpuRenderer::redraw(const GpuEngine& engine) {
    if (!engine.root()) return;
    next_leading_ = 0;
    drawObject(*engine.root(), engineToPixels(engine), 1.0);
    leading_.clear();
}

bool GpuRenderer::trimHidden(const GpuImage& image, SDL_Rect& src, SDL_Rect& dst) {
    if (next_leading_ >= leading_.size() || leading_[next_leading_].image != &image) {
        next_leading_ = leading_.size();
        return true;
    }
    // Opaque pieces drawn later hide this one where they lie over it; only what they leave
    // as one rectangle is drawn (a background's side strips under its middle).
    for (std::size_t j = ++next_leading_; j < leading_.size(); ++j) {
        const Piece& p = leading_[j];
        const int x1 = dst.x + dst.w, y1 = dst.y + dst.h;
        const bool spans_rows = p.y0 <= dst.y && p.y1 >= y1, spans_columns = p.x0 <= dst.x && p.x1 >= x1;
        if (spans_rows && spans_columns) return false;
        // Edges are whole pixels inside the target; beyond it rounding inwards only keeps more.
        int cut_left = 0, cut_right = 0, cut_top = 0, cut_bottom = 0;
        if (spans_rows && p.x0 <= dst.x && p.x1 > dst.x) cut_left = static_cast<int>(std::floor(p.x1 + 1e-3)) - dst.x;
        else if (spans_rows && p.x1 >= x1 && p.x0 < x1) cut_right = x1 - static_cast<int>(std::ceil(p.x0 - 1e-3));
        else if (spans_columns && p.y0 <= dst.y && p.y1 > dst.y) cut_top = static_cast<int>(std::floor(p.y1 + 1e-3)) - dst.y;
        else if (spans_columns && p.y1 >= y1 && p.y0 < y1) cut_bottom = y1 - static_cast<int>(std::ceil(p.y0 - 1e-3));
        cut_left = std::max(0, cut_left);
        cut_right = std::max(0, cut_right);
        cut_top = std::max(0, cut_top);
        cut_bottom = std::max(0, cut_bottom);
        src.x += cut_left;
        dst.x += cut_left;
        src.w -= cut_left + cut_right;
        dst.w -= cut_left + cut_right;
        src.y += cut_top;
        dst.y += cut_top;
        src.h -= cut_top + cut_bottom;
        dst.h -= cut_top + cut_bottom;
        if (dst.w <= 0 || dst.h <= 0) return false;
    }
    return true;
}

bool GpuRenderer::coversTarget(const GpuEngine& engine, int width, int height) {
    if (!engine.root()) return false;
    // The opaque, unturned quads drawn first (a background in pieces) may cover it together.
    constexpr std::size_t kMostPieces = 16;
    std::vector<SDL_FRect> pieces;
    auto visit = [&](const GpuImage& image, const GpuMatrix& m, double alpha) {
        if (!image.texture() || toByte(alpha) != 255 || pieces.size() >= kMostPieces) return false;
        if (std::fabs(m.b) >= kEps || std::fabs(m.c) >= kEps) return false;
        const auto& tex = image.texture();
        if (!(software_ && tex->root().hasPixels()) && !deviceTexture(*tex)) return false;
        const SDL_Rect src = sourceRect(*tex);
        if (src.w <= 0 || src.h <= 0 || !tex->look().opaque) return false;
        const double x0 = m.mapX(tex->offsetX(), tex->offsetY()), y0 = m.mapY(tex->offsetX(), tex->offsetY());
        const double x1 = x0 + m.a * tex->region().width, y1 = y0 + m.d * tex->region().height;
        // Inside the target only whole-pixel edges count: renderers round fractional ones
        // differently, which could leave a seam between two pieces.
        const auto seamless = [](double e, int size) { return e <= 0 || e >= size || std::fabs(e - std::round(e)) < 1e-3; };
        if (!seamless(x0, width) || !seamless(x1, width) || !seamless(y0, height) || !seamless(y1, height))
            return false;
        pieces.push_back(SDL_FRect{static_cast<float>(std::min(x0, x1)), static_cast<float>(std::min(y0, y1)),
                                   static_cast<float>(std::fabs(x1 - x0)), static_cast<float>(std::fabs(y1 - y0))});
        leading_.push_back(Piece{&image, std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)});
        return !rectsCover(pieces, width, height);
    };
    leading_.clear();
    eachImage(*engine.root(), engineToPixels(engine), 1.0, visit);
    return !pieces.empty() && rectsCover(pieces, width, height);
}

void GpuRenderer::drawObject(const GpuObject& obj, const GpuMatrix& parent, double parent_alpha) {
    if (!obj.visible) return;
    const double alpha = parent_alpha * obj.alpha;
    if (alpha <= 0) return;
    const GpuMatrix m = parent * obj.localMatrix();
    if (auto* sprite = dynamic_cast<const GpuSprite*>(&obj)) {
        // Drawing runs no game code, so the list cannot change under the loop.
        for (const auto& child : sprite->children()) drawObject(*child, m, alpha);
    } else if (auto* image = dynamic_cast<const GpuImage*>(&obj)) {
        drawImage(*image, m, alpha);
    }
}

void GpuRenderer::drawImage(const GpuImage& image, const GpuMatrix& m, double alpha) {
    const auto& tex = image.texture();
    if (!tex) return;
    // On the software renderer a stretched copy is made from the kept pixels, so a region
    // drawn only that way never needs the whole atlas copied to the device.
    if (!lost_.empty() && lost_.count(tex->root().id())) return;
    const bool kept = software_ && tex->root().hasPixels();
    DeviceTexture* dt = nullptr;
    auto device = [&]() -> DeviceTexture* {
        if (dt) return dt;
        dt = deviceTexture(*tex);
        return dt;
    };
    // Sampling is set just before each draw; a pixel-for-pixel copy samples texel centres,
    // where nearest gives the same pixels as linear at a fraction of the fill cost.
    auto setScale = [this, &dt](bool smooth) {
        const int scale_mode = smooth ? SDL_ScaleModeLinear : SDL_ScaleModeNearest;
        if (dt->scale_mode != scale_mode) {
            // The mode applies to the texture at once, draws of it still queued included.
            if (dt->scale_mode >= 0) SDL_RenderFlush(renderer_);
            SDL_SetTextureScaleMode(dt->texture, static_cast<SDL_ScaleMode>(scale_mode));
            dt->scale_mode = scale_mode;
        }
    };
    if (!kept && !device()) return;
    // On our own target kept pixels are blitted straight from our copy, as the renderer blits
    // its own: the atlas never needs a device copy, whose making clears every byte of it first
    // (an x4 atlas took up to 18 ms).
    const bool direct = target_ && kept;

    const GpuRect& r = tex->region();
    const SDL_Rect src = sourceRect(*tex);
    if (src.w <= 0 || src.h <= 0) return;
    const GpuTexture::Look& look = tex->look();

    auto setAlpha = [&dt](int a) {
        if (dt->alpha_mod != a) {
            SDL_SetTextureAlphaMod(dt->texture, static_cast<Uint8>(a));
            dt->alpha_mod = a;
        }
    };
    // Opaque pixels drawn at full alpha replace what is under them: no blending needed.
    auto setBlend = [](SDL_Texture* texture, int& current, bool blend) {
        const int mode = blend ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE;
        if (current != mode) {
            SDL_SetTextureBlendMode(texture, static_cast<SDL_BlendMode>(mode));
            current = mode;
        }
    };

    const double ox = tex->offsetX(), oy = tex->offsetY();
    const double rw = r.width, rh = r.height;
    if (area_set_) {
        // Two pixels round the corners hold any renderer's rounding and filtering.
        const double xs[4] = {m.mapX(ox, oy), m.mapX(ox + rw, oy), m.mapX(ox, oy + rh), m.mapX(ox + rw, oy + rh)};
        const double ys[4] = {m.mapY(ox, oy), m.mapY(ox + rw, oy), m.mapY(ox, oy + rh), m.mapY(ox + rw, oy + rh)};
        if (*std::max_element(xs, xs + 4) + 2 <= area_x0_ || *std::min_element(xs, xs + 4) - 2 >= area_x1_ ||
            *std::max_element(ys, ys + 4) + 2 <= area_y0_ || *std::min_element(ys, ys + 4) - 2 >= area_y1_) {
            // Still showing, though not drawn again: its copy is kept as if drawn, not let go
            // as a size passing by and made again on the next whole frame.
            if (const auto placed = software_ ? copyPlacement(image, m) : std::nullopt)
                if (const auto it = scaled_.find(placed->key); it != scaled_.end() && it->second.last_frame != frames_) {
                    ++it->second.uses;
                    it->second.last_frame = frames_;
                }
            return;
        }
    }
    ++quads_;

    const int a8 = toByte(alpha);
    const bool blend = !(look.opaque && a8 == 255);
    if (std::fabs(m.b) < kEps && std::fabs(m.c) < kEps) {
        double x0 = m.mapX(ox, oy), y0 = m.mapY(ox, oy);
        double w = m.a * rw, h = m.d * rh;
        int flip = SDL_FLIP_NONE;
        if (w < 0) { x0 += w; w = -w; flip |= SDL_FLIP_HORIZONTAL; }
        if (h < 0) { y0 += h; h = -h; flip |= SDL_FLIP_VERTICAL; }
        const SDL_FRect fdst{static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(w),
                             static_cast<float>(h)};
        // Pixel for pixel: whole-pixel placement keeps the renderer on its plain blit.
        const bool whole = flip == SDL_FLIP_NONE && std::fabs(w - src.w) < 0.01 && std::fabs(h - src.h) < 0.01;
        const std::uint32_t c = look.colour;
        const int a = static_cast<int>(((c >> 24) * static_cast<std::uint32_t>(a8) + 127) / 255);
        // One colour (a flash, a plain panel): a filled rectangle, far cheaper than a stretch. A
        // translucent one drawn pixel for pixel stays a blit, whose blending rounds differently.
        if (look.uniform && (!whole || a == 255)) {
            if (!direct && !device()) return;
            if (a < 255 && target_) {
                // SDL's software fill blends pixel by pixel; a full-screen flash took milliseconds.
                const SDL_Rect idst = whole ? SDL_Rect{static_cast<int>(std::floor(x0 + 0.5)),
                                                       static_cast<int>(std::floor(y0 + 0.5)), src.w, src.h}
                                            : SDL_Rect{static_cast<int>(fdst.x), static_cast<int>(fdst.y),
                                                       std::max(1, static_cast<int>(fdst.w)),
                                                       std::max(1, static_cast<int>(fdst.h))};
                blendFill(idst, c, a);
                ++fills_;
                return;
            }
            SDL_SetRenderDrawBlendMode(renderer_, a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
            SDL_SetRenderDrawColor(renderer_, static_cast<Uint8>(c >> 16), static_cast<Uint8>(c >> 8),
                                   static_cast<Uint8>(c), static_cast<Uint8>(a));
            if (whole) {
                const SDL_Rect idst{static_cast<int>(std::floor(x0 + 0.5)), static_cast<int>(std::floor(y0 + 0.5)),
                                    src.w, src.h};
                SDL_RenderFillRect(renderer_, &idst);
            } else {
                SDL_RenderFillRectF(renderer_, &fdst);
            }
            ++fills_;
            return;
        }
        const SDL_FRect& dst = fdst;
        if (!whole && software_ && image.smoothing) {
            // The software renderer places a stretched copy at whole pixels, truncated; a copy
            // stretched once to that size and blitted gives the same pixels. A mirrored draw
            // there stretches, mirrors and (opaque) masks through three scratch images: at full
            // HD a mirrored background half took 5 ms a frame.
            const SDL_Rect idst{static_cast<int>(dst.x), static_cast<int>(dst.y), static_cast<int>(dst.w),
                                static_cast<int>(dst.h)};
            // Wholly beside our target it would draw nothing: no copy is made or kept for it
            // (a mirrored lawn for screens wider than 16:9 is 5 MiB at full HD).
            if (offTarget(idst)) return;
            if (mirroredInPlace(*tex, src, idst.w, idst.h)) {
                drawMirrored(tex->root(), src, idst, flip, a8, blend);
                return;
            }
            if (idst.w > 0 && idst.h > 0) {
                // A zoom's steps are each drawn once: only what shows of them is stretched.
                if (target_ && passingSize(tex->id(), idst.w, idst.h, flip) &&
                    drawVisiblePart(*tex, src, idst, flip, a8, blend)) {
                    ++scaled_draws_;
                    return;
                }
                if (ScaledCopy* sc = scaledCopy(tex, src, idst.w, idst.h, flip)) {
                    if (sc->surface) {
                        // Blitted as the renderer blits a texture of the same size.
                        SDL_RenderFlush(renderer_);
                        SDL_SetSurfaceAlphaMod(sc->surface, static_cast<Uint8>(a8));
                        SDL_SetSurfaceBlendMode(sc->surface, blend ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
                        SDL_Rect d = idst;
                        if (!AlphaBlit::blit(sc->surface, nullptr, target_, d)) SDL_BlitSurface(sc->surface, nullptr, target_, &d);
                    } else {
                        if (sc->alpha_mod != a8) {
                            SDL_SetTextureAlphaMod(sc->texture, static_cast<Uint8>(a8));
                            sc->alpha_mod = a8;
                        }
                        setBlend(sc->texture, sc->blend, blend);
                        SDL_RenderCopy(renderer_, sc->texture, nullptr, &idst);
                    }
                    ++scaled_draws_;
                    return;
                }
            }
        }
        // A whole-pixel copy: the source rectangle at the rounded place, trimmed to what shows.
        SDL_Rect part = src;
        SDL_Rect idst{static_cast<int>(std::floor(x0 + 0.5)), static_cast<int>(std::floor(y0 + 0.5)), src.w, src.h};
        if (whole && direct) {
            if (trimHidden(image, part, idst)) {
                blitKept(tex->root(), part, idst, a8, blend);
                copied_ += idst.w * idst.h;
            }
            return;
        }
        if (!device()) return;
        setAlpha(a8);
        setBlend(dt->texture, dt->blend, blend);
        setScale(image.smoothing && !whole);
        if (whole) {
            if (trimHidden(image, part, idst)) {
                if (blend || !copyOpaque(*tex, *dt, part, idst)) SDL_RenderCopy(renderer_, dt->texture, &part, &idst);
                copied_ += idst.w * idst.h;
            }
            return;
        }
        if (flip == SDL_FLIP_NONE)
            SDL_RenderCopyF(renderer_, dt->texture, &src, &dst);
        else
            SDL_RenderCopyExF(renderer_, dt->texture, &src, &dst, 0.0, nullptr, static_cast<SDL_RendererFlip>(flip));
        return;
    }

    if (!device()) return;
    const double ux = std::hypot(m.a, m.b), uy = std::hypot(m.c, m.d);
    if (std::fabs(m.a * m.c + m.b * m.d) < kEps * (ux * uy + 1)) {
        // Rotation with a scale along the image's own axes: one rotated copy.
        setAlpha(a8);
        setScale(image.smoothing);
        setBlend(dt->texture, dt->blend, true);
        const double det = m.a * m.d - m.b * m.c;
        const double cx = m.mapX(ox + rw / 2, oy + rh / 2), cy = m.mapY(ox + rw / 2, oy + rh / 2);
        const double w = ux * rw, h = uy * rh;
        const SDL_FRect dst{static_cast<float>(cx - w / 2), static_cast<float>(cy - h / 2), static_cast<float>(w),
                            static_cast<float>(h)};
        SDL_RenderCopyExF(renderer_, dt->texture, &src, &dst, std::atan2(m.b, m.a) * kRadToDeg, nullptr,
                          det < 0 ? SDL_FLIP_VERTICAL : SDL_FLIP_NONE);
        return;
    }

    // A skewed quad (rotation inside a non-uniform scale): two textured triangles.
    setAlpha(255);
    setBlend(dt->texture, dt->blend, true);
    setScale(image.smoothing);
    const float tw = static_cast<float>(tex->pixelWidth()), th = static_cast<float>(tex->pixelHeight());
    const float u0 = src.x / tw, v0 = src.y / th, u1 = (src.x + src.w) / tw, v1 = (src.y + src.h) / th;
    const SDL_Color col{255, 255, 255, static_cast<Uint8>(toByte(alpha))};
    auto vertex = [&](double lx, double ly, float u, float v) {
        return SDL_Vertex{SDL_FPoint{static_cast<float>(m.mapX(lx, ly)), static_cast<float>(m.mapY(lx, ly))}, col,
                          SDL_FPoint{u, v}};
    };
    const SDL_Vertex verts[4] = {vertex(ox, oy, u0, v0), vertex(ox + rw, oy, u1, v0), vertex(ox, oy + rh, u0, v1),
                                 vertex(ox + rw, oy + rh, u1, v1)};
    const int indices[6] = {0, 1, 2, 2, 1, 3};
    SDL_RenderGeometry(renderer_, dt->texture, verts, 4, indices, 6);
}

void GpuRenderer::blitKept(const GpuTexture& root, const SDL_Rect& src, const SDL_Rect& dst, int alpha, bool blend) {
    SDL_Surface*& from = kept_surfaces_[root.id()];
    const void* pixels = root.pixels().data();
    if (from && from->pixels != pixels) {
        SDL_FreeSurface(from);
        from = nullptr;
    }
    if (!from)
        from = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<void*>(pixels), root.pixelWidth(), root.pixelHeight(), 32,
                                                  root.pixelWidth() * 4, SDL_PIXELFORMAT_ARGB8888);
    if (!from) return;
    // What is queued so far lies under the blit.
    SDL_RenderFlush(renderer_);
    SDL_SetSurfaceAlphaMod(from, static_cast<Uint8>(alpha));
    SDL_SetSurfaceBlendMode(from, blend ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
    SDL_Rect s = src, d = dst;
    if (!AlphaBlit::blit(from, &s, target_, d)) SDL_BlitSurface(from, &s, target_, &d);
}

void GpuRenderer::setCopyTarget(SDL_Surface* target) {
    copy_target_ = target && target->format->format == SDL_PIXELFORMAT_RGB888 && !SDL_MUSTLOCK(target) ? target : nullptr;
}

bool GpuRenderer::copyOpaque(const GpuTexture& tex, DeviceTexture& dt, const SDL_Rect& src, const SDL_Rect& dst) {
    if (!copy_target_) return false;
    SDL_Rect bounds{0, 0, copy_target_->w, copy_target_->h};
    if (area_set_) {
        const SDL_Rect area{area_x0_, area_y0_, area_x1_ - area_x0_, area_y1_ - area_y0_};
        if (!SDL_IntersectRect(&bounds, &area, &bounds)) return true;
    }
    SDL_Rect to;
    if (!SDL_IntersectRect(&dst, &bounds, &to)) return true;
    const GpuTexture& root = tex.root();
    const void* pixels = nullptr;
    int pitch = 0;
    bool locked = false;
    if (root.hasPixels()) {
        pixels = root.pixels().data();
        pitch = root.pixelWidth() * 4;
    } else {
        void* p = nullptr;
        // A streaming texture's lock is its own pixels on this renderer: nothing is copied.
        if (!dt.streaming || SDL_LockTexture(dt.texture, nullptr, &p, &pitch) != 0) return false;
        pixels = p;
        locked = true;
    }
    // What is queued so far lies under the copy.
    SDL_RenderFlush(renderer_);
    const int sx = src.x + (to.x - dst.x), sy = src.y + (to.y - dst.y);
    for (int y = 0; y < to.h; ++y)
        std::memcpy(static_cast<unsigned char*>(copy_target_->pixels) + static_cast<std::ptrdiff_t>(to.y + y) * copy_target_->pitch + to.x * 4,
                    static_cast<const unsigned char*>(pixels) + static_cast<std::ptrdiff_t>(sy + y) * pitch + sx * 4,
                    static_cast<std::size_t>(to.w) * 4);
    if (locked) SDL_UnlockTexture(dt.texture);
    return true;
}

void GpuRenderer::blendFill(const SDL_Rect& rect, std::uint32_t colour, int alpha) {
    // What is queued so far lies under the fill.
    SDL_RenderFlush(renderer_);
    SDL_Rect r = rect;
    if (alpha <= 0 || !SDL_IntersectRect(&r, &target_->clip_rect, &r)) return;
    cairo_surface_t* s = cairo_image_surface_create_for_data(static_cast<unsigned char*>(target_->pixels),
                                                             CAIRO_FORMAT_ARGB32, target_->w, target_->h,
                                                             target_->pitch);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgba(cr, ((colour >> 16) & 255) / 255.0, ((colour >> 8) & 255) / 255.0, (colour & 255) / 255.0,
                          alpha / 255.0);
    cairo_rectangle(cr, r.x, r.y, r.w, r.h);
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_flush(s);
    cairo_surface_destroy(s);
}

GpuRenderer::DeviceTexture* GpuRenderer::deviceTexture(const GpuTexture& texture, int max_rows) {
    const GpuTexture& root = texture.root();
    const int w = root.pixelWidth(), h = root.pixelHeight();
    DeviceTexture* slot = nullptr;
    if (auto it = textures_.find(root.id()); it != textures_.end()) {
        slot = &it->second;
        if (!slot->texture || slot->rows_done >= h) return slot->texture ? slot : nullptr;
    } else {
        if (lost_.count(root.id())) return nullptr;
        DeviceTexture dt;
        dt.owner = texture.rootShared();
        // Released pixels come back from their file (after a device reset, or for a second renderer).
        if (w > 0 && h > 0 && !root.restorePixels()) {
            logLine("gpu texture " + std::to_string(w) + "x" + std::to_string(h) + ": its pixels could not be read again");
        } else if (w > 0 && h > 0) {
            // On the software renderer a streaming texture is the renderer's own pixels, readable
            // through a lock: stretched copies are made from it once ours are released.
            const bool streaming = software_ && root.releasable();
            dt.texture = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                           streaming ? SDL_TEXTUREACCESS_STREAMING : SDL_TEXTUREACCESS_STATIC, w, h);
            if (!dt.texture) {
                logLine("gpu texture " + std::to_string(w) + "x" + std::to_string(h) + " failed: " + SDL_GetError());
            } else {
                dt.streaming = streaming;
                SDL_SetTextureBlendMode(dt.texture, SDL_BLENDMODE_BLEND);
                dt.blend = SDL_BLENDMODE_BLEND;
            }
        }
        // A failed texture is remembered as empty so it is not retried every frame.
        slot = &(textures_[root.id()] = dt);
        if (!slot->texture) return nullptr;
    }
    // Our pixels stay until the device has every row of them (another renderer may have let
    // them go meanwhile: they are read again then).
    if (!root.restorePixels()) {
        logLine("gpu texture " + std::to_string(w) + "x" + std::to_string(h) + ": its pixels could not be read again");
        SDL_DestroyTexture(slot->texture);
        slot->texture = nullptr;
        return nullptr;
    }
    const int rows = max_rows < 0 ? h - slot->rows_done : std::min(std::max(1, max_rows), h - slot->rows_done);
    const SDL_Rect band{0, slot->rows_done, w, rows};
    SDL_UpdateTexture(slot->texture, &band, root.pixels().data() + static_cast<std::size_t>(slot->rows_done) * w,
                      w * 4);
    slot->rows_done += rows;
    if (slot->rows_done >= h) {
        // The device holds the picture now; ours is read again from the file if needed.
        root.releasePixels();
        ++uploads_;
    }
    return slot;
}

GpuRenderer::ScaledCopy* GpuRenderer::scaledCopy(const std::shared_ptr<GpuTexture>& texture, const SDL_Rect& src,
                                                 int w, int h, int flip, bool drawn, int max_rows) {
    ScaledCopy& sc = scaled_[ScaledKey{texture->id(), w, h, flip}];
    if (drawn && sc.last_frame != frames_) ++sc.uses;
    sc.last_frame = frames_;
    if (sc.ready()) return &sc;
    if (!sc.made()) {
        // Made at the first draw: a stretch costs the same either way, and a scene's first
        // frames then stretch once instead of twice. Tween steps are let go at once (dropOneOff).
        const std::size_t bytes = static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4;
        if (scaled_bytes_ + bytes > kScaledBudgetBytes) return nullptr;
        if (target_) {
            // Left unset: every row is stretched before the copy is drawn.
            sc.pixels.reset(new (std::nothrow) std::uint32_t[static_cast<std::size_t>(w) * static_cast<std::size_t>(h)]);
            if (sc.pixels)
                sc.surface = SDL_CreateRGBSurfaceWithFormatFrom(sc.pixels.get(), w, h, 32, w * 4, SDL_PIXELFORMAT_ARGB8888);
            if (!sc.surface) sc.pixels.reset();
        } else {
            sc.texture = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
            if (sc.texture) {
                SDL_SetTextureBlendMode(sc.texture, SDL_BLENDMODE_BLEND);
                sc.blend = SDL_BLENDMODE_BLEND;
            }
        }
        if (!sc.made()) return nullptr;
        sc.owner = texture;
        sc.h = h;
        sc.rows_done = 0;
        sc.bytes = bytes;
        scaled_bytes_ += bytes;
        ++scaled_made_;
        one_off_ = true;
    }
    // A draw needs it whole now; ahead of its draws a band at a time.
    if (!stretchRows(sc, *texture, src, w, flip, drawn ? -1 : max_rows)) {
        freeCopy(sc);
        return nullptr;
    }
    if (!sc.ready()) return nullptr;
    copyFinished(sc, *texture);
    return &sc;
}

bool GpuRenderer::stretchRows(ScaledCopy& sc, const GpuTexture& texture, const SDL_Rect& src, int w, int flip,
                              int max_rows) {
    const int h = sc.h;
    const bool banded = LinearStretch::matchesRenderer();
    const int from = sc.rows_done;
    const int to = !banded || max_rows < 0 ? h : std::min(h, from + std::max(0, max_rows));
    if (to <= from) return true;
    const GpuTexture& root = texture.root();
    void* source = const_cast<std::uint32_t*>(root.pixels().data());
    int pitch = root.pixelWidth() * 4;
    SDL_Texture* locked = nullptr;
    if (!root.hasPixels()) {
        DeviceTexture* dt = deviceTexture(root);
        if (!dt || !dt->streaming || SDL_LockTexture(dt->texture, nullptr, &source, &pitch) != 0) return false;
        locked = dt->texture;
    }
    void* out = sc.surface ? sc.surface->pixels : nullptr;
    int out_pitch = sc.surface ? sc.surface->pitch : 0;
    bool ok = out || SDL_LockTexture(sc.texture, nullptr, &out, &out_pitch) == 0;
    if (ok && banded) {
        const auto* first = static_cast<const std::uint32_t*>(source) + static_cast<std::ptrdiff_t>(src.y) * (pitch / 4) + src.x;
        const LinearStretch stretch(first, src.w, src.h, pitch, w, h);
        auto* pixels = static_cast<std::uint32_t*>(out);
        // Upside down: stretched row i lands on row h - 1 - i.
        if (flip & SDL_FLIP_VERTICAL)
            stretch.rows(reinterpret_cast<std::uint32_t*>(reinterpret_cast<unsigned char*>(pixels) +
                                                          static_cast<std::ptrdiff_t>(h - 1) * out_pitch),
                         -out_pitch, from, to);
        else
            stretch.rows(pixels, out_pitch, from, to);
        if (flip & SDL_FLIP_HORIZONTAL) {
            const int y0 = flip & SDL_FLIP_VERTICAL ? h - to : from, y1 = flip & SDL_FLIP_VERTICAL ? h - from : to;
            for (int y = y0; y < y1; ++y) {
                auto* row = reinterpret_cast<std::uint32_t*>(reinterpret_cast<unsigned char*>(pixels) +
                                                             static_cast<std::ptrdiff_t>(y) * out_pitch);
                std::reverse(row, row + w);
            }
        }
    } else if (ok) {
        SDL_Surface* from_surface = SDL_CreateRGBSurfaceWithFormatFrom(source, root.pixelWidth(), root.pixelHeight(), 32,
                                                                       pitch, SDL_PIXELFORMAT_ARGB8888);
        SDL_Surface* to_surface = SDL_CreateRGBSurfaceWithFormatFrom(out, w, h, 32, out_pitch, SDL_PIXELFORMAT_ARGB8888);
        SDL_Rect part = src;
        ok = from_surface && to_surface && SDL_SoftStretchLinear(from_surface, &part, to_surface, nullptr) == 0;
        if (ok && flip != SDL_FLIP_NONE) mirror(static_cast<std::uint32_t*>(out), w, h, out_pitch, flip);
        if (to_surface) SDL_FreeSurface(to_surface);
        if (from_surface) SDL_FreeSurface(from_surface);
    }
    if (out && !sc.surface) SDL_UnlockTexture(sc.texture);
    if (locked) SDL_UnlockTexture(locked);
    if (!ok) return false;
    sc.rows_done = to;
    made_bytes_ += static_cast<std::size_t>(to - from) * static_cast<std::size_t>(w) * 4;
    return true;
}

bool GpuRenderer::offTarget(const SDL_Rect& r) const {
    return target_ && (r.x >= target_->w || r.y >= target_->h || r.x + r.w <= 0 || r.y + r.h <= 0);
}

bool GpuRenderer::passingSize(std::uint64_t region, int w, int h, int flip) {
    const ScaledKey key{region, w, h, flip};
    DrawnSizes& d = drawn_sizes_[region];
    if (d.frame != frames_) {
        d.before = d.frame == frames_ - 1 ? std::move(d.now) : std::vector<ScaledKey>{};
        d.now.clear();
        d.frame = frames_;
    }
    const bool seen_now = std::find(d.now.begin(), d.now.end(), key) != d.now.end();
    if (!seen_now) d.now.push_back(key);
    if (d.before.empty() || std::find(d.before.begin(), d.before.end(), key) != d.before.end()) return false;
    const auto it = scaled_.find(key);
    return it == scaled_.end() || !it->second.ready();
}

bool GpuRenderer::drawVisiblePart(const GpuTexture& texture, const SDL_Rect& src, const SDL_Rect& dst, int flip,
                                  int alpha, bool blend) {
    const GpuTexture& root = texture.root();
    if (!LinearStretch::matchesRenderer() || !root.hasPixels()) return false;
    // What is queued so far lies under it, and the target's clip is then the renderer's.
    SDL_RenderFlush(renderer_);
    const SDL_Rect& clip = target_->clip_rect;
    const int x0 = std::max(clip.x, dst.x), x1 = std::min(clip.x + clip.w, dst.x + dst.w);
    const int y0 = std::max(clip.y, dst.y), y1 = std::min(clip.y + clip.h, dst.y + dst.h);
    if (x1 <= x0 || y1 <= y0) return true;
    const int ww = x1 - x0, wh = y1 - y0;
    // The part in the stretched picture's own rows and columns, before any mirroring.
    const bool fx = flip & SDL_FLIP_HORIZONTAL, fy = flip & SDL_FLIP_VERTICAL;
    const int cx0 = x0 - dst.x, cy0 = y0 - dst.y;
    const int sx0 = fx ? dst.w - (cx0 + ww) : cx0, sy0 = fy ? dst.h - (cy0 + wh) : cy0;
    const std::size_t n = static_cast<std::size_t>(ww) * static_cast<std::size_t>(wh);
    if (scratch_.size() < n) scratch_.resize(n);
    scratch_frame_ = frames_;
    const int pitch = root.pixelWidth() * 4;
    const std::uint32_t* first = root.pixels().data() + static_cast<std::ptrdiff_t>(src.y) * root.pixelWidth() + src.x;
    const LinearStretch stretch(first, src.w, src.h, pitch, dst.w, dst.h);
    std::uint32_t* out = scratch_.data();
    if (fy) stretch.window(out + static_cast<std::ptrdiff_t>(wh - 1) * ww, -ww * 4, sy0, sy0 + wh, sx0, sx0 + ww);
    else stretch.window(out, ww * 4, sy0, sy0 + wh, sx0, sx0 + ww);
    if (fx)
        for (int y = 0; y < wh; ++y) std::reverse(out + static_cast<std::ptrdiff_t>(y) * ww, out + static_cast<std::ptrdiff_t>(y + 1) * ww);
    SDL_Surface* part = SDL_CreateRGBSurfaceWithFormatFrom(out, ww, wh, 32, ww * 4, SDL_PIXELFORMAT_ARGB8888);
    if (!part) return false;
    // Blitted as a copy of the whole would be.
    SDL_SetSurfaceAlphaMod(part, static_cast<Uint8>(alpha));
    SDL_SetSurfaceBlendMode(part, blend ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
    SDL_Rect at{x0, y0, ww, wh};
    if (!AlphaBlit::blit(part, nullptr, target_, at)) SDL_BlitSurface(part, nullptr, target_, &at);
    SDL_FreeSurface(part);
    made_bytes_ += n * 4;
    return true;
}

bool GpuRenderer::mirroredInPlace(const GpuTexture& texture, const SDL_Rect& src, int w, int h) const {
    const GpuTexture& root = texture.root();
    // A copy stretched to its own size is the region's pixels exactly; resting, the sheet's
    // copies stand in for them still.
    return target_ && w == src.w && h == src.h && !SDL_MUSTLOCK(target_) && !root.resting() && root.hasPixels() &&
           LinearStretch::matchesRenderer() && AlphaBlit::matchesSdl();
}

void GpuRenderer::drawMirrored(const GpuTexture& root, const SDL_Rect& src, const SDL_Rect& dst, int flip, int alpha,
                               bool blend) {
    // What is queued so far lies under it, and the target's clip is then the renderer's.
    SDL_RenderFlush(renderer_);
    const SDL_Rect& clip = target_->clip_rect;
    const int x0 = std::max(clip.x, dst.x), x1 = std::min(clip.x + clip.w, dst.x + dst.w);
    const int y0 = std::max(clip.y, dst.y), y1 = std::min(clip.y + clip.h, dst.y + dst.h);
    if (x1 <= x0 || y1 <= y0) return;
    const int n = x1 - x0, pw = root.pixelWidth();
    const bool fx = flip & SDL_FLIP_HORIZONTAL, fy = flip & SDL_FLIP_VERTICAL;
    if (fx && scratch_.size() < static_cast<std::size_t>(n)) scratch_.resize(static_cast<std::size_t>(n));
    scratch_frame_ = frames_;
    const std::uint32_t* pixels = root.pixels().data();
    for (int y = y0; y < y1; ++y) {
        const int row = fy ? src.h - 1 - (y - dst.y) : y - dst.y;
        const std::uint32_t* from = pixels + static_cast<std::ptrdiff_t>(src.y + row) * pw + src.x;
        const std::uint32_t* line = from + (x0 - dst.x);
        if (fx) {
            // Target column x shows the region's column w - 1 - (x - dst.x).
            const std::uint32_t* last = from + (src.w - 1 - (x0 - dst.x));
            std::uint32_t* out = scratch_.data();
            int i = 0;
#if defined(__SSE2__)
            for (; i + 4 <= n; i += 4) {
                const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(last - i - 3));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_shuffle_epi32(four, _MM_SHUFFLE(0, 1, 2, 3)));
            }
#endif
            for (; i < n; ++i) out[i] = last[-i];
            line = out;
        }
        auto* to = reinterpret_cast<std::uint32_t*>(static_cast<unsigned char*>(target_->pixels) +
                                                    static_cast<std::ptrdiff_t>(y) * target_->pitch) + x0;
        if (blend) AlphaBlit::row(line, to, n, alpha);
        else std::memcpy(to, line, static_cast<std::size_t>(n) * 4);
    }
}

void GpuRenderer::copyFinished(ScaledCopy& sc, const GpuTexture& region) {
    sc.region = region.id();
    ++copied_regions_[sc.region];
    ++finished_;
    finished_frame_ = frames_;
    const GpuTexture& root = region.root();
    if (target_ && root.releasable()) unread_.try_emplace(root.id(), Unread{region.rootShared(), root.pixelReads(), frames_});
}

void GpuRenderer::freeCopy(ScaledCopy& sc) {
    if (sc.region != 0) {
        if (auto it = copied_regions_.find(sc.region); it != copied_regions_.end() && --it->second <= 0)
            copied_regions_.erase(it);
        sc.region = 0;
    }
    if (sc.texture) SDL_DestroyTexture(sc.texture);
    if (sc.surface) SDL_FreeSurface(sc.surface);
    if (sc.made()) scaled_bytes_ -= sc.bytes;
    sc.texture = nullptr;
    sc.surface = nullptr;
    sc.pixels.reset();
    sc.bytes = 0;
    sc.rows_done = 0;
}

void GpuRenderer::dropScaled() {
    for (auto& [key, sc] : scaled_) freeCopy(sc);
    scaled_.clear();
    scaled_bytes_ = 0;
}

// A copy drawn on one frame only and not on the next is a size passing by (a tween step).
void GpuRenderer::dropOneOff() {
    one_off_ = false;
    for (auto it = scaled_.begin(); it != scaled_.end();) {
        ScaledCopy& sc = it->second;
        if (sc.made() && sc.uses == 1) {
            if (frames_ - sc.last_frame > 1) {
                freeCopy(sc);
                it = scaled_.erase(it);
                continue;
            }
            one_off_ = true;
        }
        ++it;
    }
}

void GpuRenderer::dropExpired() {
    // Remade at the next blit; an atlas let go leaves none behind over freed pixels.
    for (auto& [id, s] : kept_surfaces_)
        if (s) SDL_FreeSurface(s);
    kept_surfaces_.clear();
    std::erase_if(drawn_sizes_, [this](const auto& entry) { return entry.second.frame < frames_ - 1; });
    if (frames_ - scratch_frame_ > 30) std::vector<std::uint32_t>().swap(scratch_);
    for (auto it = scaled_.begin(); it != scaled_.end();) {
        const auto owner = it->second.owner.lock();
        // The copies of a resting sheet stand in for its pixels: they stay while it lives.
        if (!owner || (frames_ - it->second.last_frame > kScaledKeepFrames && !owner->resting())) {
            freeCopy(it->second);
            it = scaled_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = textures_.begin(); it != textures_.end();) {
        if (it->second.owner.expired()) {
            if (it->second.texture) SDL_DestroyTexture(it->second.texture);
            it = textures_.erase(it);
        } else {
            ++it;
        }
    }
}

void GpuRenderer::restDrawnFromCopies() {
    bool rested = false;
    for (auto it = unread_.begin(); it != unread_.end();) {
        Unread& u = it->second;
        const auto root = u.root.lock();
        if (!root) {
            it = unread_.erase(it);
            continue;
        }
        ++it;
        if (root->resting()) continue;
        // Read again after resting: it rests again only after a long while unread.
        if (u.rested) u.woke = true;
        u.rested = false;
        if (!root->hasPixels()) continue;
        if (u.reads != root->pixelReads()) {
            u.reads = root->pixelReads();
            u.since = frames_;
            continue;
        }
        if (frames_ - u.since < (u.woke ? kRestAgainFrames : 1)) continue;
        // A region without a copy would need the pixels at its first draw; asked again only
        // once more copies are finished.
        if (u.lacking_at == finished_) continue;
        const auto regions = root->regionIds();
        if (!std::all_of(regions.begin(), regions.end(), [&](std::uint64_t r) { return copied_regions_.count(r) > 0; })) {
            u.lacking_at = finished_;
            continue;
        }
        root->restPixels();
        u.rested = rested = true;
    }
    if (rested) returnFreePages();
}

bool GpuRenderer::handleEvent(const SDL_Event& event) {
    if (event.type != SDL_RENDER_DEVICE_RESET && event.type != SDL_RENDER_TARGETS_RESET) return false;
    logLine(event.type == SDL_RENDER_DEVICE_RESET ? "gpu device reset" : "gpu targets reset");
    deviceReset();
    return true;
}

void GpuRenderer::deviceReset() {
    dropScaled();
    for (auto& [id, t] : textures_) {
        if (t.texture) SDL_DestroyTexture(t.texture);
        if (!recover_ && !t.owner.expired()) lost_.insert(id);
    }
    textures_.clear();
}

} // namespace nubo
