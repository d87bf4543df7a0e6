#pragma once

#include <cairo.h>

#include <cstdint>

namespace bake {

// Drawing helpers in the house style: flat fills, rounded shapes, dark outlines.
class Pen {
public:
    static constexpr std::uint32_t kOutline = 0x2B2D42;
    static constexpr std::uint32_t kSky = 0x7FD3F7;
    static constexpr std::uint32_t kGrass = 0x8CCB5E;
    static constexpr std::uint32_t kPath = 0xE9D8A6;
    static constexpr std::uint32_t kBlue = 0x1F6FEB;
    static constexpr std::uint32_t kOrange = 0xFF9F1C;
    static constexpr std::uint32_t kPink = 0xF25F8A;
    static constexpr std::uint32_t kGreen = 0x2EC4B6;
    static constexpr std::uint32_t kRed = 0xE63946;
    static constexpr std::uint32_t kPaper = 0xFFF8EC;
    static constexpr double kLine = 2.0;

    static void color(cairo_t* cr, std::uint32_t rgb, double alpha = 1.0);
    // rgb mixed toward white (t > 0) or black (t < 0).
    static std::uint32_t shade(std::uint32_t rgb, double t);

    static void roundRect(cairo_t* cr, double x, double y, double w, double h, double r);
    static void ellipse(cairo_t* cr, double cx, double cy, double rx, double ry);
    // Fills the current path and strokes it with the outline colour.
    static void fillOutline(cairo_t* cr, std::uint32_t rgb, double line = kLine);
    static void fill(cairo_t* cr, std::uint32_t rgb, double alpha = 1.0);
    static void stroke(cairo_t* cr, std::uint32_t rgb, double line, double alpha = 1.0);
    // A soft shadow: a translucent ellipse.
    static void shadow(cairo_t* cr, double cx, double cy, double rx, double ry, double alpha = 0.22);
    // A thick rounded line with an outline around it (limbs, posts).
    static void limb(cairo_t* cr, double x0, double y0, double x1, double y1, double width, std::uint32_t rgb,
                     double line = kLine);
    static void star(cairo_t* cr, double cx, double cy, double r, int points, double inner);
};

} // namespace bake
