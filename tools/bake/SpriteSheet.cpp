/*
 * Packs vector drawings into one atlas laid out in points and renders that layout at three scales,
 * so a single JSON table fits the three pictures. bake() runs the steps in a fixed order: trim()
 * tightens the boxes, pack() gives the regions their places and sets the sheet's size, then
 * table() and render() read both. A draw callback runs once per scale, and once more beforehand if
 * its region is trimmed, so it has to draw the same thing every time.
 */
#include "SpriteSheet.h"

#include "FileOutput.h"
#include "PngEncoder.h"

#define STB_RECT_PACK_IMPLEMENTATION
#include <stb/stb_rect_pack.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace bake {

namespace {

// Points between packed regions, so filtering at any scale never picks up a neighbour.
constexpr int kGap = 1;
constexpr int kMaxSide = 1024;

// Whole values become JSON integers: 12.0 is written as 12, while 0.5 stays 0.5. The bound keeps
// the cast well inside the range of long long.
nlohmann::ordered_json number(double v)
{
    if (v == std::floor(v) && std::fabs(v) < 1e9) return static_cast<long long>(v);
    return v;
}

} // namespace

SpriteSheet::SpriteSheet(std::string name) : name_(std::move(name)) {}

void SpriteSheet::add(std::string name, double left, double top, double right, double bottom, Draw draw, bool trimIt)
{
    // Written as negations so that NaN sides are rejected too, since comparing with NaN gives
    // false.
    if (!(right > left) || !(bottom > top)) throw std::runtime_error("empty region " + name);
    regions_.push_back(Region{std::move(name), left, top, right, bottom, std::move(draw), trimIt});
}

void SpriteSheet::trim()
{
    // Measured at 2 px per point; the box grows by a point so edge antialiasing survives at x4.
    constexpr int s = 2;
    for (auto& r : regions_) {
        if (!r.trim) continue;
        int w = static_cast<int>(std::ceil((r.right - r.left) * s));
        int h = static_cast<int>(std::ceil((r.bottom - r.top) * s));
        cairo_surface_t* surf = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
        cairo_t* cr = cairo_create(surf);
        cairo_scale(cr, s, s);
        // Brings the box's top left corner to pixel (0, 0), so the callback can draw around its
        // anchor.
        cairo_translate(cr, -r.left, -r.top);
        r.draw(cr);
        cairo_destroy(cr);
        cairo_surface_flush(surf);
        const unsigned char* data = cairo_image_surface_get_data(surf);
        int stride = cairo_image_surface_get_stride(surf);
        // Starts inside out: a drawing without ink leaves maxX at -1, which is tested below.
        int minX = w, minY = h, maxX = -1, maxY = -1;
        for (int y = 0; y < h; ++y) {
            const auto* row = reinterpret_cast<const std::uint32_t*>(data + y * stride);
            for (int x = 0; x < w; ++x) {
                // The top byte of an ARGB32 pixel is its alpha, so even the faintest antialiased
                // edge counts as ink.
                if ((row[x] >> 24) == 0) continue;
                minX = std::min(minX, x); maxX = std::max(maxX, x);
                minY = std::min(minY, y); maxY = std::max(maxY, y);
            }
        }
        // Freed before the checks, because they throw.
        cairo_surface_destroy(surf);
        if (maxX < 0) throw std::runtime_error("region draws nothing: " + r.name);
        // Ink on the box edge means the box cuts the drawing off.
        if (minX == 0 || minY == 0 || maxX == w - 1 || maxY == h - 1)
            throw std::runtime_error("region " + r.name + " is cut off by its box");
        // Keep whole points relative to the anchor so the picture lands on whole pixels.
        double l = std::floor(r.left + double(minX) / s) - 1;
        double t = std::floor(r.top + double(minY) / s) - 1;
        double rr = std::ceil(r.left + double(maxX + 1) / s) + 1;
        double b = std::ceil(r.top + double(maxY + 1) / s) + 1;
        // Each side takes the tighter of the given and the measured box, so trimming never
        // enlarges a region. With left = -20 and minX = 9 the ink starts at -15.5, floors to -16,
        // and the margin makes it -17.
        r.left = std::max(r.left, l);
        r.top = std::max(r.top, t);
        r.right = std::min(r.right, rr);
        r.bottom = std::min(r.bottom, b);
    }
}

void SpriteSheet::pack()
{
    std::vector<stbrp_rect> rects(regions_.size());
    long area = 0;
    int widest = 1, tallest = 1;
    for (size_t i = 0; i < regions_.size(); ++i) {
        const auto& r = regions_[i];
        // Carries the region's index, by which the chosen places are written back at the end.
        rects[i].id = static_cast<int>(i);
        // The gap is reserved on the right and at the bottom: a box 10.5 points wide asks for 11 +
        // 1.
        rects[i].w = static_cast<int>(std::ceil(r.right - r.left)) + kGap;
        rects[i].h = static_cast<int>(std::ceil(r.bottom - r.top)) + kGap;
        area += long(rects[i].w) * rects[i].h;
        widest = std::max(widest, rects[i].w - kGap);
        tallest = std::max(tallest, rects[i].h - kGap);
    }
    // The narrowest-area atlas that holds everything: widths in steps of 8 points, each packed
    // into the full height and cut to what it used. Power-of-two sides left up to half the
    // pixels empty, and every byte of them was decoded and kept.
    constexpr int kStep = 8;
    // Rounds up to a multiple of kStep: 17 becomes 24 and 16 stays 16.
    auto roundUp = [](int v) { return (v + kStep - 1) / kStep * kStep; };
    long best_area = -1;
    int best_w = 0, best_h = 0;
    std::vector<stbrp_rect> best;
    for (int w = roundUp(widest); w <= kMaxSide; w += kStep) {
        // Skips widths whose full height is too small for the total area, with a tenth of slack
        // because that area includes the gaps. An area of 400000 skips 344 and tries 352.
        if (long(w) * kMaxSide < area * 9 / 10) continue;
        // With as many nodes as the target is wide, stb packs without rounding widths up.
        std::vector<stbrp_node> nodes(static_cast<size_t>(w + kGap));
        stbrp_context ctx;
        // One gap larger both ways, since the gap behind the last region may hang over the sheet's
        // edge.
        stbrp_init_target(&ctx, w + kGap, kMaxSide + kGap, nodes.data(), static_cast<int>(nodes.size()));
        // stb writes the places into the rectangles, so every width starts from a fresh copy.
        auto trial = rects;
        if (!stbrp_pack_rects(&ctx, trial.data(), static_cast<int>(trial.size()))) continue;
        int used = tallest;
        for (const auto& t : trial) used = std::max(used, t.y + t.h - kGap);
        const int h = roundUp(used);
        const long a = long(w) * h;
        // The smaller area wins, and on a tie the squarer sheet: 256 x 256 beats 128 x 512.
        if (best_area < 0 || a < best_area || (a == best_area && std::abs(w - h) < std::abs(best_w - best_h))) {
            best_area = a;
            best_w = w;
            best_h = h;
            best = std::move(trial);
        }
    }
    if (best_area > 0) {
        for (const auto& t : best) {
            regions_[static_cast<size_t>(t.id)].x = t.x;
            regions_[static_cast<size_t>(t.id)].y = t.y;
        }
        width_ = best_w;
        height_ = best_h;
        return;
    }
    // Also reached when a region is wider than kMaxSide, as the loop then has no width to try.
    throw std::runtime_error("sheet " + name_ + " does not fit in " + std::to_string(kMaxSide) + " points");
}

std::vector<std::uint8_t> SpriteSheet::render(int scale) const
{
    cairo_surface_t* surf = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width_ * scale, height_ * scale);
    cairo_t* cr = cairo_create(surf);
    cairo_set_tolerance(cr, 0.25);
    for (const auto& r : regions_) {
        cairo_save(cr);
        cairo_translate(cr, r.x * scale, r.y * scale);
        // Clips in pixels to the same rounded-up size that pack() reserved, so a drawing that runs
        // past its box cannot spill onto a neighbour.
        cairo_rectangle(cr, 0, 0, std::ceil(r.right - r.left) * scale, std::ceil(r.bottom - r.top) * scale);
        cairo_clip(cr);
        cairo_scale(cr, scale, scale);
        cairo_translate(cr, -r.left, -r.top);
        cairo_new_path(cr);
        r.draw(cr);
        cairo_restore(cr);
    }
    cairo_destroy(cr);
    cairo_surface_flush(surf);
    std::vector<std::uint8_t> png = PngEncoder::encode(cairo_image_surface_get_data(surf), cairo_image_surface_get_width(surf),
                                                       cairo_image_surface_get_height(surf),
                                                       cairo_image_surface_get_stride(surf));
    if (png.empty()) {
        cairo_surface_destroy(surf);
        throw std::runtime_error("sheet " + name_ + ": the picture could not be encoded");
    }
    cairo_surface_destroy(surf);
    return png;
}

std::string SpriteSheet::table() const
{
    // One region per line, members in the order the format lists them.
    std::string out = "[\n";
    for (size_t i = 0; i < regions_.size(); ++i) {
        const auto& r = regions_[i];
        // Rounded as in pack(), so uv spans the reserved place. As fractions of the sheet they
        // hold at every scale: x 100 and width 28 on a sheet 512 wide give 0.1953125 to 0.25.
        double w = std::ceil(r.right - r.left), h = std::ceil(r.bottom - r.top);
        nlohmann::ordered_json region = {
            {"name", r.name},
            {"xy", {number(r.left), number(r.top), number(r.right), number(r.bottom)}},
            {"uv", {number(double(r.x) / width_), number(double(r.y) / height_),
                    number(double(r.x + w) / width_), number(double(r.y + h) / height_)}},
        };
        out += " " + region.dump() + (i + 1 < regions_.size() ? ",\n" : "\n");
    }
    return out + "]\n";
}

int SpriteSheet::bake(const std::filesystem::path& dir)
{
    trim();
    pack();
    int written = FileOutput::writeIfChanged(dir / (name_ + ".json"), table()) ? 1 : 0;
    for (int scale : {1, 2, 4})
        if (FileOutput::writeIfChanged(dir / (name_ + "x" + std::to_string(scale) + ".png"), render(scale)))
            ++written;
    return written;
}

} // namespace bake
