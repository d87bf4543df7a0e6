#include "nubo/platform/io/PngDecoder.h"

#include <png.h>

#include <cstdint>
#include <cstring>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "nubo/platform/io/BackgroundWork.h"

namespace nubo {

namespace {

// Atlases are at most 4096 wide at x4; anything far beyond is a corrupt or hostile header.
constexpr png_uint_32 kMaxSide = 16384;

void premultiplyInPlace(std::vector<std::uint32_t>& pixels) {
    for (auto& p : pixels) {
        const std::uint32_t a = p >> 24;
        if (a == 255) continue;
        if (a == 0) {
            p = 0;
            continue;
        }
        auto mul = [a](std::uint32_t c) { return (c * a + 127) / 255; };
        p = (a << 24) | (mul((p >> 16) & 255) << 16) | (mul((p >> 8) & 255) << 8) | mul(p & 255);
    }
}

// Atlases are tens of megabytes: in huge pages their first touch costs a few hundred page
// faults instead of thousands. Only advice; nothing changes where the kernel has none.
void adviseHugePages(void* data, std::size_t bytes) {
#if defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t kHuge = 2u << 20;
    if (bytes < 2 * kHuge) return;
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + kHuge - 1) & ~(kHuge - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(kHuge - 1);
    if (end > begin) (void)madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}

bool littleEndian() {
    const std::uint32_t probe = 1;
    unsigned char first = 0;
    std::memcpy(&first, &probe, 1);
    return first == 1;
}

} // namespace

std::shared_ptr<PngImage> PngDecoder::decode(const std::uint8_t* data, std::size_t size, bool premultiply,
                                             std::string* error) {
    auto fail = [error](const std::string& why) -> std::shared_ptr<PngImage> {
        if (error) *error = why;
        return nullptr;
    };
    if (!data || size < 8 || png_sig_cmp(data, 0, 8) != 0) return fail("not a PNG file");

    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data, size)) return fail(image.message);
    if (image.width == 0 || image.height == 0 || image.width > kMaxSide || image.height > kMaxSide) {
        png_image_free(&image);
        return fail("PNG size out of range");
    }
    // Memory order B, G, R, A is the 0xAARRGGBB word on little-endian machines.
    image.format = littleEndian() ? PNG_FORMAT_BGRA : PNG_FORMAT_ARGB;

    auto out = std::make_shared<PngImage>();
    out->width = static_cast<int>(image.width);
    out->height = static_cast<int>(image.height);
    const std::size_t count = static_cast<std::size_t>(image.width) * image.height;
    out->pixels.reserve(count);
    adviseHugePages(out->pixels.data(), count * sizeof(std::uint32_t));
    out->pixels.resize(count);
    if (!png_image_finish_read(&image, nullptr, out->pixels.data(), static_cast<png_int_32>(image.width * 4), nullptr)) {
        std::string why = image.message;
        png_image_free(&image);
        return fail(why);
    }
    png_image_free(&image);
    if (premultiply) {
        premultiplyInPlace(out->pixels);
        out->premultiplied = true;
    }
    return out;
}

void PngDecoder::decodeAsync(std::shared_ptr<const std::vector<std::uint8_t>> bytes, Done done, bool premultiply) {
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
