/*
 * Decodes a whole PNG into packed 32-bit pixels, optionally multiplying colour by alpha.
 * decodeAsync() runs the same decode() as background work and hands the image or error text to its
 * callback in the continuation.
 */
#include "nubo/platform/io/PngDecoder.h"

#include <cstdint>
#include <cstring>

#include "nubo/platform/io/BackgroundWork.h"
#include "nubo/platform/io/PngStreamDecoder.h"

namespace nubo {

namespace {

void premultiplyInPlace(std::vector<std::uint32_t>& pixels) {
    for (auto& p : pixels) {
        const std::uint32_t a = p >> 24;
        if (a == 255) continue;
        if (a == 0) {
            p = 0;
            continue;
        }
        // Adding 127 rounds to the nearest value: colour 201 at alpha 128 gives 25,855 / 255 =
        // 101, where plain division would give 100.
        auto mul = [a](std::uint32_t c) { return (c * a + 127) / 255; };
        p = (a << 24) | (mul((p >> 16) & 255) << 16) | (mul((p >> 8) & 255) << 8) | mul(p & 255);
    }
}

} // namespace

std::shared_ptr<PngImage> PngDecoder::decode(const std::uint8_t* data, std::size_t size, bool premultiply,
                                             std::string* error) {
    PngStreamDecoder decoder(data, size);
    decoder.step();
    auto out = decoder.take();
    if (!out) {
        if (error) *error = decoder.error();
        return nullptr;
    }
    if (premultiply) {
        premultiplyInPlace(out->pixels);
        out->premultiplied = true;
    }
    return out;
}

void PngDecoder::decodeAsync(std::shared_ptr<const std::vector<std::uint8_t>> bytes, Done done, bool premultiply) {
    // The closure shares ownership of the bytes, so they outlive the caller's own pointer until
    // decoding is done.
    BackgroundWork::run([bytes = std::move(bytes), done = std::move(done), premultiply]() -> BackgroundWork::Continuation {
        std::string error;
        auto image = bytes ? decode(*bytes, premultiply, &error) : nullptr;
        if (!bytes) error = "no data";
        return [done, image, error] {
            if (done) done(image, error);
        };
    });
}

} // namespace nubo
