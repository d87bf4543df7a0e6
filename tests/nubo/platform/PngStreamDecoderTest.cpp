/*
 * Checks that PngStreamDecoder, fed in slices, gives the same pixels as decoding at once, and that
 * bad bytes end in an error without a picture. Pictures come from fixtures or are made with cairo,
 * which leaves the expected pixels at hand. The decoder is stepped until step() returns false;
 * then finished(), error() and take() tell the outcome.
 */
#include <gtest/gtest.h>

#include <cairo.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "nubo/platform/io/PngDecoder.h"
#include "nubo/platform/io/PngStreamDecoder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes readFixture(const std::string& name) {
    // A file that cannot be opened gives an empty result here and no error of its own.
    std::ifstream in(std::string(ORVANE_TEST_FIXTURES) + "/sheets/" + name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// An opaque picture of noise, as cairo writes it (RGB, no alpha).
Bytes cairoPicture(int w, int h, std::vector<std::uint32_t>& pixels) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    auto* data = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(s));
    // Divided by 4 to count in pixels. Rows may be padded, so data is indexed by stride, while the
    // list for comparison is packed without gaps.
    const int stride = cairo_image_surface_get_stride(s) / 4;
    pixels.clear();
    std::uint32_t noise = 12345;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Noise, so the file is not much smaller than the picture and comes in many pieces.
            noise = noise * 1664525u + 1013904223u;
            // The shift clears the top byte for a full alpha, which is what a decoder should give
            // for a file without alpha.
            const std::uint32_t p = 0xFF000000u | (noise >> 8);
            data[y * stride + x] = p;
            pixels.push_back(p);
        }
    // Cairo has to be told that its memory was written to directly before it uses the surface
    // again.
    cairo_surface_mark_dirty(s);
    Bytes out;
    cairo_surface_write_to_png_stream(
        s,
        [](void* closure, const unsigned char* d, unsigned int n) {
            // Cairo hands the file over in several pieces, so each one is appended.
            auto* o = static_cast<Bytes*>(closure);
            o->insert(o->end(), d, d + n);
            return CAIRO_STATUS_SUCCESS;
        },
        &out);
    cairo_surface_destroy(s);
    return out;
}

std::shared_ptr<nubo::PngImage> inSlices(const Bytes& bytes, std::size_t slice, int* steps) {
    // step() returns true while there is more to do, so the count leaves out the final call.
    nubo::PngStreamDecoder decoder(std::make_shared<const Bytes>(bytes));
    *steps = 0;
    while (decoder.step(slice)) ++*steps;
    EXPECT_TRUE(decoder.finished());
    EXPECT_EQ(decoder.doneBytes(), decoder.totalBytes());
    return decoder.take();
}

TEST(PngStreamDecoder, SlicesGiveThePixelsOfOneGo) {
    std::vector<std::uint32_t> drawn;
    const Bytes opaque = cairoPicture(161, 147, drawn);
    int steps = 0;
    auto image = inSlices(opaque, 4096, &steps);
    ASSERT_TRUE(image);
    // 161 x 147 pixels of 3 bytes are about 71,000 bytes, and noise hardly compresses, so slices
    // of 4096 need far more than four steps.
    EXPECT_GT(steps, 4);
    EXPECT_EQ(image->width, 161);
    EXPECT_EQ(image->height, 147);
    EXPECT_EQ(image->pixels, drawn); // no alpha in the file: all opaque

    // A sheet with soft edges, straight alpha.
    const Bytes sheet = readFixture("firstx2.png");
    auto whole = nubo::PngDecoder::decode(sheet);
    ASSERT_TRUE(whole);
    auto sliced = inSlices(sheet, 16 * 1024, &steps);
    ASSERT_TRUE(sliced);
    EXPECT_GT(steps, 3);
    EXPECT_EQ(sliced->pixels, whole->pixels);
    // Both decoders must leave the colours straight; multiplying them by alpha would change the
    // soft edges.
    EXPECT_FALSE(sliced->premultiplied);
}

TEST(PngStreamDecoder, BadBytesEndWithAnErrorAndNoPicture) {
    std::vector<std::uint32_t> drawn;
    const Bytes good = cairoPicture(40, 30, drawn);
    // Cut at half its size, the file has a valid start and simply ends too soon, unlike the spoilt
    // copy, which has its full length.
    Bytes cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2));
    Bytes bad_sum = good;
    bad_sum[good.size() / 2] ^= 0x55; // inside the picture data: its chunk's check fails
    struct Case {
        const char* what;
        Bytes bytes;
    };
    for (const Case& c : {Case{"empty", {}}, Case{"not a png", readFixture("brokenx1.png")}, Case{"cut short", cut},
                          Case{"spoilt data", bad_sum}}) {
        nubo::PngStreamDecoder decoder(std::make_shared<const Bytes>(c.bytes));
        // The loop ends only if step() returns false after an error too, and also when there are
        // no bytes at all.
        while (decoder.step(256)) {
        }
        EXPECT_TRUE(decoder.finished()) << c.what;
        EXPECT_FALSE(decoder.error().empty()) << c.what;
        EXPECT_FALSE(decoder.take()) << c.what;
        // The decoder that works in one go must refuse the same bytes and give a reason as well.
        std::string error;
        EXPECT_FALSE(nubo::PngDecoder::decode(c.bytes, false, &error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
}

} // namespace
