/*
 * Turns a block of 32-bit pixels into a PNG held in memory. One pass over the pixels decides
 * between three and four channels; a second converts row by row and hands the rows to libpng,
 * whose output reaches the result vector through the append callback. libpng reports errors by
 * jumping back to the setjmp point, so the order of set-up matters.
 */
#include "PngEncoder.h"

#include <png.h>

#include <cstring>

namespace {

void append(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

void flush(png_structp) {}

} // namespace

std::vector<std::uint8_t> PngEncoder::encode(const std::uint8_t* data, int width, int height, int stride_bytes) {
    std::vector<std::uint8_t> out;
    if (!data || width <= 0 || height <= 0) return out;
    auto word = [&](int x, int y) {
        std::uint32_t p;
        // The stride may exceed width * 4, so a row is found by stride; memcpy avoids any
        // alignment demand on the data.
        std::memcpy(&p, data + static_cast<std::ptrdiff_t>(y) * stride_bytes + static_cast<std::ptrdiff_t>(x) * 4, 4);
        return p;
    };
    const bool opaque = [&] {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if ((word(x, y) >> 24) != 255) return false;
        return true;
    }();

    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return out;
    }
    const int channels = opaque ? 3 : 4;
    // Built before setjmp, so that a jump back from libpng does not skip its construction or
    // destruction.
    std::vector<png_byte> row(static_cast<std::size_t>(width) * channels);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        // The vector may already hold part of a PNG, so an empty one is returned instead.
        return {};
    }
    png_set_write_fn(png, &out, append, flush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 opaque ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        png_byte* o = row.data();
        for (int x = 0; x < width; ++x) {
            const std::uint32_t p = word(x, y);
            const std::uint32_t a = p >> 24;
            std::uint32_t r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
            if (a == 0) {
                r = g = b = 0;
            } else if (a != 255) {
                // Adding a / 2 rounds to nearest: a stored 64 at alpha 128 gives (16320 + 64) /
                // 128 = 128.
                r = (r * 255 + a / 2) / a;
                g = (g * 255 + a / 2) / a;
                b = (b * 255 + a / 2) / a;
            }
            *o++ = static_cast<png_byte>(r);
            *o++ = static_cast<png_byte>(g);
            *o++ = static_cast<png_byte>(b);
            if (!opaque) *o++ = static_cast<png_byte>(a);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}
