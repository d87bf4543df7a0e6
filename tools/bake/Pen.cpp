/*
 * Builds and paints vector shapes on a Cairo context that the caller owns. roundRect, ellipse and
 * star add a closed path and paint nothing; fill, stroke or fillOutline then paints it and leaves
 * no path behind. shadow and limb do both steps in one call. Colour, line width and caps stay set
 * on the context afterwards, so later drawing inherits them.
 */
#include "Pen.h"

#include <algorithm>
#include <cmath>

namespace bake {

void Pen::color(cairo_t* cr, std::uint32_t rgb, double alpha)
{
    cairo_set_source_rgba(cr, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0, alpha);
}

std::uint32_t Pen::shade(std::uint32_t rgb, double t)
{
    auto mix = [t](std::uint32_t c) {
        double v = double(c);
        // With t at 0.5 a channel of 100 becomes 177.5, rounded to 178; at -0.5 it becomes 50.
        v = t >= 0 ? v + (255.0 - v) * t : v * (1.0 + t);
        return static_cast<std::uint32_t>(std::clamp(std::lround(v), 0L, 255L));
    };
    return (mix((rgb >> 16) & 0xFF) << 16) | (mix((rgb >> 8) & 0xFF) << 8) | mix(rgb & 0xFF);
}

void Pen::roundRect(cairo_t* cr, double x, double y, double w, double h, double r)
{
    // A radius above half the shorter side would make the corner arcs overlap: a 10 by 4 box asked
    // for 5 gets 2.
    r = std::min({r, w / 2, h / 2});
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

void Pen::ellipse(cairo_t* cr, double cx, double cy, double rx, double ry)
{
    // The scale is undone before the caller strokes, so the outline keeps an even width;
    // cairo_restore leaves the path in place.
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, rx, ry);
    cairo_new_sub_path(cr);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_close_path(cr);
    cairo_restore(cr);
}

void Pen::fillOutline(cairo_t* cr, std::uint32_t rgb, double line)
{
    color(cr, rgb);
    cairo_fill_preserve(cr);
    color(cr, kOutline);
    cairo_set_line_width(cr, line);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_stroke(cr);
}

void Pen::fill(cairo_t* cr, std::uint32_t rgb, double alpha)
{
    color(cr, rgb, alpha);
    cairo_fill(cr);
}

void Pen::stroke(cairo_t* cr, std::uint32_t rgb, double line, double alpha)
{
    color(cr, rgb, alpha);
    cairo_set_line_width(cr, line);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_stroke(cr);
}

void Pen::shadow(cairo_t* cr, double cx, double cy, double rx, double ry, double alpha)
{
    ellipse(cr, cx, cy, rx, ry);
    color(cr, kOutline, alpha);
    cairo_fill(cr);
}

void Pen::limb(cairo_t* cr, double x0, double y0, double x1, double y1, double width, std::uint32_t rgb, double line)
{
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_move_to(cr, x0, y0);
    cairo_line_to(cr, x1, y1);
    color(cr, kOutline);
    cairo_set_line_width(cr, width + 2 * line);
    cairo_stroke_preserve(cr);
    color(cr, rgb);
    cairo_set_line_width(cr, width);
    cairo_stroke(cr);
}

void Pen::star(cairo_t* cr, double cx, double cy, double r, int points, double inner)
{
    for (int i = 0; i < points * 2; ++i) {
        // Starts at the top, since y grows downward; five points give ten corners 36 degrees
        // apart.
        double a = -M_PI / 2 + i * M_PI / points;
        double rr = (i % 2) ? r * inner : r;
        if (i == 0) cairo_move_to(cr, cx + rr * std::cos(a), cy + rr * std::sin(a));
        else cairo_line_to(cr, cx + rr * std::cos(a), cy + rr * std::sin(a));
    }
    cairo_close_path(cr);
}

} // namespace bake
