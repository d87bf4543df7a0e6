/*
 * Solves the projective matrix that carries a picture's rectangle onto a quad, then has pixman
 * resample the picture through the inverse into a new ARGB surface. warp calls homography first,
 * clips the quad's bounding box to the limits, moves the matrix to the clipped origin, inverts it
 * and rescales it for fixed point. Geometry that cannot be mapped ends the call with an empty
 * result before a surface is created. Nothing is kept between calls.
 */
#include "nubo/platform/vector/ProjectiveWarp.h"

#include <algorithm>
#include <cairo.h>
#include <cmath>
#include <pixman.h>

namespace nubo {

bool ProjectiveWarp::homography(double width, double height, const std::array<Corner, 4>& q,
                                std::array<double, 9>& out) {
    if (width <= 0 || height <= 0)
        return false;
    // Unit square to quad, then the source rectangle onto the unit square.
    const double dx1 = q[1].x - q[2].x, dx2 = q[3].x - q[2].x, dx3 = q[0].x - q[1].x + q[2].x - q[3].x;
    const double dy1 = q[1].y - q[2].y, dy2 = q[3].y - q[2].y, dy3 = q[0].y - q[1].y + q[2].y - q[3].y;
    double g = 0, h = 0;
    // For a parallelogram both sums are zero and the map stays affine, with g and h at 0.
    // Otherwise Cramer's rule solves for the two perspective terms: a 100 by 50 source onto (0,0),
    // (100,0), (75,50), (25,50) gives det -2500, g 0 and h 1, so the bottom edge has weight 2.
    if (std::abs(dx3) > 1e-12 || std::abs(dy3) > 1e-12) {
        const double det = dx1 * dy2 - dx2 * dy1;
        if (std::abs(det) < 1e-12)
            return false;
        g = (dx3 * dy2 - dx2 * dy3) / det;
        h = (dx1 * dy3 - dx3 * dy1) / det;
    }
    const double a = q[1].x - q[0].x + g * q[1].x, b = q[3].x - q[0].x + h * q[3].x, c = q[0].x;
    const double d = q[1].y - q[0].y + g * q[1].y, e = q[3].y - q[0].y + h * q[3].y, f = q[0].y;
    out = {a / width, b / height, c, d / width, e / height, f, g / width, h / height, 1.0};
    // A determinant near zero means the affine part flattens the picture to a line or point.
    const double area = out[0] * out[4] - out[1] * out[3];
    return std::isfinite(area) && std::abs(area) > 1e-12;
}

ProjectiveWarp::Result ProjectiveWarp::warp(cairo_surface_t* source, const std::array<Corner, 4>& quad,
                                            int limitX, int limitY, int limitWidth, int limitHeight) {
    Result result;
    if (!source || cairo_surface_get_type(source) != CAIRO_SURFACE_TYPE_IMAGE)
        return result;
    const int sw = cairo_image_surface_get_width(source);
    const int sh = cairo_image_surface_get_height(source);
    std::array<double, 9> m{};
    if (!homography(sw, sh, quad, m))
        return result;

    double minX = quad[0].x, maxX = quad[0].x, minY = quad[0].y, maxY = quad[0].y;
    for (const Corner& c : quad) {
        if (!std::isfinite(c.x) || !std::isfinite(c.y))
            return result;
        minX = std::min(minX, c.x);
        maxX = std::max(maxX, c.x);
        minY = std::min(minY, c.y);
        maxY = std::max(maxY, c.y);
    }
    // Rounded outward so partly covered edge pixels are kept: 10.3 to 20.2 becomes 10 to 21, or 10
    // to 15 when the limits end at 15.
    const int x0 = std::max(limitX, static_cast<int>(std::floor(minX)));
    const int y0 = std::max(limitY, static_cast<int>(std::floor(minY)));
    const int x1 = std::min(limitX + limitWidth, static_cast<int>(std::ceil(maxX)));
    const int y1 = std::min(limitY + limitHeight, static_cast<int>(std::ceil(maxY)));
    if (x1 <= x0 || y1 <= y0)
        return result;

    // Pixman wants the inverse: destination pixel to source pixel.
    pixman_f_transform forward;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            forward.m[r][c] = m[r * 3 + c];
    pixman_f_transform shift;
    pixman_f_transform_init_translate(&shift, -x0, -y0);
    pixman_f_transform placed;
    // The product applies forward first and shift second, so the quad point (x0, y0) lands on the
    // target's pixel origin.
    pixman_f_transform_multiply(&placed, &shift, &forward);
    pixman_f_transform inverse;
    if (!pixman_f_transform_invert(&inverse, &placed))
        return result;
    // A homogeneous matrix may be scaled freely: make the weight about 4 over the target so the
    // small perspective terms keep their fixed-point precision while pixman's 16.16 products
    // (source coordinate times weight) stay in range.
    double largestWeight = 0;
    // The weight is linear in x and y, so its largest magnitude over the target lies at one of the
    // four corners.
    for (int cy : {0, y1 - y0})
        for (int cx : {0, x1 - x0})
            largestWeight = std::max(largestWeight, std::abs(inverse.m[2][0] * cx + inverse.m[2][1] * cy + inverse.m[2][2]));
    if (!(largestWeight > 0) || !std::isfinite(largestWeight))
        return result;
    const double spread = 4.0 / largestWeight;
    for (auto& row : inverse.m)
        for (double& v : row)
            v *= spread;
    pixman_transform fixed;
    // The conversion fails when an entry does not fit 16.16 fixed point.
    if (!pixman_transform_from_pixman_f_transform(&fixed, &inverse))
        return result;

    // Finishes pending Cairo drawing before pixman reads the pixels directly.
    cairo_surface_flush(source);
    pixman_image_t* src = pixman_image_create_bits(
        PIXMAN_a8r8g8b8, sw, sh, reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(source)),
        cairo_image_surface_get_stride(source));
    cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, x1 - x0, y1 - y0);
    if (!src || cairo_surface_status(target) != CAIRO_STATUS_SUCCESS) {
        if (src)
            pixman_image_unref(src);
        cairo_surface_destroy(target);
        return result;
    }
    cairo_surface_flush(target);
    pixman_image_t* dst = pixman_image_create_bits(
        PIXMAN_a8r8g8b8, x1 - x0, y1 - y0, reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(target)),
        cairo_image_surface_get_stride(target));
    if (dst) {
        pixman_image_set_transform(src, &fixed);
        pixman_image_set_filter(src, PIXMAN_FILTER_BILINEAR, nullptr, 0);
        // Samples beyond the source read as transparent, which leaves the target clear outside the
        // quad.
        pixman_image_set_repeat(src, PIXMAN_REPEAT_NONE);
        pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, x1 - x0, y1 - y0);
        pixman_image_unref(dst);
    }
    pixman_image_unref(src);
    // Cairo has to be told that its pixels were changed behind its back.
    cairo_surface_mark_dirty(target);
    result.surface = target;
    result.x = x0;
    result.y = y0;
    return result;
}

} // namespace nubo
