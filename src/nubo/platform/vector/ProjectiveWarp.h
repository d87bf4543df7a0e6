#pragma once

#include <array>

typedef struct _cairo_surface cairo_surface_t;

namespace nubo {

// Maps an image onto any four-cornered quad with a true projective transform (pixman),
// which is what a 3D turn of a flat picture needs; Cairo's own matrices are affine only.
class ProjectiveWarp {
public:
    struct Corner {
        double x = 0;
        double y = 0;
    };

    // The warped picture, placed at whole device pixels (x, y). `surface` is null when the
    // quad is empty, degenerate or lies outside the limits.
    struct Result {
        cairo_surface_t* surface = nullptr;
        int x = 0;
        int y = 0;
    };

    // `quad` lists where the source's corners land, in order top-left, top-right,
    // bottom-right, bottom-left. Only the part inside the limits rectangle is produced.
    // The caller owns the returned surface (cairo_surface_destroy).
    static Result warp(cairo_surface_t* source, const std::array<Corner, 4>& quad,
                       int limitX, int limitY, int limitWidth, int limitHeight);

    // The 3 x 3 matrix (row major) taking source pixel coordinates to quad coordinates.
    // Returns false when the quad is degenerate.
    static bool homography(double width, double height, const std::array<Corner, 4>& quad,
                           std::array<double, 9>& out);
};

} // namespace nubo
