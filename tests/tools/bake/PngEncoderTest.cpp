/*
 * Encodes small Cairo pictures with PngEncoder, reads them back through the game's PngDecoder and
 * expects the same pixels as from the PNG that Cairo writes for the same surface. Both encoders
 * work from one surface, so differing pixels point at the encoding or at how it is decoded. A
 * second test fixes the empty result for a null pointer or a zero width.
 */
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdint>
#include <vector>

#include "PngEncoder.h"
#include "nubo/platform/io/PngDecoder.h"

namespace {

// A sheet-like picture: flat colours, soft edges, clear corners (or all opaque).
cairo_surface_t* picture(bool opaque) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 37, 23);
    cairo_t* cr = cairo_create(s);
    if (opaque) {
        cairo_set_source_rgb(cr, 0.2, 0.5, 0.9);
        cairo_paint(cr);
    }
    cairo_set_source_rgba(cr, 0.9, 0.3, 0.1, 0.7);
    cairo_arc(cr, 15, 11, 9.3, 0, 6.3);
    cairo_fill(cr);
    // Alpha 0.02 is about 5 of 255. Colours are stored multiplied by alpha, so at this level
    // rounding while undoing that shows most clearly.
    cairo_set_source_rgba(cr, 0.1, 0.8, 0.4, 0.02);
    cairo_rectangle(cr, 20, 2, 14, 19);
    cairo_fill(cr);
    cairo_destroy(cr);
    // Cairo needs a flush before the pixel memory is read directly, as the test does.
    cairo_surface_flush(s);
    return s;
}

std::vector<std::uint8_t> cairoPng(cairo_surface_t* s) {
    std::vector<std::uint8_t> out;
    cairo_surface_write_to_png_stream(
        s,
        [](void* closure, const unsigned char* data, unsigned int length) {
            auto* o = static_cast<std::vector<std::uint8_t>*>(closure);
            o->insert(o->end(), data, data + length);
            return CAIRO_STATUS_SUCCESS;
        },
        &out);
    return out;
}

} // namespace

// The game reads back exactly the pixels Cairo's own writer would have given it.
TEST(PngEncoder, DecodesToWhatCairosWriterGives) {
    for (bool opaque : {false, true}) {
        SCOPED_TRACE(opaque ? "opaque" : "translucent");
        cairo_surface_t* s = picture(opaque);
        const auto mine = PngEncoder::encode(cairo_image_surface_get_data(s), cairo_image_surface_get_width(s),
                                             cairo_image_surface_get_height(s), cairo_image_surface_get_stride(s));
        const auto theirs = cairoPng(s);
        cairo_surface_destroy(s);
        // Byte 25 is the colour type: 8 bytes of signature, 8 of chunk length and name, 4 each for
        // width and height, and 1 for bit depth come first.
        ASSERT_GT(mine.size(), 26u);
        // Colour type: RGB for an opaque sheet, RGBA otherwise.
        EXPECT_EQ(mine[25], opaque ? 2 : 6);
        std::string error;
        const auto a = nubo::PngDecoder::decode(mine, false, &error);
        ASSERT_TRUE(a) << error;
        const auto b = nubo::PngDecoder::decode(theirs);
        ASSERT_TRUE(b);
        EXPECT_EQ(a->width, 37);
        EXPECT_EQ(a->height, 23);
        EXPECT_EQ(a->pixels, b->pixels);
    }
}

TEST(PngEncoder, NothingToEncodeGivesNoBytes) {
    EXPECT_TRUE(PngEncoder::encode(nullptr, 4, 4, 16).empty());
    const std::uint8_t one[4] = {};
    EXPECT_TRUE(PngEncoder::encode(one, 0, 1, 4).empty());
}
