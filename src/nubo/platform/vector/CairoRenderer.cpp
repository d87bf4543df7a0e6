#include "nubo/platform/vector/CairoRenderer.h"

#include <algorithm>
#include <array>
#include <cairo.h>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "nubo/platform/display/ArtLibrary.h"
#include "nubo/platform/display/Bitmap.h"
#include "nubo/platform/display/BitmapData.h"
#include "nubo/platform/host/DiagnosticOutput.h"
#include "nubo/platform/display/DisplayContainer.h"
#include "nubo/platform/display/DisplayObject.h"
#include "nubo/platform/display/Graphics.h"
#include "nubo/platform/vector/Homography.h"
#include "nubo/platform/vector/ProjectiveWarp.h"
#include "nubo/platform/display/Shape.h"
#include "nubo/platform/display/SpaceTransform.h"
#include "nubo/platform/vector/TextEngine.h"
#include "nubo/platform/display/TextField.h"

namespace nubo {

namespace {

// Curves flatter than this (device pixels) are not refined further: invisible, and much faster.
constexpr double kTolerance = 0.35;
// Cached images nobody drew for this many frames are dropped.
constexpr std::uint64_t kEvictAfterFrames = 30;
// Above this, images not drawn on the current frame are let go at once.
constexpr std::size_t kCacheBudgetBytes = 96u << 20;
// Largest side of a cached or projected image.
constexpr int kMaxImageSide = 4096;
// Pixels of cached images made per frame (a few milliseconds of drawing): a screen that
// turns steady all at once gets its images over a few frames, drawn live meanwhile.
constexpr double kBuildPixelsPerFrame = 1.5 * (1 << 20);
constexpr double kSmallImagePixels = 256 * 256;
// Pixels of cached images let go, kept a while for the next images made: fresh memory costs
// its page faults on first drawing (a few milliseconds for a large image).
constexpr std::size_t kSpareBudgetBytes = 8u << 20;
constexpr std::uint64_t kSpareFrames = 30;

double clamp01(double v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

void setColor(cairo_t* cr, std::uint32_t rgb, double alpha) {
    cairo_set_source_rgba(cr, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0,
                          alpha);
}

cairo_matrix_t toCairo(const Matrix& m) {
    cairo_matrix_t c;
    cairo_matrix_init(&c, m.a, m.b, m.c, m.d, m.tx, m.ty);
    return c;
}

bool invertible(const Matrix& m) { return std::abs(m.determinant()) > 1e-12; }

void appendPath(cairo_t* cr, const GraphicsPath& path) {
    cairo_new_path(cr);
    Point pen;
    for (const PathCommand& c : path.commands) {
        switch (c.op) {
        case PathCommand::Op::Move:
            cairo_move_to(cr, c.p[0].x, c.p[0].y);
            pen = c.p[0];
            break;
        case PathCommand::Op::Line:
            cairo_line_to(cr, c.p[0].x, c.p[0].y);
            pen = c.p[0];
            break;
        case PathCommand::Op::Quad: {
            // Cairo has cubics only; a quadratic is the cubic with controls at two thirds.
            const Point q = c.p[0], e = c.p[1];
            cairo_curve_to(cr, pen.x + 2.0 / 3.0 * (q.x - pen.x), pen.y + 2.0 / 3.0 * (q.y - pen.y),
                           e.x + 2.0 / 3.0 * (q.x - e.x), e.y + 2.0 / 3.0 * (q.y - e.y), e.x, e.y);
            pen = e;
            break;
        }
        case PathCommand::Op::Cubic:
            cairo_curve_to(cr, c.p[0].x, c.p[0].y, c.p[1].x, c.p[1].y, c.p[2].x, c.p[2].y);
            pen = c.p[2];
            break;
        case PathCommand::Op::Close:
            cairo_close_path(cr);
            break;
        }
    }
}

cairo_line_cap_t capOf(LineCap c) {
    switch (c) {
    case LineCap::Butt: return CAIRO_LINE_CAP_BUTT;
    case LineCap::Square: return CAIRO_LINE_CAP_SQUARE;
    default: return CAIRO_LINE_CAP_ROUND;
    }
}

cairo_line_join_t joinOf(LineJoin j) {
    switch (j) {
    case LineJoin::Miter: return CAIRO_LINE_JOIN_MITER;
    case LineJoin::Bevel: return CAIRO_LINE_JOIN_BEVEL;
    default: return CAIRO_LINE_JOIN_ROUND;
    }
}

cairo_fill_rule_t ruleOf(FillRule r) {
    return r == FillRule::NonZero ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD;
}

// A Cairo view of bitmap pixels (same layout, nothing copied).
cairo_surface_t* surfaceOf(const BitmapData& data) {
    return cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(const_cast<std::uint32_t*>(data.data())), CAIRO_FORMAT_ARGB32,
        data.width(), data.height(), data.stride());
}

// The same for drawing from: opaque pixels as a surface without alpha, which pixman copies
// rather than blends.
cairo_surface_t* sourceOf(const BitmapData& data) {
    return cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(const_cast<std::uint32_t*>(data.data())),
        data.opaque() ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32, data.width(), data.height(), data.stride());
}

template <class T>
bool sameOwner(const std::weak_ptr<const T>& w, const T* p) {
    auto locked = w.lock();
    return locked && locked.get() == p;
}

} // namespace

struct CairoRenderer::Impl {
    // One drawing target: where the objects of a pass land.
    struct Pass {
        cairo_t* cr = nullptr;
        // Masks are placed by their own transform: from the space of `space` (null: above the
        // top of the chain) through `toTarget` into target pixels.
        const DisplayObject* space = nullptr;
        Homography toTarget;
        int width = 0;
        int height = 0;
        bool allowCacheBuilds = true;
        bool smoothing = true;
        bool sawMask = false;
        Stats* stats = nullptr;
        // The frame's own pass: where it paints is noted per band (see markPainted).
        std::vector<std::pair<int, int>>* painted = nullptr;
    };

    struct CacheEntry {
        std::weak_ptr<const DisplayObject> owner;
        std::uint64_t revision = 0;
        std::uint64_t uncacheableRevision = ~0ull;
        int seen = 0;  // consecutive frames with this revision
        std::uint64_t lastUsed = 0;
        cairo_surface_t* surface = nullptr;
        double a = 0, b = 0, c = 0, d = 0;  // the linear part it was drawn with
        double fracX = 0, fracY = 0;        // and the sub-pixel phase of its origin
        std::array<double, 4> lastLinear{};  // the linear part seen on the last frame
        int offsetX = 0, offsetY = 0;       // image corner relative to the whole-pixel origin
        std::size_t bytes = 0;
        // Its image was due while it lay wholly off the target: the image's place and phase are
        // set, its pixels are drawn once some of it shows.
        bool unmade = false;
        int imageW = 0, imageH = 0;

        void drop() {
            if (surface) cairo_surface_destroy(surface);
            surface = nullptr;
            bytes = 0;
            unmade = false;
        }
    };

    // The unwarped image of a 3D-turned subtree, redone only when its drawing changes.
    struct WarpEntry {
        std::weak_ptr<const DisplayObject> owner;
        std::uint64_t revision = 0;
        double scale = 0;
        std::uint64_t lastUsed = 0;
        cairo_surface_t* surface = nullptr;
        Rect local;  // the local box the image covers
        void drop() {
            if (surface) cairo_surface_destroy(surface);
            surface = nullptr;
        }
    };

    struct LayoutEntry {
        std::weak_ptr<const DisplayObject> owner;
        std::uint64_t revision = 0;
        std::uint64_t lastUsed = 0;
        TextLayout layout;
    };

    // Memory of cached images let go lately, by the frame it was let go on (oldest first).
    struct Spare {
        unsigned char* data;
        std::size_t bytes;
        std::uint64_t freed;
    };
    std::vector<Spare> spares;
    std::size_t spareBytes = 0;
    // A cached image's memory, handed back to `impl` when Cairo lets the image go.
    struct Pixels {
        Impl* impl;
        unsigned char* data;
        std::size_t bytes;
    };
    static inline const cairo_user_data_key_t kPixelsKey{};

    cairo_surface_t* surface = nullptr;
    bool caching = true;
    std::uint32_t background = 0;
    bool valid = false;
    bool reportedError = false;
    const DisplayObject* lastRoot = nullptr;
    std::weak_ptr<const DisplayObject> lastRootOwner;
    std::uint64_t lastRevision = 0;
    std::uint64_t frameNo = 0;
    std::unordered_map<const DisplayObject*, CacheEntry> cache;
    std::unordered_map<const DisplayObject*, WarpEntry> warps;
    std::unordered_map<const DisplayObject*, LayoutEntry> layouts;
    std::unordered_set<const DisplayObject*> masks;
    // Scratch images of at least the size asked for, kept between frames (colour and coverage).
    struct Scratch {
        cairo_format_t format;
        cairo_surface_t* surface = nullptr;
        int w = 0, h = 0;
        cairo_surface_t* atLeast(int want_w, int want_h) {
            if (surface && (w < want_w || h < want_h)) {
                cairo_surface_destroy(surface);
                surface = nullptr;
            }
            if (!surface) {
                w = std::max(want_w, w);
                h = std::max(want_h, h);
                surface = cairo_image_surface_create(format, w, h);
            }
            return surface;
        }
        ~Scratch() {
            if (surface) cairo_surface_destroy(surface);
        }
    };
    Scratch scratch{CAIRO_FORMAT_ARGB32};
    Scratch alphaScratch{CAIRO_FORMAT_A8};
    std::vector<std::uint16_t> alphaCells;
    std::vector<int> columnCell, columnWeight, rowMix;
    // Pixels of cached images made on this frame, and whether the last object asked for
    // waits for a later frame to get its image.
    double builtPixels = 0;
    bool buildDeferred = false;
    // Per band of kBandRows rows: the columns [first, last) painted on the last frame drawn.
    std::vector<std::pair<int, int>> painted;
    // The surface is clear outside `painted` (false for a new surface until drawn once).
    bool clearOutsidePainted = false;
    // What the last frame painted, cleared only once this frame first paints: a backdrop over
    // the whole frame drawn first replaces it all, and the clearing is saved.
    std::vector<std::pair<int, int>> toClear;
    bool clearPending = false;
    cairo_t* frameCr = nullptr;
    // Symbols of the art read when its text formats were last put in line to load ahead.
    std::size_t artRead = 0;
    // Frames in a row on which nothing changed.
    std::uint64_t stillFrames = 0;

    // Once the picture has stood still a while (a game under way, not a screen coming up or
    // a flash), a font face the art's texts use is loaded ahead every few frames, so a screen
    // that comes up with new text does not load its faces on its first frame.
    void prepareText() {
        constexpr std::uint64_t kStillBefore = 24, kEvery = 4;
        if (++stillFrames < kStillBefore || stillFrames % kEvery != 0) return;
        const ArtLibrary& art = ArtLibrary::shared();
        if (art.readCount() != artRead) {
            artRead = art.readCount();
            for (const ArtLibrary::TextFormat& f : art.textFormats())
                TextEngine::shared().prepareAhead(f.font, f.bold, f.size);
        }
        TextEngine::shared().prepareNext();
    }

    void clearNow() {
        if (!clearPending) return;
        clearPending = false;
        cairo_t* cr = frameCr;
        cairo_save(cr);
        cairo_identity_matrix(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_rgba(cr, 0, 0, 0, 0);
        for (std::size_t b = 0; b < toClear.size(); ++b) {
            const auto [x0, x1] = toClear[b];
            if (x1 <= x0) continue;
            const int y = static_cast<int>(b) * kBandRows;
            cairo_rectangle(cr, x0, y, x1 - x0, kBandRows);
        }
        cairo_fill(cr);
        cairo_restore(cr);
    }
    // Before the frame's own pass paints anything.
    void beforePainting(const Pass& pass) {
        if (pass.painted) clearNow();
    }

    // Notes that the frame's pass may paint within a device-pixel box (a little wider for
    // antialiasing), clipped to the frame. False when the box lies wholly off the frame.
    static bool markPainted(const Pass& pass, double x0, double y0, double x1, double y1) {
        if (!pass.painted) return true;
        if (!(x0 <= x1) || !(y0 <= y1)) {
            // Not a number: anything may be painted.
            x0 = y0 = 0;
            x1 = pass.width;
            y1 = pass.height;
        }
        const int ix0 = std::max(0, static_cast<int>(std::floor(std::max(-1e9, x0))) - 2);
        const int iy0 = std::max(0, static_cast<int>(std::floor(std::max(-1e9, y0))) - 2);
        const int ix1 = std::min(pass.width, static_cast<int>(std::ceil(std::min(1e9, x1))) + 2);
        const int iy1 = std::min(pass.height, static_cast<int>(std::ceil(std::min(1e9, y1))) + 2);
        if (ix1 <= ix0 || iy1 <= iy0) return false;
        auto& bands = *pass.painted;
        for (int b = iy0 / kBandRows; b * kBandRows < iy1 && b < static_cast<int>(bands.size()); ++b) {
            auto& [first, last] = bands[static_cast<std::size_t>(b)];
            if (first >= last) {
                first = ix0;
                last = ix1;
            } else {
                first = std::min(first, ix0);
                last = std::max(last, ix1);
            }
        }
        return true;
    }
    // The same for a box in some space mapped into the pass by `m`.
    static bool markPainted(const Pass& pass, const Matrix& m, double x0, double y0, double x1, double y1) {
        if (!pass.painted) return true;
        const Rect r = m.apply(Rect{x0, y0, x1 - x0, y1 - y0});
        return markPainted(pass, r.x, r.y, r.right(), r.bottom());
    }

    ~Impl() {
        for (auto& [k, e] : cache) e.drop();
        for (auto& [k, e] : warps) e.drop();
        if (surface) cairo_surface_destroy(surface);
        freeSpares(0);
    }

    // A clear image for a cache entry, in memory let go lately where some fits closely.
    cairo_surface_t* newImage(int w, int h) {
        const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, w);
        const std::size_t need = static_cast<std::size_t>(stride) * static_cast<std::size_t>(h);
        auto best = spares.end();
        for (auto it = spares.begin(); it != spares.end(); ++it)
            if (it->bytes >= need && it->bytes <= need + need / 2 && (best == spares.end() || it->bytes < best->bytes))
                best = it;
        unsigned char* data = nullptr;
        std::size_t bytes = need;
        if (best != spares.end()) {
            data = best->data;
            bytes = best->bytes;
            spareBytes -= bytes;
            spares.erase(best);
        } else {
            data = static_cast<unsigned char*>(std::calloc(need, 1));
        }
        if (!data) return cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
        cairo_surface_t* img = cairo_image_surface_create_for_data(data, CAIRO_FORMAT_ARGB32, w, h, stride);
        auto* pixels = new Pixels{this, data, bytes};
        if (cairo_surface_status(img) == CAIRO_STATUS_SUCCESS &&
            cairo_surface_set_user_data(img, &kPixelsKey, pixels, [](void* p) {
                auto* px = static_cast<Pixels*>(p);
                px->impl->giveBack(px->data, px->bytes);
                delete px;
            }) == CAIRO_STATUS_SUCCESS) {
            // Cleared through Cairo, which then knows it clear and draws on it as on a new image.
            cairo_t* cr = cairo_create(img);
            cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
            cairo_paint(cr);
            cairo_destroy(cr);
            return img;
        }
        cairo_surface_destroy(img);
        delete pixels;
        std::free(data);
        return cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    }

    void giveBack(unsigned char* data, std::size_t bytes) {
        if (bytes > kSpareBudgetBytes) {
            std::free(data);
            return;
        }
        spares.push_back({data, bytes, frameNo});
        spareBytes += bytes;
        while (spareBytes > kSpareBudgetBytes) {
            spareBytes -= spares.front().bytes;
            std::free(spares.front().data);
            spares.erase(spares.begin());
        }
    }

    // Lets go of spare memory kept longer than `frames`.
    void freeSpares(std::uint64_t frames) {
        auto kept = spares.begin();
        for (auto& sp : spares) {
            if (frames > 0 && frameNo - sp.freed <= frames) {
                *kept++ = sp;
            } else {
                spareBytes -= sp.bytes;
                std::free(sp.data);
            }
        }
        spares.erase(kept, spares.end());
    }

    void dropCaches() {
        for (auto& [k, e] : cache) e.drop();
        cache.clear();
        for (auto& [k, e] : warps) e.drop();
        warps.clear();
    }

    void evict(Stats& stats) {
        std::size_t total = 0;
        for (const auto& [k, e] : cache) total += e.bytes;
        const std::uint64_t keepFrames = total > kCacheBudgetBytes ? 0 : kEvictAfterFrames;
        std::size_t bytes = 0;
        for (auto it = cache.begin(); it != cache.end();) {
            if (frameNo - it->second.lastUsed > keepFrames || it->second.owner.expired()) {
                it->second.drop();
                it = cache.erase(it);
            } else {
                bytes += it->second.bytes;
                ++it;
            }
        }
        for (auto it = warps.begin(); it != warps.end();) {
            if (frameNo - it->second.lastUsed > kEvictAfterFrames || it->second.owner.expired()) {
                it->second.drop();
                it = warps.erase(it);
            } else {
                if (it->second.surface)
                    bytes += static_cast<std::size_t>(cairo_image_surface_get_stride(it->second.surface)) *
                             cairo_image_surface_get_height(it->second.surface);
                ++it;
            }
        }
        for (auto it = layouts.begin(); it != layouts.end();) {
            if (frameNo - it->second.lastUsed > kEvictAfterFrames || it->second.owner.expired()) {
                it = layouts.erase(it);
            } else {
                ++it;
            }
        }
        stats.cachedBytes = bytes;
        freeSpares(kSpareFrames);
    }

    static void collectMasks(const DisplayObject& o, std::unordered_set<const DisplayObject*>& out) {
        if (o.mask()) out.insert(o.mask().get());
        if (auto* c = dynamic_cast<const DisplayContainer*>(&o))
            for (const auto& child : c->children())
                if (child) collectMasks(*child, out);
    }

    // --- drawing -------------------------------------------------------------------------

    void drawObject(Pass& pass, const DisplayObject& obj, const SpaceTransform& t, double parentAlpha,
                    bool asMask = false, bool isRoot = false) {
        if (!asMask && (!obj.visible() || masks.count(&obj))) return;
        const double a = asMask ? 1.0 : parentAlpha * clamp01(obj.alpha());
        if (a <= 0.002) return;
        if (!asMask && obj.mask()) {
            pass.sawMask = true;
            drawMasked(pass, obj, t, a);
            return;
        }
        drawPlaced(pass, obj, t, a, isRoot || asMask);
    }

    // The object at its place, without its mask: projected, from cache or drawn.
    void drawPlaced(Pass& pass, const DisplayObject& obj, const SpaceTransform& t, double a, bool noCache) {
        const Homography h = t.plane();
        // A plane only moved in depth has a constant weight: still affine, no projection needed.
        const bool affine = std::abs(h.m[6]) < 1e-12 && std::abs(h.m[7]) < 1e-12 && h.m[8] > 1e-9;
        if (!affine) {
            drawWarped(pass, obj, t, h, a);
            return;
        }
        const Matrix m = h.affine();
        if (!invertible(m)) return;
        if (caching && !noCache && !dynamic_cast<const Bitmap*>(&obj) && drawCached(pass, obj, m, a)) return;
        if (buildDeferred) {
            // Its image comes on a later frame: images of its parts now would only be let go then.
            buildDeferred = false;
            const bool allowed = pass.allowCacheBuilds;
            pass.allowCacheBuilds = false;
            drawBody(pass, obj, t, m, a);
            pass.allowCacheBuilds = allowed;
            return;
        }
        drawBody(pass, obj, t, m, a);
    }

    // Own drawing and children, at transform t (affine m).
    void drawBody(Pass& pass, const DisplayObject& obj, const SpaceTransform& t, const Matrix& m, double a) {
        cairo_t* cr = pass.cr;
        if (auto* shape = dynamic_cast<const Shape*>(&obj)) {
            drawShape(pass, shape->graphics(), m, a);
        } else if (auto* text = dynamic_cast<const TextField*>(&obj)) {
            drawText(pass, *text, m, a);
        } else if (auto* bitmap = dynamic_cast<const Bitmap*>(&obj)) {
            drawBitmap(pass, *bitmap, m, a);
        }
        if (auto* c = dynamic_cast<const DisplayContainer*>(&obj)) {
            const auto& kids = c->children();
            for (std::size_t i = 0; i < kids.size(); ++i) {
                if (!kids[i]) continue;
                drawObject(pass, *kids[i], t.child(*kids[i], c), a);
            }
        }
        (void)cr;
    }

    void drawShape(Pass& pass, const Graphics& g, const Matrix& m, double a) {
        if (g.paths().empty()) return;
        cairo_t* cr = pass.cr;
        if (fillBackdrop(pass, g, m, a)) return;
        // Wholly off the frame (parked, or waiting to slide in): nothing to draw.
        if (pass.painted && !markShape(pass, g, m)) return;
        beforePainting(pass);
        ++pass.stats->drawn;
        cairo_save(cr);
        cairo_matrix_t cm = toCairo(m);
        cairo_set_matrix(cr, &cm);
        for (const GraphicsPath& p : g.paths()) {
            if (p.commands.empty() || (!p.fill && !p.stroke)) continue;
            appendPath(cr, p);
            if (p.fill) {
                setColor(cr, p.fill->color, a * clamp01(p.fill->alpha));
                cairo_set_fill_rule(cr, ruleOf(p.fill->rule));
                if (p.stroke)
                    cairo_fill_preserve(cr);
                else
                    cairo_fill(cr);
            }
            if (p.stroke) {
                const LineStyle& s = *p.stroke;
                setColor(cr, s.color, a * clamp01(s.alpha));
                double w = s.width;
                if (w <= 0) {
                    // A hairline stays one device pixel wide at any scale.
                    double dx = 1, dy = 0;
                    cairo_device_to_user_distance(cr, &dx, &dy);
                    w = std::hypot(dx, dy);
                }
                if (!std::isfinite(w)) continue;
                cairo_set_line_width(cr, w);
                cairo_set_line_cap(cr, capOf(s.cap));
                cairo_set_line_join(cr, joinOf(s.join));
                cairo_set_miter_limit(cr, s.miterLimit);
                cairo_stroke(cr);
            }
        }
        cairo_restore(cr);
    }

    // The corners of a path that is one upright rectangle (x0, y0, x1, y1); false otherwise.
    static bool uprightRectangle(const GraphicsPath& p, double box[4]) {
        std::array<Point, 5> pts;
        std::size_t n = 0;
        for (std::size_t i = 0; i < p.commands.size(); ++i) {
            const PathCommand& c = p.commands[i];
            if (c.op == PathCommand::Op::Close) {
                // Closed once or more at its end only.
                while (i < p.commands.size() && p.commands[i].op == PathCommand::Op::Close) ++i;
                if (i != p.commands.size()) return false;
                break;
            }
            if ((i == 0) != (c.op == PathCommand::Op::Move) || (i > 0 && c.op != PathCommand::Op::Line) || n == pts.size())
                return false;
            pts[n++] = c.p[0];
        }
        if (n == 5 && pts[4].x == pts[0].x && pts[4].y == pts[0].y) n = 4;
        if (n != 4) return false;
        box[0] = std::min({pts[0].x, pts[1].x, pts[2].x, pts[3].x});
        box[1] = std::min({pts[0].y, pts[1].y, pts[2].y, pts[3].y});
        box[2] = std::max({pts[0].x, pts[1].x, pts[2].x, pts[3].x});
        box[3] = std::max({pts[0].y, pts[1].y, pts[2].y, pts[3].y});
        // Every point a corner and every side along an axis: the rectangle itself, each corner once.
        int corners = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const Point& q = pts[i];
            const Point& next = pts[(i + 1) % n];
            if ((q.x != box[0] && q.x != box[2]) || (q.y != box[1] && q.y != box[3])) return false;
            if (q.x != next.x && q.y != next.y) return false;
            corners |= 1 << ((q.x == box[2] ? 1 : 0) + (q.y == box[3] ? 2 : 0));
        }
        return corners == 15 && box[2] > box[0] && box[3] > box[1];
    }

    // A plain translucent rectangle over the whole frame (a screen dimmed behind a dialog) is
    // one colour: stored straight where the frame is still clear, blended only over what this
    // frame painted before it. Pixels as the general fill makes them, at a fraction of its cost.
    bool fillBackdrop(Pass& pass, const Graphics& g, const Matrix& m, double a) {
        if (!pass.painted || g.paths().size() != 1 || m.b != 0 || m.c != 0) return false;
        const GraphicsPath& p = g.paths().front();
        double box[4];
        if (!p.fill || p.stroke || !uprightRectangle(p, box)) return false;
        const Rect r = m.apply(Rect{box[0], box[1], box[2] - box[0], box[3] - box[1]});
        if (!(r.x <= 0 && r.y <= 0 && r.right() >= pass.width && r.bottom() >= pass.height)) return false;
        cairo_t* cr = pass.cr;
        // Drawn straight on the frame, not into a group, and not clipped.
        if (cairo_get_group_target(cr) != surface) return false;
        cairo_rectangle_list_t* clip = cairo_copy_clip_rectangle_list(cr);
        const bool whole = clip->status == CAIRO_STATUS_SUCCESS && clip->num_rectangles == 1 &&
                           clip->rectangles[0].x <= 0 && clip->rectangles[0].y <= 0 &&
                           clip->rectangles[0].x + clip->rectangles[0].width >= pass.width &&
                           clip->rectangles[0].y + clip->rectangles[0].height >= pass.height;
        cairo_rectangle_list_destroy(clip);
        if (!whole) return false;
        // Nothing painted yet: every pixel is stored over, the last frame's included.
        clearPending = false;
        ++pass.stats->drawn;
        cairo_save(cr);
        cairo_identity_matrix(cr);
        setColor(cr, p.fill->color, a * clamp01(p.fill->alpha));
        // Outside what was painted so far the frame is clear, where over and source agree.
        const auto& bands = *pass.painted;
        bool painted = false;
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        for (std::size_t b = 0; b < bands.size(); ++b) {
            const int y = static_cast<int>(b) * kBandRows, h = std::min(kBandRows, pass.height - y);
            const auto [x0, x1] = bands[b];
            if (x1 <= x0) {
                cairo_rectangle(cr, 0, y, pass.width, h);
                continue;
            }
            painted = true;
            if (x0 > 0) cairo_rectangle(cr, 0, y, x0, h);
            if (x1 < pass.width) cairo_rectangle(cr, x1, y, pass.width - x1, h);
        }
        cairo_fill(cr);
        if (painted) {
            cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
            for (std::size_t b = 0; b < bands.size(); ++b) {
                const int y = static_cast<int>(b) * kBandRows, h = std::min(kBandRows, pass.height - y);
                const auto [x0, x1] = bands[b];
                if (x1 > x0) cairo_rectangle(cr, x0, y, x1 - x0, h);
            }
            cairo_fill(cr);
        }
        cairo_restore(cr);
        markPainted(pass, 0, 0, pass.width, pass.height);
        return true;
    }

    // The box a shape's fills and strokes stay within: its points (curves lie inside their
    // control points) widened by the widest stroke, joins and caps included.
    static bool markShape(const Pass& pass, const Graphics& g, const Matrix& m) {
        double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300, reach = 0;
        for (const GraphicsPath& p : g.paths()) {
            if (p.commands.empty() || (!p.fill && !p.stroke)) continue;
            for (const PathCommand& c : p.commands) {
                const int n = c.op == PathCommand::Op::Cubic ? 3 : c.op == PathCommand::Op::Quad ? 2
                              : c.op == PathCommand::Op::Close ? 0 : 1;
                for (int i = 0; i < n; ++i) {
                    x0 = std::min(x0, c.p[i].x);
                    y0 = std::min(y0, c.p[i].y);
                    x1 = std::max(x1, c.p[i].x);
                    y1 = std::max(y1, c.p[i].y);
                }
            }
            if (p.stroke && p.stroke->width > 0) {
                const double join = p.stroke->join == LineJoin::Miter ? std::max(1.5, p.stroke->miterLimit) : 1.5;
                reach = std::max(reach, p.stroke->width / 2 * join);
            }
        }
        if (x0 > x1) return false;
        // Hairlines are one device pixel, within the margin markPainted adds.
        return markPainted(pass, m, x0 - reach, y0 - reach, x1 + reach, y1 + reach);
    }

    const TextLayout& layoutFor(const TextField& field) {
        LayoutEntry& e = layouts[&field];
        if (!sameOwner(e.owner, static_cast<const DisplayObject*>(&field)) || e.revision != field.layoutRevision() ||
            !e.layout.valid()) {
            e.layout = TextEngine::shared().layout(field);
            e.owner = std::static_pointer_cast<const DisplayObject>(field.shared_from_this());
            e.revision = field.layoutRevision();
        }
        e.lastUsed = frameNo;
        return e.layout;
    }

    void drawText(Pass& pass, const TextField& field, const Matrix& m, double a) {
        if (field.text().empty() && !field.hasFocus()) return;
        // Drawn within its box only: off the frame it is not even laid out.
        if (!markPainted(pass, m, 0, 0, field.boxWidth(), field.boxHeight())) return;
        beforePainting(pass);
        // Fields not owned by a shared_ptr (rare: stack objects in tools) are laid out each time.
        const bool owned = !field.weak_from_this().expired();
        TextLayout unowned;
        if (!owned) unowned = TextEngine::shared().layout(field);
        const TextLayout& layout = owned ? layoutFor(field) : unowned;
        if (!layout.valid()) return;
        cairo_t* cr = pass.cr;
        ++pass.stats->drawn;
        cairo_save(cr);
        cairo_matrix_t cm = toCairo(m);
        cairo_set_matrix(cr, &cm);
        cairo_rectangle(cr, 0, 0, field.boxWidth(), field.boxHeight());
        cairo_clip(cr);
        setColor(cr, field.color(), a);
        const double top = TextField::kGutter - field.scrollOffset();
        TextEngine::shared().draw(cr, layout, TextField::kGutter, top);
        if (field.hasFocus()) {
            // The caret after the last character, where typing goes.
            const TextLayout::Caret& caret = layout.caret();
            cairo_rectangle(cr, TextField::kGutter + caret.x, top + caret.y, std::max(1.0, field.size() / 12.0), caret.height);
            cairo_fill(cr);
        }
        cairo_restore(cr);
    }

    void drawBitmap(Pass& pass, const Bitmap& bitmap, const Matrix& m, double a) {
        const auto& data = bitmap.bitmapData();
        if (!data || data->width() <= 0 || data->height() <= 0) return;
        cairo_t* cr = pass.cr;
        ++pass.stats->drawn;
        markPainted(pass, m, 0, 0, data->width(), data->height());
        beforePainting(pass);
        cairo_surface_t* src = sourceOf(*data);
        cairo_save(cr);
        cairo_matrix_t cm = toCairo(m);
        cairo_set_matrix(cr, &cm);
        cairo_set_source_surface(cr, src, 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr),
                                 bitmap.smoothing() && pass.smoothing ? CAIRO_FILTER_GOOD : CAIRO_FILTER_NEAREST);
        cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_NONE);
        cairo_rectangle(cr, 0, 0, data->width(), data->height());
        cairo_clip(cr);
        if (a >= 1)
            cairo_paint(cr);
        else
            cairo_paint_with_alpha(cr, a);
        cairo_restore(cr);
        cairo_surface_destroy(src);
    }

    // Box of the subtree in target pixels (whole pixels, clipped to the target); empty if none.
    static bool targetBox(const Pass& pass, const Rect& local, const Homography& h, int& x0, int& y0, int& x1,
                          int& y1) {
        if (local.isEmpty()) return false;
        const Rect r = h.apply(local);
        x0 = std::max(0, static_cast<int>(std::floor(r.x)) - 2);
        y0 = std::max(0, static_cast<int>(std::floor(r.y)) - 2);
        x1 = std::min(pass.width, static_cast<int>(std::ceil(r.right())) + 2);
        y1 = std::min(pass.height, static_cast<int>(std::ceil(r.bottom())) + 2);
        return x1 > x0 && y1 > y0;
    }

    void drawMasked(Pass& pass, const DisplayObject& obj, const SpaceTransform& t, double a) {
        // Clips and groups come next: what lies under them is cleared first.
        beforePainting(pass);
        const DisplayObject& mask = *obj.mask();
        const Homography maskPlane = pass.toTarget * mask.transformTo(pass.space);
        cairo_t* cr = pass.cr;

        // A single filled vector path is a plain clip region: no intermediate images.
        if (auto* shape = dynamic_cast<const Shape*>(&mask); shape && maskPlane.isAffine()) {
            const auto& paths = shape->graphics().paths();
            int filled = 0;
            const GraphicsPath* only = nullptr;
            for (const auto& p : paths)
                if (p.fill && !p.commands.empty()) {
                    ++filled;
                    only = &p;
                }
            const bool simple = filled <= 1 &&
                                (!dynamic_cast<const DisplayContainer*>(&mask) ||
                                 static_cast<const DisplayContainer&>(mask).numChildren() == 0);
            if (simple) {
                if (!only || !invertible(maskPlane.affine())) return;  // the mask shows nothing
                cairo_save(cr);
                cairo_matrix_t cm = toCairo(maskPlane.affine());
                cairo_set_matrix(cr, &cm);
                appendPath(cr, *only);
                cairo_set_fill_rule(cr, ruleOf(only->fill->rule));
                cairo_identity_matrix(cr);
                cairo_clip(cr);
                drawPlaced(pass, obj, t, a, false);
                cairo_restore(cr);
                return;
            }
        }

        // Otherwise the mask's coverage (alpha of bitmaps, area of shapes and text) masks a
        // group of the object, both limited to the object's box.
        int x0, y0, x1, y1;
        const Homography place = pass.toTarget * obj.transformTo(pass.space);
        if (!targetBox(pass, obj.getBounds(&obj), place, x0, y0, x1, y1)) return;
        if (auto* maskBitmap = dynamic_cast<const Bitmap*>(&mask);
            maskBitmap && maskPlane.isAffine() && invertible(maskPlane.affine())) {
            drawBitmapMasked(pass, obj, t, a, *maskBitmap, maskPlane.affine(), x0, y0, x1, y1);
            return;
        }
        markPainted(pass, x0, y0, x1, y1);
        cairo_save(cr);
        cairo_identity_matrix(cr);
        cairo_rectangle(cr, x0, y0, x1 - x0, y1 - y0);
        cairo_clip(cr);
        cairo_push_group(cr);
        drawPlaced(pass, obj, t, a, false);
        cairo_pattern_t* content = cairo_pop_group(cr);
        cairo_push_group_with_content(cr, CAIRO_CONTENT_ALPHA);
        drawObject(pass, mask, SpaceTransform().within(maskPlane), 1.0, true);
        cairo_pattern_t* coverage = cairo_pop_group(cr);
        cairo_set_source(cr, content);
        cairo_mask(cr, coverage);
        cairo_pattern_destroy(coverage);
        cairo_pattern_destroy(content);
        cairo_restore(cr);
    }

    // Narrows a target box to where a smoothed upright upscale of `src` by `m` is not clear
    // (each pixel reaches one pixel beyond itself); false when nothing is left.
    static bool trimToCoverage(const BitmapData& src, const Matrix& m, int& x0, int& y0, int& x1, int& y1) {
        int left = src.width(), right = -1, top = src.height(), bottom = -1;
        for (int y = 0; y < src.height(); ++y)
            for (int x = 0; x < src.width(); ++x)
                if (src.data()[static_cast<std::size_t>(y) * src.width() + x] >> 24) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        if (right < 0) return false;
        x0 = std::max(x0, static_cast<int>(std::floor(m.tx + m.a * (left - 0.5))));
        x1 = std::min(x1, static_cast<int>(std::ceil(m.tx + m.a * (right + 1.5))));
        y0 = std::max(y0, static_cast<int>(std::floor(m.ty + m.d * (top - 0.5))));
        y1 = std::min(y1, static_cast<int>(std::ceil(m.ty + m.d * (bottom + 1.5))));
        return x1 > x0 && y1 > y0;
    }

    // The alpha of `src`, placed by `m` (an upright scale and move into target pixels), sampled
    // bilinearly at the centres of the w x h target pixels from (x0, y0) into `dst`, with
    // nothing beyond the bitmap's edges: what a smoothed upscale draws. Runs between two
    // equal samples are filled at once, so the flat parts of a coarse mask cost little.
    void upscaleAlpha(const BitmapData& src, const Matrix& m, int x0, int y0, int w, int h, cairo_surface_t* dst) {
        cairo_surface_flush(dst);
        unsigned char* out = cairo_image_surface_get_data(dst);
        const int stride = cairo_image_surface_get_stride(dst);
        const int sw = src.width(), sh = src.height();
        const int pw = sw + 3;  // a zero column before and two after
        alphaCells.assign(static_cast<std::size_t>(pw) * (sh + 3), 0);
        for (int y = 0; y < sh; ++y)
            for (int x = 0; x < sw; ++x)
                alphaCells[static_cast<std::size_t>(y + 1) * pw + x + 1] =
                    static_cast<std::uint16_t>(src.data()[static_cast<std::size_t>(y) * sw + x] >> 24);
        // Per target column: the left sample (in padded cells) and the weight of the right one.
        auto sample = [](double u, int size, int& cell, int& weight) {
            const double f = std::floor(u);
            if (f < -1) {
                cell = 0;
                weight = 0;
            } else if (f >= size) {
                cell = size + 1;
                weight = 0;
            } else {
                cell = static_cast<int>(f) + 1;
                weight = static_cast<int>((u - f) * 256 + 0.5);
                if (weight >= 256) {
                    ++cell;
                    weight = 0;
                }
            }
        };
        columnCell.resize(static_cast<std::size_t>(w));
        columnWeight.resize(static_cast<std::size_t>(w));
        for (int X = 0; X < w; ++X)
            sample((x0 + X + 0.5 - m.tx) / m.a - 0.5, sw, columnCell[static_cast<std::size_t>(X)],
                   columnWeight[static_cast<std::size_t>(X)]);
        rowMix.resize(static_cast<std::size_t>(pw));
        int lastCell = -1, lastWeight = -1;
        for (int Y = 0; Y < h; ++Y) {
            unsigned char* row = out + static_cast<std::ptrdiff_t>(Y) * stride;
            int cell, weight;
            sample((y0 + Y + 0.5 - m.ty) / m.d - 0.5, sh, cell, weight);
            if (cell == lastCell && weight == lastWeight && Y > 0) {
                std::memcpy(row, row - stride, static_cast<std::size_t>(w));
                continue;
            }
            lastCell = cell;
            lastWeight = weight;
            const std::uint16_t* top = &alphaCells[static_cast<std::size_t>(cell) * pw];
            const std::uint16_t* bottom = top + pw;
            for (int i = 0; i < pw; ++i)
                rowMix[static_cast<std::size_t>(i)] = top[i] * (256 - weight) + bottom[i] * weight;
            int X = 0;
            while (X < w) {
                const int c = columnCell[static_cast<std::size_t>(X)];
                int end = X + 1;
                while (end < w && columnCell[static_cast<std::size_t>(end)] == c) ++end;
                const int a = rowMix[static_cast<std::size_t>(c)];
                const int b = rowMix[static_cast<std::size_t>(c) + 1];
                if (a == b) {
                    std::memset(row + X, (a + 128) >> 8, static_cast<std::size_t>(end - X));
                } else {
                    for (int k = X; k < end; ++k) {
                        const int t = columnWeight[static_cast<std::size_t>(k)];
                        row[k] = static_cast<unsigned char>((a * (256 - t) + b * t + (1 << 15)) >> 16);
                    }
                }
                X = end;
            }
        }
        cairo_surface_mark_dirty(dst);
    }

    // A bitmap's alpha masking an object (a painted reveal over a picture, redrawn every frame
    // while it is painted): the mask is scaled straight into a reused image and masks the
    // object in one composite, a bitmap object directly from its pixels. No per-frame groups,
    // and each step stays on pixman's fast paths.
    void drawBitmapMasked(Pass& pass, const DisplayObject& obj, const SpaceTransform& t, double a, const Bitmap& mask,
                          const Matrix& maskMatrix, int x0, int y0, int x1, int y1) {
        const auto& data = mask.bitmapData();
        if (!data || data->width() <= 0 || data->height() <= 0) return;  // the mask shows nothing
        int mx0, my0, mx1, my1;
        if (!targetBox(pass, Rect{0, 0, double(data->width()), double(data->height())},
                       Homography::fromAffine(maskMatrix), mx0, my0, mx1, my1))
            return;
        x0 = std::max(x0, mx0);
        y0 = std::max(y0, my0);
        x1 = std::min(x1, mx1);
        y1 = std::min(y1, my1);
        if (x1 <= x0 || y1 <= y0) return;
        // Scaled up without turns, the smoothed coverage is made here as plain alpha, which
        // pixman then masks with on its fastest path, and only where the mask is not clear.
        const bool upright = std::abs(maskMatrix.b) < 1e-12 && std::abs(maskMatrix.c) < 1e-12 && maskMatrix.a > 0 &&
                             maskMatrix.d > 0 && mask.smoothing() && pass.smoothing;
        if (upright && !trimToCoverage(*data, maskMatrix, x0, y0, x1, y1)) return;
        cairo_t* cr = pass.cr;

        const auto* bitmap = dynamic_cast<const Bitmap*>(&obj);
        const Homography h = t.plane();
        const bool direct = bitmap && a >= 1 && bitmap->bitmapData() && bitmap->bitmapData()->width() > 0 &&
                            bitmap->bitmapData()->height() > 0 && std::abs(h.m[6]) < 1e-12 &&
                            std::abs(h.m[7]) < 1e-12 && h.m[8] > 1e-9 && invertible(h.affine());
        // The content first: drawing it may use the scratch image itself.
        cairo_pattern_t* content = nullptr;
        if (!direct) {
            cairo_save(cr);
            cairo_identity_matrix(cr);
            cairo_rectangle(cr, x0, y0, x1 - x0, y1 - y0);
            cairo_clip(cr);
            cairo_push_group(cr);
            drawPlaced(pass, obj, t, a, false);
            content = cairo_pop_group(cr);
            cairo_restore(cr);
        }

        const int w = x1 - x0, hh = y1 - y0;
        cairo_surface_t* cover = upright ? alphaScratch.atLeast(w, hh) : scratch.atLeast(w, hh);
        if (cairo_surface_status(cover) != CAIRO_STATUS_SUCCESS) {
            if (content) cairo_pattern_destroy(content);
            return;
        }
        if (upright) {
            upscaleAlpha(*data, maskMatrix, x0, y0, w, hh, cover);
        } else {
            cairo_t* mc = cairo_create(cover);
            cairo_rectangle(mc, 0, 0, w, hh);
            cairo_clip(mc);
            cairo_set_operator(mc, CAIRO_OPERATOR_SOURCE);
            const cairo_matrix_t mm = toCairo(Matrix::translation(-x0, -y0) * maskMatrix);
            cairo_set_matrix(mc, &mm);
            cairo_surface_t* maskSrc = surfaceOf(*data);
            cairo_set_source_surface(mc, maskSrc, 0, 0);
            cairo_pattern_set_filter(cairo_get_source(mc),
                                     mask.smoothing() && pass.smoothing ? CAIRO_FILTER_GOOD : CAIRO_FILTER_NEAREST);
            cairo_pattern_set_extend(cairo_get_source(mc), CAIRO_EXTEND_NONE);
            cairo_paint(mc);
            cairo_destroy(mc);
            cairo_surface_destroy(maskSrc);
            cairo_surface_flush(cover);
        }

        markPainted(pass, x0, y0, x1, y1);
        cairo_save(cr);
        cairo_identity_matrix(cr);
        cairo_rectangle(cr, x0, y0, w, hh);
        cairo_clip(cr);
        cairo_surface_t* pixels = nullptr;
        if (direct) {
            ++pass.stats->drawn;
            pixels = sourceOf(*bitmap->bitmapData());
            const cairo_matrix_t bm = toCairo(h.affine());
            cairo_set_matrix(cr, &bm);
            cairo_set_source_surface(cr, pixels, 0, 0);
            cairo_pattern_set_filter(cairo_get_source(cr), bitmap->smoothing() && pass.smoothing ? CAIRO_FILTER_GOOD
                                                                                              : CAIRO_FILTER_NEAREST);
            cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_NONE);
            cairo_identity_matrix(cr);
        } else {
            cairo_set_source(cr, content);
        }
        cairo_mask_surface(cr, cover, x0, y0);
        cairo_restore(cr);
        if (pixels) cairo_surface_destroy(pixels);
        if (content) cairo_pattern_destroy(content);
    }

    // Draws the subtree's body into a new image through `local` (object plane to image
    // pixels). Returns null when the drawing used a mask (it may depend on things outside).
    cairo_surface_t* drawOffscreen(const Pass& outer, const DisplayObject& obj, const Homography& local, int w,
                                   int h, bool& sawMask, bool cached = false) {
        cairo_surface_t* img = cached ? newImage(w, h) : cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
        if (cairo_surface_status(img) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(img);
            return nullptr;
        }
        Pass p;
        p.cr = cairo_create(img);
        cairo_set_tolerance(p.cr, kTolerance);
        p.space = &obj;
        p.toTarget = local;
        p.width = w;
        p.height = h;
        p.allowCacheBuilds = false;
        p.smoothing = outer.smoothing;
        p.stats = outer.stats;
        drawBody(p, obj, SpaceTransform().within(local), local.affine(), 1.0);
        cairo_destroy(p.cr);
        sawMask = p.sawMask;
        cairo_surface_flush(img);
        return img;
    }

    // The images of a subtree's descendants are not drawn while its own image stands.
    void dropCachedBelow(const DisplayObject& obj) {
        auto* c = dynamic_cast<const DisplayContainer*>(&obj);
        if (!c) return;
        for (const auto& child : c->children()) {
            if (!child) continue;
            if (auto it = cache.find(child.get()); it != cache.end()) {
                it->second.drop();
                cache.erase(it);
            }
            dropCachedBelow(*child);
        }
    }

    // Counts an image of `pixels` against this frame's building; false when it waits for a
    // later frame. Small images are cheap: only large ones wait.
    bool mayBuild(double pixels) {
        if (builtPixels > 0 && pixels > kSmallImagePixels && builtPixels + pixels > kBuildPixelsPerFrame) {
            buildDeferred = true;
            return false;
        }
        builtPixels += pixels;
        return true;
    }

    // Draws a subtree's image at the place and phase set in its entry; false when it cannot be
    // cached (then it is drawn live).
    bool makeImage(Pass& pass, const DisplayObject& obj, CacheEntry& e, std::uint64_t rev) {
        e.unmade = false;
        bool sawMask = false;
        const Matrix local = Matrix::translation(-e.offsetX, -e.offsetY) * Matrix{e.a, e.b, e.c, e.d, e.fracX, e.fracY};
        cairo_surface_t* img =
            drawOffscreen(pass, obj, Homography::fromAffine(local), e.imageW, e.imageH, sawMask, true);
        if (!img) return false;
        if (sawMask) {
            // Its picture may depend on a mask elsewhere: always draw it live.
            cairo_surface_destroy(img);
            e.uncacheableRevision = rev;
            return false;
        }
        e.surface = img;
        e.bytes = static_cast<std::size_t>(cairo_image_surface_get_stride(img)) * e.imageH;
        return true;
    }

    bool drawCached(Pass& pass, const DisplayObject& obj, const Matrix& m, double a) {
        CacheEntry& e = cache[&obj];
        const std::uint64_t rev = obj.contentRevision();
        if (!sameOwner(e.owner, &obj)) {
            e.drop();
            e = CacheEntry{};
            e.owner = obj.weak_from_this();
            if (e.owner.expired()) return false;  // not shared-owned: cannot tell it from a newcomer
        }
        e.lastUsed = frameNo;
        if (e.revision != rev) {
            e.drop();
            e.revision = rev;
            e.seen = 1;
            return false;
        }
        if (e.uncacheableRevision == rev) return false;
        ++e.seen;
        const bool sameLinear = (e.surface || e.unmade) && std::abs(e.a - m.a) < 1e-9 && std::abs(e.b - m.b) < 1e-9 &&
                                std::abs(e.c - m.c) < 1e-9 && std::abs(e.d - m.d) < 1e-9;
        const std::array<double, 4> linear{m.a, m.b, m.c, m.d};
        const bool steady = linear == e.lastLinear;
        e.lastLinear = linear;
        if (!sameLinear) {
            // A subtree that turns or scales every frame is cheaper drawn live than re-cached.
            if (!pass.allowCacheBuilds || e.seen < 2 || !steady) return false;
            e.drop();
            const Rect lb = obj.getBounds(&obj);
            if (lb.isEmpty()) {
                e.uncacheableRevision = rev;
                return false;
            }
            const double fx = m.tx - std::floor(m.tx), fy = m.ty - std::floor(m.ty);
            // Image pixels: the object's origin sits at (fx, fy) past the image's whole-pixel origin.
            const Matrix phase{m.a, m.b, m.c, m.d, fx, fy};
            const Rect db = phase.apply(lb).inflated(2, 2);
            const int ix0 = static_cast<int>(std::floor(db.x)), iy0 = static_cast<int>(std::floor(db.y));
            const int w = static_cast<int>(std::ceil(db.right())) - ix0;
            const int h = static_cast<int>(std::ceil(db.bottom())) - iy0;
            if (w <= 0 || h <= 0 || w > kMaxImageSide || h > kMaxImageSide ||
                double(w) * h > 2.0 * pass.width * pass.height + 65536.0) {
                e.uncacheableRevision = rev;
                return false;
            }
            if (!mayBuild(double(w) * h)) return false;
            e.a = m.a;
            e.b = m.b;
            e.c = m.c;
            e.d = m.d;
            e.fracX = fx;
            e.fracY = fy;
            e.offsetX = ix0;
            e.offsetY = iy0;
            e.imageW = w;
            e.imageH = h;
            const double left = std::round(m.tx - fx) + ix0, top = std::round(m.ty - fy) + iy0;
            if (left >= pass.width || top >= pass.height || left + w <= 0 || top + h <= 0) {
                // Nothing of it shows (parked, or waiting to slide in): no pixels kept yet.
                dropCachedBelow(obj);
                e.unmade = true;
                return true;
            }
            if (!makeImage(pass, obj, e, rev)) return false;
            ++pass.stats->cacheBuilds;
            dropCachedBelow(obj);
        } else if (e.unmade) {
            const double left = std::round(m.tx - e.fracX) + e.offsetX, top = std::round(m.ty - e.fracY) + e.offsetY;
            if (left >= pass.width || top >= pass.height || left + e.imageW <= 0 || top + e.imageH <= 0) return true;
            // Made now at the phase it was due with, so it shows as if made back then; two
            // large ones sliding in together are made on two frames.
            if (!pass.allowCacheBuilds || !mayBuild(double(e.imageW) * e.imageH) || !makeImage(pass, obj, e, rev))
                return false;
            ++pass.stats->cacheBuilds;
        } else {
            ++pass.stats->cacheHits;
        }
        beforePainting(pass);
        // Whole-pixel placement keeps the blit on pixman's fast path.
        const double ox = std::round(m.tx - e.fracX) + e.offsetX;
        const double oy = std::round(m.ty - e.fracY) + e.offsetY;
        cairo_t* cr = pass.cr;
        markPainted(pass, ox, oy, ox + cairo_image_surface_get_width(e.surface),
                    oy + cairo_image_surface_get_height(e.surface));
        cairo_save(cr);
        cairo_identity_matrix(cr);
        cairo_set_source_surface(cr, e.surface, ox, oy);
        if (a >= 1)
            cairo_paint(cr);
        else
            cairo_paint_with_alpha(cr, a);
        cairo_restore(cr);
        return true;
    }

    void drawWarped(Pass& pass, const DisplayObject& obj, const SpaceTransform& t, const Homography& h, double a) {
        beforePainting(pass);
        const Rect lb = obj.getBounds(&obj);
        if (lb.isEmpty()) return;
        const std::array<Point, 4> corners{Point{lb.x, lb.y}, Point{lb.right(), lb.y}, Point{lb.right(), lb.bottom()},
                                           Point{lb.x, lb.bottom()}};
        std::array<Point, 4> q;
        for (int i = 0; i < 4; ++i) {
            if (h.w(corners[i]) <= 1e-6) return;  // reaches behind the eye
            q[i] = h.apply(corners[i]);
        }
        // Image resolution: as fine as the largest on-screen stretch, in quarter-octave steps so
        // a turning object keeps its image.
        double s = 0;
        s = std::max(s, (q[1] - q[0]).length() / lb.width);
        s = std::max(s, (q[2] - q[3]).length() / lb.width);
        s = std::max(s, (q[3] - q[0]).length() / lb.height);
        s = std::max(s, (q[2] - q[1]).length() / lb.height);
        if (!(s > 0) || !std::isfinite(s)) return;
        s = std::pow(2.0, std::ceil(std::log2(s) * 4.0) / 4.0);
        s = std::min(s, kMaxImageSide / std::max(lb.width, lb.height));
        s = std::min(s, 16.0);

        WarpEntry& e = warps[&obj];
        const bool reuse = caching && sameOwner(e.owner, &obj) && e.surface && e.revision == obj.contentRevision() &&
                           e.scale == s;
        if (!reuse) {
            e.drop();
            e.owner = obj.weak_from_this();
            e.revision = obj.contentRevision();
            e.scale = s;
            // One transparent pixel around the picture lets the filter soften its edges.
            const int w = static_cast<int>(std::ceil(lb.width * s)) + 2;
            const int hh = static_cast<int>(std::ceil(lb.height * s)) + 2;
            const Matrix local = Matrix::translation(1, 1) * Matrix::scaling(s, s) * Matrix::translation(-lb.x, -lb.y);
            bool sawMask = false;
            e.surface = drawOffscreen(pass, obj, Homography::fromAffine(local), w, hh, sawMask);
            if (!e.surface) return;
            if (sawMask || e.owner.expired()) e.revision = ~0ull;  // never reused
            e.local = Rect{lb.x - 1 / s, lb.y - 1 / s, w / s, hh / s};
        }
        e.lastUsed = frameNo;
        ++pass.stats->warps;
        const Rect& r = e.local;
        const std::array<Point, 4> lc{Point{r.x, r.y}, Point{r.right(), r.y}, Point{r.right(), r.bottom()},
                                      Point{r.x, r.bottom()}};
        std::array<ProjectiveWarp::Corner, 4> quad;
        for (int i = 0; i < 4; ++i) {
            if (h.w(lc[i]) <= 1e-6) return;
            const Point p = h.apply(lc[i]);
            quad[i] = {p.x, p.y};
        }
        double cx0, cy0, cx1, cy1;
        cairo_clip_extents(pass.cr, &cx0, &cy0, &cx1, &cy1);
        const int lx = std::max(0, static_cast<int>(std::floor(cx0)));
        const int ly = std::max(0, static_cast<int>(std::floor(cy0)));
        const int lw = std::min(pass.width, static_cast<int>(std::ceil(cx1))) - lx;
        const int lh = std::min(pass.height, static_cast<int>(std::ceil(cy1))) - ly;
        if (lw <= 0 || lh <= 0) return;
        ProjectiveWarp::Result out = ProjectiveWarp::warp(e.surface, quad, lx, ly, lw, lh);
        if (!out.surface) return;
        cairo_t* cr = pass.cr;
        markPainted(pass, out.x, out.y, out.x + cairo_image_surface_get_width(out.surface),
                    out.y + cairo_image_surface_get_height(out.surface));
        cairo_save(cr);
        cairo_identity_matrix(cr);
        // Only the quad itself: pixels of its box beyond the quad may map past the horizon.
        cairo_move_to(cr, quad[0].x, quad[0].y);
        for (int i = 1; i < 4; ++i) cairo_line_to(cr, quad[i].x, quad[i].y);
        cairo_close_path(cr);
        cairo_clip(cr);
        cairo_set_source_surface(cr, out.surface, out.x, out.y);
        if (a >= 1)
            cairo_paint(cr);
        else
            cairo_paint_with_alpha(cr, a);
        cairo_restore(cr);
        cairo_surface_destroy(out.surface);
        (void)t;
    }
};

CairoRenderer::CairoRenderer(int width, int height, double deviceScale)
    : impl_(std::make_unique<Impl>()), width_(std::max(1, width)), height_(std::max(1, height)),
      scale_(deviceScale > 0 ? deviceScale : 1.0) {
    impl_->surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width_, height_);
}

CairoRenderer::~CairoRenderer() = default;

void CairoRenderer::setSize(int width, int height) {
    width = std::max(1, width);
    height = std::max(1, height);
    if (width == width_ && height == height_) return;
    width_ = width;
    height_ = height;
    cairo_surface_destroy(impl_->surface);
    impl_->surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width_, height_);
    impl_->clearOutsidePainted = false;
    impl_->valid = false;
}

void CairoRenderer::setDeviceScale(double scale) {
    if (!(scale > 0) || scale == scale_) return;
    scale_ = scale;
    impl_->dropCaches();
    impl_->valid = false;
}

void CairoRenderer::setBackground(std::uint32_t argb) {
    impl_->background = argb;
    impl_->valid = false;
}

void CairoRenderer::setCaching(bool on) {
    impl_->caching = on;
    if (!on) impl_->dropCaches();
    impl_->valid = false;
}

void CairoRenderer::invalidate() {
    impl_->dropCaches();
    impl_->valid = false;
}

bool CairoRenderer::render(const DisplayObject& root) {
    Impl& im = *impl_;
    const std::size_t cachedBytes = stats_.cachedBytes;
    stats_ = Stats{};
    stats_.cachedBytes = cachedBytes;
    if (im.valid && im.lastRoot == &root && sameOwner(im.lastRootOwner, &root) && im.lastRevision == root.revision()) {
        stats_.skipped = true;
        im.prepareText();
        return false;
    }
    ++im.frameNo;
    im.builtPixels = 0;
    im.masks.clear();
    Impl::collectMasks(root, im.masks);

    cairo_t* cr = cairo_create(im.surface);
    cairo_set_tolerance(cr, kTolerance);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    const std::uint32_t bg = im.background;
    cairo_set_source_rgba(cr, ((bg >> 16) & 0xFF) / 255.0, ((bg >> 8) & 0xFF) / 255.0, (bg & 0xFF) / 255.0,
                          ((bg >> 24) & 0xFF) / 255.0);
    const std::size_t bandCount = static_cast<std::size_t>((height_ + kBandRows - 1) / kBandRows);
    im.frameCr = cr;
    if ((bg >> 24) == 0 && im.clearOutsidePainted && im.painted.size() == bandCount) {
        // A clear background: only what the last frame painted needs clearing, once this
        // frame first paints.
        im.toClear = im.painted;
        im.clearPending = std::any_of(im.toClear.begin(), im.toClear.end(),
                                      [](const std::pair<int, int>& b) { return b.second > b.first; });
    } else {
        cairo_paint(cr);
    }
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);

    Impl::Pass pass;
    pass.cr = cr;
    pass.space = root.parent();
    pass.toTarget = Homography::fromAffine(Matrix::scaling(scale_, scale_));
    pass.width = width_;
    pass.height = height_;
    pass.stats = &stats_;
    im.painted.assign(static_cast<std::size_t>((height_ + kBandRows - 1) / kBandRows), {0, 0});
    pass.painted = &im.painted;
    if ((bg >> 24) != 0) Impl::markPainted(pass, 0, 0, width_, height_);
    const SpaceTransform base = SpaceTransform().within(pass.toTarget).child(root, nullptr);
    im.drawObject(pass, root, base, 1.0, false, true);
    im.clearNow();
    im.frameCr = nullptr;
    if (cairo_status(cr) != CAIRO_STATUS_SUCCESS && !im.reportedError) {
        // A Cairo context stops drawing at its first error; say so once rather than every frame.
        logLine(std::string("renderer: drawing stopped: ") + cairo_status_to_string(cairo_status(cr)));
        im.reportedError = true;
    }
    cairo_destroy(cr);
    cairo_surface_flush(im.surface);
    im.clearOutsidePainted = true;

    im.evict(stats_);
    im.stillFrames = 0;
    im.valid = true;
    im.lastRoot = &root;
    im.lastRootOwner = root.weak_from_this();
    im.lastRevision = root.revision();
    return true;
}

VectorFrame CairoRenderer::frame() const {
    VectorFrame f;
    f.pixels = pixels();
    f.width = width_;
    f.height = height_;
    f.stride_bytes = strideBytes();
    f.changed = !stats_.skipped;
    if (impl_->valid && !impl_->painted.empty()) {
        f.bands = impl_->painted.data();
        f.band_count = static_cast<int>(impl_->painted.size());
        f.band_rows = kBandRows;
    }
    return f;
}

const std::uint32_t* CairoRenderer::pixels() const {
    return reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(impl_->surface));
}

int CairoRenderer::strideBytes() const { return cairo_image_surface_get_stride(impl_->surface); }

std::uint32_t CairoRenderer::pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
    const std::uint32_t p = pixels()[y * (strideBytes() / 4) + x];
    const std::uint32_t alpha = p >> 24;
    if (alpha == 0) return 0;
    auto un = [alpha](std::uint32_t c) { return std::min<std::uint32_t>(255, (c * 255 + alpha / 2) / alpha); };
    return (alpha << 24) | (un((p >> 16) & 0xFF) << 16) | (un((p >> 8) & 0xFF) << 8) | un(p & 0xFF);
}

std::string CairoRenderer::savePng(const std::string& path) const {
    const cairo_status_t st = cairo_surface_write_to_png(impl_->surface, path.c_str());
    if (st != CAIRO_STATUS_SUCCESS) return std::string("cannot write ") + path + ": " + cairo_status_to_string(st);
    return {};
}

void CairoRenderer::drawToBitmap(BitmapData& target, const DisplayObject& source, const Matrix& matrix,
                                 bool smoothing) {
    if (target.width() <= 0 || target.height() <= 0) return;
    cairo_surface_t* img = surfaceOf(target);
    Impl im;
    im.caching = false;
    Impl::collectMasks(source, im.masks);
    Stats stats;
    Impl::Pass pass;
    pass.cr = cairo_create(img);
    cairo_set_tolerance(pass.cr, kTolerance);
    pass.space = &source;
    pass.toTarget = Homography::fromAffine(matrix);
    pass.width = target.width();
    pass.height = target.height();
    pass.smoothing = smoothing;
    pass.stats = &stats;
    if (invertible(matrix)) im.drawBody(pass, source, SpaceTransform().within(pass.toTarget), matrix, 1.0);
    cairo_destroy(pass.cr);
    cairo_surface_flush(img);
    cairo_surface_destroy(img);
    target.changed();
}

void CairoRenderer::installAsBitmapDrawer() {
    BitmapData::setDrawer([](BitmapData& target, const DisplayObject& source, const Matrix& matrix,
                             bool smoothing) { drawToBitmap(target, source, matrix, smoothing); });
}

} // namespace nubo
