#include "nubo/platform/vector/FrameComposer.h"

#include <SDL.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <vector>

#include "nubo/platform/host/DiagnosticOutput.h"
#include "nubo/platform/gpu/GpuEngine.h"

namespace nubo {

namespace {

// Letterbox bars lie outside the picture and are only ever cleared.
bool fillsOutput(SDL_Renderer* renderer, int width, int height) {
    SDL_Rect vp{};
    float sx = 1, sy = 1;
    int ow = 0, oh = 0;
    SDL_RenderGetViewport(renderer, &vp);
    SDL_RenderGetScale(renderer, &sx, &sy);
    if (SDL_GetRendererOutputSize(renderer, &ow, &oh) != 0) return false;
    return vp.x == 0 && vp.y == 0 && vp.w == width && vp.h == height && std::fabs(vp.w * sx - ow) < 0.5f &&
           std::fabs(vp.h * sy - oh) < 0.5f;
}

} // namespace

FrameComposer::FrameComposer(int width, int height) : width_(width), height_(height) {
    openSurface();
    gpu_ = std::make_unique<GpuRenderer>(renderer_, surface_);
    // Our own surface keeps its pixels, as a software window does.
    keeps_pixels_ = true;
}

FrameComposer::FrameComposer(SDL_Renderer* renderer, int width, int height, bool compose_on_cpu)
    : width_(width), height_(height), renderer_(renderer) {
    SDL_RendererInfo info;
    // The software renderer draws into the window's own pixels, which stay until drawn over.
    software_window_ = renderer_ && SDL_RenderGetWindow(renderer_) && SDL_GetRendererInfo(renderer_, &info) == 0 &&
                       (info.flags & SDL_RENDERER_SOFTWARE);
    if (!software_window_) kept_ = GlSubBufferPresenter::open(renderer_);
    keeps_pixels_ = software_window_ || kept_;
    if (compose_on_cpu && renderer_ && !software_window_) {
        window_ = renderer_;
        makeFrameTexture();
        if (frame_texture_ && openSurface()) {
            gpu_ = std::make_unique<GpuRenderer>(renderer_, surface_);
            return;
        }
        if (frame_texture_) SDL_DestroyTexture(frame_texture_);
        if (surface_) SDL_FreeSurface(surface_);
        frame_texture_ = nullptr;
        surface_ = nullptr;
        renderer_ = window_;
        window_ = nullptr;
        owns_renderer_ = false;
    }
    gpu_ = std::make_unique<GpuRenderer>(renderer_);
    makeVectorTexture();
}

bool FrameComposer::openSurface() {
    surface_ = SDL_CreateRGBSurfaceWithFormat(0, width_, height_, 32, SDL_PIXELFORMAT_ARGB8888);
    renderer_ = surface_ ? SDL_CreateSoftwareRenderer(surface_) : nullptr;
    owns_renderer_ = renderer_ != nullptr;
    if (!renderer_) logLine(std::string("software renderer unavailable: ") + SDL_GetError());
    return renderer_ != nullptr;
}

void FrameComposer::makeFrameTexture() {
    if (frame_texture_) SDL_DestroyTexture(frame_texture_);
    // Static: SDL keeps no second copy of the pixels for it; updates go to the device alike.
    frame_texture_ = SDL_CreateTexture(window_, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC, width_, height_);
    // Our surface is opaque: copied over the back buffer, never blended.
    if (frame_texture_) SDL_SetTextureBlendMode(frame_texture_, SDL_BLENDMODE_NONE);
    texture_behind_ = true;
    shown_.reset(width_, height_);
}

void FrameComposer::setTargetKeepsPixels(bool on) {
    keeps_pixels_ = on;
    redraw_all_ = true;
}

void FrameComposer::makeVectorTexture() {
    if (vector_texture_) SDL_DestroyTexture(vector_texture_);
    vector_texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width_, height_);
    force_upload_ = true;
    if (!vector_texture_) return;
    // Cairo's pixels are premultiplied: source times one, destination times (1 - source alpha).
    const SDL_BlendMode pre = SDL_ComposeCustomBlendMode(SDL_BLENDFACTOR_ONE, SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA,
                                                         SDL_BLENDOPERATION_ADD, SDL_BLENDFACTOR_ONE,
                                                         SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA, SDL_BLENDOPERATION_ADD);
    premultiplied_blend_ = SDL_SetTextureBlendMode(vector_texture_, pre) == 0;
    // Without custom blending the pixels are turned back to straight alpha on upload.
    if (!premultiplied_blend_) SDL_SetTextureBlendMode(vector_texture_, SDL_BLENDMODE_BLEND);
}

bool FrameComposer::presentKept() {
    if (!kept_ || !keeps_pixels_) return false;
    if (!kept_->present(drawn_, drew_whole_)) redraw_all_ = true;
    return true;
}

bool FrameComposer::handleEvent(const SDL_Event& event) {
    if (window_) {
        // Only the window's texture lives on its device; the layers are drawn on our surface.
        if (event.type != SDL_RENDER_DEVICE_RESET && event.type != SDL_RENDER_TARGETS_RESET) return false;
        makeFrameTexture();
        redraw_all_ = true;
        return true;
    }
    if (!gpu_->handleEvent(event)) return false;
    if (!surface_) makeVectorTexture();
    redraw_all_ = true;
    return true;
}

FrameComposer::~FrameComposer() {
    gpu_.reset();
    if (vector_texture_) SDL_DestroyTexture(vector_texture_);
    if (frame_texture_) SDL_DestroyTexture(frame_texture_);
    if (owns_renderer_ && renderer_) SDL_DestroyRenderer(renderer_);
    if (surface_) SDL_FreeSurface(surface_);
}

bool FrameComposer::pictureFillsOutput() const { return surface_ || fillsOutput(renderer_, width_, height_); }

void FrameComposer::compose(RuntimeClient* client) {
    if (!renderer_) return;
    auto engine = GpuEngine::current();
    const bool gpu_layer = engine && engine->isStarted();
    if (gpu_layer) gpu_->setRecoverLostContext(engine->recoversLostContext());
    composeOnWindow(client, gpu_layer ? engine.get() : nullptr);
    if (window_) showOnWindow();
}

namespace {

using Box = GpuDamage::Box;

// Passes over the frame, and rectangles shown of a kept back buffer (each a round trip to the
// display), at most.
constexpr std::size_t kMostPasses = 6;

long long area(const Box& b) { return static_cast<long long>(b.x1 - b.x0) * (b.y1 - b.y0); }
Box hull(const Box& a, const Box& b) {
    return Box{std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

// The boxes as at most `most` rectangles: marked on a grid of tiles, read back as runs of
// tiles joined down the rows, then the pairs whose hull adds the fewest pixels joined. Each
// rectangle is a pass over the whole frame, clipped.
std::vector<Box> mergeBoxes(const std::vector<Box>& boxes, int width, int height, std::size_t most) {
    constexpr int kTile = 16;
    const int cols = (width + kTile - 1) / kTile, rows = (height + kTile - 1) / kTile;
    std::vector<unsigned char> marked(static_cast<std::size_t>(cols) * rows, 0);
    for (const Box& b : boxes) {
        if (b.empty()) continue;
        for (int ty = b.y0 / kTile; ty <= (b.y1 - 1) / kTile && ty < rows; ++ty)
            for (int tx = b.x0 / kTile; tx <= (b.x1 - 1) / kTile && tx < cols; ++tx)
                marked[static_cast<std::size_t>(ty) * cols + tx] = 1;
    }
    std::vector<Box> out;
    std::vector<std::size_t> open;  // rectangles that reached the row before
    for (int ty = 0; ty < rows; ++ty) {
        std::vector<std::size_t> still;
        for (int tx = 0; tx < cols;) {
            if (!marked[static_cast<std::size_t>(ty) * cols + tx]) {
                ++tx;
                continue;
            }
            int end = tx;
            while (end < cols && marked[static_cast<std::size_t>(ty) * cols + end]) ++end;
            const int x0 = tx * kTile, x1 = std::min(width, end * kTile), y1 = std::min(height, (ty + 1) * kTile);
            // The same run as on the row above grows that rectangle down.
            auto same = std::find_if(open.begin(), open.end(), [&](std::size_t i) { return out[i].x0 == x0 && out[i].x1 == x1; });
            if (same != open.end()) {
                out[*same].y1 = y1;
                still.push_back(*same);
            } else {
                out.push_back(Box{x0, ty * kTile, x1, y1});
                still.push_back(out.size() - 1);
            }
            tx = end;
        }
        open.swap(still);
    }
    while (out.size() > most) {
        std::size_t bi = 0, bj = 1;
        long long best = -1;
        for (std::size_t i = 0; i < out.size(); ++i)
            for (std::size_t j = i + 1; j < out.size(); ++j) {
                const long long extra = area(hull(out[i], out[j])) - area(out[i]) - area(out[j]);
                if (best < 0 || extra < best) best = extra, bi = i, bj = j;
            }
        out[bi] = hull(out[bi], out[bj]);
        out.erase(out.begin() + static_cast<std::ptrdiff_t>(bj));
    }
    return out;
}

} // namespace

void FrameComposer::showOnWindow() {
    if (!frame_texture_) return;
    // Direct blits went in already; what SDL queued is drawn now.
    SDL_RenderFlush(renderer_);
    const SDL_Rect all{0, 0, width_, height_};
    // Of what was drawn again, only the tiles that came out different are sent.
    const bool behind = texture_behind_ || drew_whole_;
    std::vector<SDL_Rect> sent =
        shown_.update(surface_->pixels, surface_->pitch, behind ? std::vector<SDL_Rect>{all} : drawn_);
    if (texture_behind_) sent.assign(1, all);
    texture_behind_ = false;
    for (const SDL_Rect& r : sent) {
        // Red and blue change places here, in a loop the compiler widens: the rasteriser
        // stores its textures in that order and would turn every pixel over one at a time.
        frame_rows_.resize(static_cast<std::size_t>(r.w) * static_cast<std::size_t>(r.h));
        std::uint32_t* to = frame_rows_.data();
        for (int y = r.y; y < r.y + r.h; ++y, to += r.w) {
            const auto* from = reinterpret_cast<const std::uint32_t*>(
                                   static_cast<const unsigned char*>(surface_->pixels) +
                                   static_cast<std::ptrdiff_t>(y) * surface_->pitch) + r.x;
            for (int x = 0; x < r.w; ++x) {
                const std::uint32_t p = from[x];
                to[x] = (p & 0xFF00FF00u) | ((p >> 16) & 0xFFu) | ((p & 0xFFu) << 16);
            }
        }
        SDL_UpdateTexture(frame_texture_, &r, frame_rows_.data(), r.w * 4);
    }
    // A back buffer that is not kept, or that the picture does not fill pixel for pixel,
    // takes the whole picture.
    const bool fills = fillsOutput(window_, width_, height_);
    if (drew_whole_ || !keeps_pixels_ || !fills) {
        drew_whole_ = true;
        drawn_.clear();
        if (!fills) {
            SDL_SetRenderDrawColor(window_, 0, 0, 0, 255);
            SDL_RenderClear(window_);
        }
        SDL_RenderCopy(window_, frame_texture_, nullptr, nullptr);
        return;
    }
    // The rasteriser copies only the tiles that changed, every pixel at a cost.
    std::vector<Box> boxes;
    for (const SDL_Rect& r : sent) {
        SDL_RenderCopy(window_, frame_texture_, &r, &r);
        boxes.push_back(Box{r.x, r.y, r.x + r.w, r.y + r.h});
    }
    // Each rectangle shown is a round trip to the display: a few larger ones.
    drawn_.clear();
    for (const Box& b : mergeBoxes(boxes, width_, height_, kMostPasses))
        drawn_.push_back(SDL_Rect{b.x0, b.y0, b.x1 - b.x0, b.y1 - b.y0});
}

SDL_Surface* FrameComposer::directTarget() const {
    if (surface_) return surface_;
    SDL_Surface* s = software_target_;
    if (!s && software_window_) s = SDL_GetWindowSurface(SDL_RenderGetWindow(renderer_));
    if (!s || s->w != width_ || s->h != height_) return nullptr;
    const Uint32 f = s->format->format;
    return f == SDL_PIXELFORMAT_RGB888 || f == SDL_PIXELFORMAT_ARGB8888 ? s : nullptr;
}

void FrameComposer::compositeVector(const VectorFrame& v, SDL_Surface* target, const SDL_Rect* clip) {
    if (!v.pixels || v.width != width_ || v.height != height_) return;
    // What is queued so far lies under the layer.
    SDL_RenderFlush(renderer_);
    // Cairo blends premultiplied pixels itself: no conversion, no texture. A window's fourth
    // byte is left alone; our own surface is opaque ARGB8888, also a valid premultiplied image,
    // and keeps the alpha its pictures are saved with.
    cairo_surface_t* to = cairo_image_surface_create_for_data(static_cast<unsigned char*>(target->pixels),
                                                              target == surface_ ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24,
                                                              width_, height_, target->pitch);
    cairo_surface_t* layer = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(const_cast<std::uint32_t*>(v.pixels)), CAIRO_FORMAT_ARGB32, v.width, v.height,
        v.stride_bytes);
    cairo_t* cr = cairo_create(to);
    if (clip) {
        cairo_rectangle(cr, clip->x, clip->y, clip->w, clip->h);
        cairo_clip(cr);
    }
    cairo_set_source_surface(cr, layer, 0, 0);
    bool any = false;
    if (v.bands && v.band_rows > 0) {
        for (int b = 0; b < v.band_count; ++b) {
            SDL_Rect part{v.bands[b].first, b * v.band_rows, v.bands[b].second - v.bands[b].first,
                          std::min(v.band_rows, v.height - b * v.band_rows)};
            if (part.w <= 0 || part.h <= 0 || (clip && !SDL_IntersectRect(&part, clip, &part))) continue;
            cairo_rectangle(cr, part.x, part.y, part.w, part.h);
            laid_pixels_ += static_cast<std::size_t>(part.w) * static_cast<std::size_t>(part.h);
            any = true;
        }
    } else {
        cairo_rectangle(cr, 0, 0, width_, height_);
        any = true;
    }
    if (any) cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(layer);
    cairo_surface_flush(to);
    cairo_surface_destroy(to);
}

void FrameComposer::composeOnWindow(RuntimeClient* client, GpuEngine* engine) {
    const VectorFrame v = client ? client->vectorLayer(width_, height_) : VectorFrame{};
    const bool fills = pictureFillsOutput();
    SDL_Surface* direct = fills ? directTarget() : nullptr;
    if ((direct != nullptr) != direct_) {
        // Between the two ways the texture may be behind and the picture differs in rounding.
        direct_ = direct != nullptr;
        force_upload_ = true;
        redraw_all_ = true;
    }
    gpu_->setCopyTarget(direct);
    std::vector<Box> boxes;
    gpu_damage_.update(engine, width_, height_, boxes);
    std::vector<SDL_Rect> sent;
    uploadVector(v, sent, !direct);
    for (const SDL_Rect& r : sent) boxes.push_back(Box{r.x, r.y, r.x + r.w, r.y + r.h});
    // Our own surface keeps its pixels whatever the window it is sent to does.
    bool whole = !(keeps_pixels_ || window_) || redraw_all_ || !fills;
    redraw_all_ = false;
    if (!whole) {
        boxes = mergeBoxes(boxes, width_, height_, kMostPasses);
        long long drawn = 0;
        for (const Box& b : boxes) drawn += area(b);
        // Past half the picture, the passes cost more than one whole frame.
        whole = drawn * 2 > static_cast<long long>(width_) * height_;
    }
    drew_whole_ = whole;
    drawn_.clear();
    std::vector<SDL_Rect> passes;
    if (whole) {
        passes.push_back(SDL_Rect{0, 0, width_, height_});
    } else {
        for (const Box& b : boxes) drawn_.push_back(SDL_Rect{b.x0, b.y0, b.x1 - b.x0, b.y1 - b.y0});
        passes = drawn_;
        // Nothing changed: one pixel is drawn again all the same, so the GPU layer's per-frame
        // work (textures asked for ahead, copies let go) goes on.
        if (passes.empty()) passes.push_back(SDL_Rect{0, 0, 1, 1});
    }
    laid_pixels_ = 0;
    bool first = true;
    for (const SDL_Rect& clip : passes) {
        if (!whole) SDL_RenderSetClipRect(renderer_, &clip);
        // A full opaque background paints every pixel; clearing under it is wasted.
        if (!engine || !gpu_->coversTarget(*engine, width_, height_) || !fills) {
            SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
            if (whole) {
                SDL_RenderClear(renderer_);
            } else {
                // Clearing ignores the clip.
                SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
                SDL_RenderFillRect(renderer_, &clip);
            }
        }
        // Images away from the pass are left out: a mirrored one is flipped whole on every draw.
        if (!whole) gpu_->setDrawArea(&clip);
        if (engine && first) gpu_->render(*engine);
        else if (engine) gpu_->redraw(*engine);
        first = false;
        if (direct) compositeVector(v, direct, whole ? nullptr : &clip);
        else layVector(whole ? nullptr : &clip);
    }
    if (!whole) {
        SDL_RenderSetClipRect(renderer_, nullptr);
        gpu_->setDrawArea(nullptr);
    }
}

std::pair<int, int> FrameComposer::paintedSpan(int y) const {
    if (last_band_rows_ <= 0) return {0, width_};
    const std::size_t b = static_cast<std::size_t>(y / last_band_rows_);
    if (b >= last_bands_.size()) return {0, width_};
    return {std::max(0, last_bands_[b].first), std::min(width_, last_bands_[b].second)};
}

std::pair<int, int> FrameComposer::compareSpan(const VectorFrame& v, int y) const {
    if (!v.bands || v.band_rows <= 0 || last_band_rows_ <= 0) return {0, width_};
    auto [x0, x1] = paintedSpan(y);
    const int b = y / v.band_rows;
    if (b < v.band_count && v.bands[b].second > v.bands[b].first) {
        if (x1 <= x0) x0 = width_, x1 = 0;
        x0 = std::min(x0, std::max(0, v.bands[b].first));
        x1 = std::max(x1, std::min(width_, v.bands[b].second));
    }
    return {x0, x1};
}

namespace {

std::uint64_t mixWord(std::uint64_t h) {
    h *= 0x9E3779B97F4A7C15ull;
    return h ^ (h >> 29);
}

constexpr int kDigestWidth = 16;

#if defined(__SSE2__)
// A key per 16 bytes of a block, so that equal pieces in different places count differently.
struct DigestKeys {
    __m128i key[kDigestWidth * kDigestWidth / 4];
    DigestKeys() {
        std::uint64_t z = 0x9E3779B97F4A7C15ull;
        const auto next = [&z] {
            z += 0x9E3779B97F4A7C15ull;
            std::uint64_t x = z;
            x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
            x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
            return x ^ (x >> 31);
        };
        for (__m128i& k : key) k = _mm_set_epi64x(static_cast<long long>(next()), static_cast<long long>(next()));
    }
};

// Whole 16 x 16 blocks [bx0, bx1) of rows [y0, y1), row by row so the layer is read in
// order: each 16 bytes, keyed by its place in the block, multiplied half by half and added
// with itself swapped, so no piece's bits are lost. A clear block's digest is 0.
void wideDigests(const VectorFrame& v, int bx0, int bx1, int y0, int y1, std::uint64_t* out) {
    static const DigestKeys keys;
    const int n = bx1 - bx0;
    // Per block: two sums and what any of its pixels holds.
    struct Acc {
        __m128i part[3];
    };
    std::vector<Acc> acc(static_cast<std::size_t>(n), Acc{{_mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128()}});
    for (int y = y0; y < y1; ++y) {
        const unsigned char* row = reinterpret_cast<const unsigned char*>(v.pixels) +
                                   static_cast<std::ptrdiff_t>(y) * v.stride_bytes +
                                   static_cast<std::ptrdiff_t>(bx0) * kDigestWidth * 4;
        const __m128i* key = keys.key + (y - y0) * 4;
        for (int i = 0; i < n; ++i, row += kDigestWidth * 4) {
            __m128i* a = acc[static_cast<std::size_t>(i)].part;
            for (int c = 0; c < 4; ++c) {
                const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + c * 16));
                const __m128i dk = _mm_xor_si128(d, key[c]);
                const __m128i product = _mm_mul_epu32(dk, _mm_shuffle_epi32(dk, _MM_SHUFFLE(3, 3, 1, 1)));
                a[c & 1] = _mm_add_epi64(a[c & 1], _mm_add_epi64(product, _mm_shuffle_epi32(d, _MM_SHUFFLE(1, 0, 3, 2))));
                a[2] = _mm_or_si128(a[2], d);
            }
        }
    }
    for (int i = 0; i < n; ++i) {
        alignas(16) std::uint64_t w[6];
        for (int k = 0; k < 3; ++k) _mm_store_si128(reinterpret_cast<__m128i*>(w + 2 * k), acc[static_cast<std::size_t>(i)].part[k]);
        if ((w[4] | w[5]) == 0) {
            out[i] = 0;
            continue;
        }
        const std::uint64_t d = mixWord(w[0] ^ mixWord(w[1] ^ mixWord(w[2] ^ mixWord(w[3] ^ 0x5851F42D4C957F2Dull))));
        out[i] = d ? d : 1;
    }
}
#endif

// A 64-bit digest of columns [x0, x1) of rows [y0, y1), 0 for a clear block. Each mixing
// step is one-to-one, so a block that differs in one word always differs in its digest.
std::uint64_t blockDigest(const VectorFrame& v, int x0, int x1, int y0, int y1) {
    const int pairs = (x1 - x0) / 2;
    std::uint64_t any = 0;
    std::uint64_t lane[4] = {0x243F6A8885A308D3ull, 0x13198A2E03707344ull, 0xA4093822299F31D0ull, 0x082EFA98EC4E6C89ull};
    for (int y = y0; y < y1; ++y) {
        const unsigned char* row = reinterpret_cast<const unsigned char*>(v.pixels) +
                                   static_cast<std::ptrdiff_t>(y) * v.stride_bytes + static_cast<std::ptrdiff_t>(x0) * 4;
        for (int i = 0; i < pairs; ++i) {
            std::uint64_t w;
            std::memcpy(&w, row + static_cast<std::ptrdiff_t>(i) * 8, 8);
            any |= w;
            lane[i & 3] = mixWord(lane[i & 3] ^ w);
        }
        if ((x1 - x0) & 1) {
            std::uint32_t w;
            std::memcpy(&w, row + static_cast<std::ptrdiff_t>(pairs) * 8, 4);
            any |= w;
            lane[0] = mixWord(lane[0] ^ w);
        }
    }
    if (!any) return 0;
    const std::uint64_t d = mixWord(lane[0] ^ mixWord(lane[1] ^ mixWord(lane[2] ^ mixWord(lane[3]))));
    return d ? d : 1;
}

} // namespace

// The layer goes straight into the target: what changed is found from a digest per block of
// kDigestTile x kDigestTile pixels instead of a whole copy of the last layer (8 MiB at full
// HD). The passes are made of such tiles anyway.
std::vector<SDL_Rect> FrameComposer::changedBlocks(const VectorFrame& v, bool all) {
    static_assert(kBandRows % kDigestTile == 0 && kDigestTile == kDigestWidth);
    const int cols = (width_ + kDigestTile - 1) / kDigestTile;
    std::vector<SDL_Rect> out;
    for (int band = 0; band * kBandRows < height_; ++band) {
        // As for a copy of the layer: per band, the smallest rectangle of blocks that changed.
        int x0 = width_, x1 = 0, y0 = height_, y1 = 0;
        for (int y0b = band * kBandRows; y0b < std::min(height_, (band + 1) * kBandRows); y0b += kDigestTile) {
            const int y1b = std::min(height_, y0b + kDigestTile);
            // A block outside every row's span is clear now and was clear when last digested.
            int s0 = width_, s1 = 0;
            if (all) {
                s0 = 0, s1 = width_;
            } else {
                for (int y = y0b; y < y1b; ++y) {
                    const auto [a, b] = compareSpan(v, y);
                    if (b > a) s0 = std::min(s0, a), s1 = std::max(s1, b);
                }
            }
            std::uint64_t* kept = &block_digests_[static_cast<std::size_t>(y0b / kDigestTile) * cols];
            const int first = s0 / kDigestTile, last = std::min(cols, (s1 + kDigestTile - 1) / kDigestTile);
            if (last <= first) continue;
            digests_.resize(static_cast<std::size_t>(last - first));
            int whole_end = first;
#if defined(__SSE2__)
            // Blocks of full width in one pass along the rows; a narrower last one alone.
            whole_end = std::min(last, width_ / kDigestTile);
            if (whole_end > first) wideDigests(v, first, whole_end, y0b, y1b, digests_.data());
#endif
            for (int bx = whole_end; bx < last; ++bx)
                digests_[static_cast<std::size_t>(bx - first)] =
                    blockDigest(v, bx * kDigestTile, std::min(width_, (bx + 1) * kDigestTile), y0b, y1b);
            for (int bx = first; bx < last; ++bx) {
                const int bx0 = bx * kDigestTile, bx1 = std::min(width_, bx0 + kDigestTile);
                const std::uint64_t now = digests_[static_cast<std::size_t>(bx - first)];
                if (!all && now == kept[bx]) continue;
                kept[bx] = now;
                x0 = std::min(x0, bx0), x1 = std::max(x1, bx1);
                y0 = std::min(y0, y0b), y1 = std::max(y1, y1b);
            }
        }
        if (x1 <= x0) continue;
        const SDL_Rect r{x0, y0, x1 - x0, y1 - y0};
        if (!out.empty() && out.back().y + out.back().h == r.y && out.back().x == r.x && out.back().w == r.w)
            out.back().h += r.h;
        else
            out.push_back(r);
    }
    if (all) return {SDL_Rect{0, 0, width_, height_}};
    return out;
}

// Where both layers report their painted columns, only those are compared: everything else
// is clear in both. A change far from another (on the title, the bird and a blink) stays a
// rectangle of its own.
std::vector<SDL_Rect> FrameComposer::changedRects(const VectorFrame& v) const {
    const auto rowOf = [&v](int y) {
        return reinterpret_cast<const std::uint32_t*>(reinterpret_cast<const unsigned char*>(v.pixels) +
                                                      static_cast<std::ptrdiff_t>(y) * v.stride_bytes);
    };
    const auto span = [&](int y) { return compareSpan(v, y); };
    std::vector<SDL_Rect> out;
    for (int band = 0; band * kBandRows < height_; ++band) {
        int x0 = width_, x1 = -1, y0 = height_, y1 = -1;
        for (int y = band * kBandRows; y < std::min(height_, (band + 1) * kBandRows); ++y) {
            const auto [s0, s1] = span(y);
            if (s1 <= s0) continue;
            const std::uint32_t* now = rowOf(y);
            const std::uint32_t* was = &last_[static_cast<std::size_t>(y) * width_];
            if (std::memcmp(now + s0, was + s0, static_cast<std::size_t>(s1 - s0) * 4) == 0) continue;
            y0 = std::min(y0, y);
            y1 = y;
            int a = s0;
            while (a < std::min(x0, s1) && now[a] == was[a]) ++a;
            x0 = std::min(x0, a);
            int b = s1 - 1;
            while (b > std::max(x1, s0 - 1) && now[b] == was[b]) --b;
            x1 = std::max(x1, b);
        }
        if (y1 < y0 || x1 < x0) continue;
        // A band's change continuing the one above at about the same columns joins it.
        const SDL_Rect r{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
        if (!out.empty() && out.back().y + out.back().h == r.y && out.back().x == r.x && out.back().w == r.w)
            out.back().h += r.h;
        else
            out.push_back(r);
    }
    return out;
}

void FrameComposer::uploadVector(const VectorFrame& v, std::vector<SDL_Rect>& sent, bool to_texture) {
    if ((to_texture && !vector_texture_) || !v.pixels || v.width != width_ || v.height != height_) {
        // Nothing to lay: the layer's last pixels must not show.
        if (had_layer_) {
            had_layer_ = false;
            bands_.clear();
            last_bands_.clear();
            last_band_rows_ = 0;
            force_upload_ = true;
            sent.push_back(SDL_Rect{0, 0, width_, height_});
        }
        return;
    }
    had_layer_ = true;
    if (!v.changed && !force_upload_) return;
    const std::size_t words = static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_);
    const std::size_t blocks = static_cast<std::size_t>((width_ + kDigestTile - 1) / kDigestTile) *
                               static_cast<std::size_t>((height_ + kDigestTile - 1) / kDigestTile);
    if (to_texture) {
        // The texture's painted runs are measured from the layer's last pixels.
        std::vector<std::uint64_t>().swap(block_digests_);
        if (last_.size() != words) {
            last_.assign(words, 0);
            force_upload_ = true;
        }
    } else {
        std::vector<std::uint32_t>().swap(last_);
        if (block_digests_.size() != blocks) {
            block_digests_.assign(blocks, 0);
            force_upload_ = true;
        }
    }
    // Only what changed since the last upload goes to the texture (on the title, a moving bird).
    const std::vector<SDL_Rect> rects = !to_texture ? changedBlocks(v, force_upload_)
                                        : force_upload_ ? std::vector<SDL_Rect>{SDL_Rect{0, 0, width_, height_}}
                                                        : changedRects(v);
    force_upload_ = false;
    if (v.bands && v.band_rows > 0) {
        last_bands_.assign(v.bands, v.bands + v.band_count);
        last_band_rows_ = v.band_rows;
    } else {
        last_bands_.clear();
        last_band_rows_ = 0;
    }
    const auto rowOf = [&v](int y) {
        return reinterpret_cast<const std::uint32_t*>(reinterpret_cast<const unsigned char*>(v.pixels) +
                                                      static_cast<std::ptrdiff_t>(y) * v.stride_bytes);
    };
    for (const SDL_Rect& r : rects) {
        if (!to_texture) {
            // Digested already: nothing is sent.
        } else if (premultiplied_blend_) {
            SDL_UpdateTexture(vector_texture_, &r, rowOf(r.y) + r.x, v.stride_bytes);
        } else {
            void* dst = nullptr;
            int pitch = 0;
            if (SDL_LockTexture(vector_texture_, &r, &dst, &pitch) == 0) {
                for (int y = 0; y < r.h; ++y) {
                    const std::uint32_t* s = rowOf(r.y + y) + r.x;
                    auto* d = reinterpret_cast<std::uint32_t*>(static_cast<unsigned char*>(dst) +
                                                               static_cast<std::ptrdiff_t>(y) * pitch);
                    for (int x = 0; x < r.w; ++x) {
                        const std::uint32_t p = s[x], a = p >> 24;
                        if (a == 0 || a == 255) {
                            d[x] = p;
                            continue;
                        }
                        auto ch = [a](std::uint32_t c) { return std::min<std::uint32_t>(255, (c * 255 + a / 2) / a); };
                        d[x] = (a << 24) | (ch((p >> 16) & 255) << 16) | (ch((p >> 8) & 255) << 8) | ch(p & 255);
                    }
                }
                SDL_UnlockTexture(vector_texture_);
            }
        }
        if (to_texture) {
            for (int y = r.y; y < r.y + r.h; ++y)
                std::memcpy(&last_[static_cast<std::size_t>(y) * width_ + r.x], rowOf(y) + r.x,
                            static_cast<std::size_t>(r.w) * 4);
            measureBands(r.y, r.y + r.h);
        }
        ++uploads_;
        uploaded_pixels_ += static_cast<std::size_t>(r.w) * static_cast<std::size_t>(r.h);
        sent.push_back(r);
    }
}

void FrameComposer::layVector(const SDL_Rect* clip) {
    // Only the parts of the layer with something in them are laid over the frame: on a GPU
    // that fills in software every blended pixel counts.
    for (std::size_t b = 0; b < bands_.size(); ++b) {
        const int y = static_cast<int>(b) * kBandRows;
        const int h = std::min(kBandRows, height_ - y);
        for (const auto& [x0, x1] : bands_[b]) {
            SDL_Rect part{x0, y, x1 - x0, h};
            if (clip && !SDL_IntersectRect(&part, clip, &part)) continue;
            SDL_RenderCopy(renderer_, vector_texture_, &part, &part);
            laid_pixels_ += static_cast<std::size_t>(part.w) * static_cast<std::size_t>(part.h);
        }
    }
}

void FrameComposer::measureBands(int y0, int y1) {
    const std::size_t count = static_cast<std::size_t>((height_ + kBandRows - 1) / kBandRows);
    if (bands_.size() != count) {
        bands_.assign(count, {});
        y0 = 0;
        y1 = height_;
    }
    std::vector<std::uint32_t> columns(static_cast<std::size_t>(width_));
    for (int b = y0 / kBandRows; b * kBandRows < y1 && b < static_cast<int>(count); ++b) {
        std::fill(columns.begin(), columns.end(), 0u);
        for (int y = b * kBandRows; y < std::min(height_, (b + 1) * kBandRows); ++y) {
            const std::uint32_t* row = &last_[static_cast<std::size_t>(y) * width_];
            const auto [x0, x1] = paintedSpan(y);
            for (int x = x0; x < x1; ++x) columns[static_cast<std::size_t>(x)] |= row[x];
        }
        // Runs of columns with any painted pixel; a short gap stays inside its run, where one
        // more draw would cost more than the clear pixels it skips.
        auto& runs = bands_[static_cast<std::size_t>(b)];
        runs.clear();
        for (int x = 0; x < width_;) {
            if ((columns[static_cast<std::size_t>(x)] >> 24) == 0) {
                ++x;
                continue;
            }
            int end = x + 1, gap = 0;
            for (int c = end; c < width_ && gap < kMinGap; ++c) {
                if ((columns[static_cast<std::size_t>(c)] >> 24) != 0) {
                    end = c + 1;
                    gap = 0;
                } else {
                    ++gap;
                }
            }
            runs.emplace_back(x, end);
            x = end;
        }
    }
}

std::string FrameComposer::savePng(const std::string& path) const {
    if (!surface_) return "no picture to save";
    cairo_surface_t* s = cairo_image_surface_create_for_data(static_cast<unsigned char*>(surface_->pixels),
                                                             CAIRO_FORMAT_ARGB32, width_, height_, surface_->pitch);
    const cairo_status_t st = cairo_surface_write_to_png(s, path.c_str());
    cairo_surface_destroy(s);
    return st == CAIRO_STATUS_SUCCESS ? std::string() : std::string("cannot write ") + path + ": " +
                                                            cairo_status_to_string(st);
}

} // namespace nubo
