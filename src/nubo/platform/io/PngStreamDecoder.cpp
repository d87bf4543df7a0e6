#include "nubo/platform/io/PngStreamDecoder.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace nubo {

namespace {

// Atlases are at most 4096 wide at x4; anything far beyond is a corrupt or hostile header.
constexpr png_uint_32 kMaxSide = 16384;
// Compressed bytes handed to the decoder at a time: small enough that a well-compressed sheet
// still stops close to the asked-for amount of picture.
constexpr std::size_t kFeedBytes = 512;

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

struct PngStreamDecoder::Impl {
    std::shared_ptr<const std::vector<std::uint8_t>> owner;
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    std::size_t offset = 0;
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::shared_ptr<PngImage> out;
    std::size_t row_bytes = 0;
    std::size_t pixel_count = 0;
    int passes = 1;
    std::size_t rows_delivered = 0;
    bool ended = false;
    std::string message;
};

namespace {

using Impl = PngStreamDecoder::Impl;

void onError(png_structp png, png_const_charp message) {
    auto* d = static_cast<Impl*>(png_get_progressive_ptr(png));
    if (d && d->message.empty()) d->message = message ? message : "PNG decoding failed";
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

void onInfo(png_structp png, png_infop info) {
    auto* d = static_cast<Impl*>(png_get_progressive_ptr(png));
    png_uint_32 width = 0, height = 0;
    int depth = 0, colour = 0, interlace = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &colour, &interlace, nullptr, nullptr);
    if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide) {
        d->message = "PNG size out of range";
        png_longjmp(png, 1);
    }
    // Everything becomes 8-bit four-channel: memory B, G, R, A is the 0xAARRGGBB word on
    // little-endian machines, A, R, G, B on big-endian ones.
    const bool trns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    if (colour == PNG_COLOR_TYPE_PALETTE || depth < 8 || trns) png_set_expand(png);
    if (depth == 16) png_set_strip_16(png);
    if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    const bool alpha = (colour & PNG_COLOR_MASK_ALPHA) != 0 || trns;
    if (littleEndian()) {
        png_set_bgr(png);
        if (!alpha) png_set_filler(png, 0xff, PNG_FILLER_AFTER);
    } else if (alpha) {
        png_set_swap_alpha(png);
    } else {
        png_set_filler(png, 0xff, PNG_FILLER_BEFORE);
    }
    d->passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    d->row_bytes = png_get_rowbytes(png, info);
    if (d->row_bytes != static_cast<std::size_t>(width) * 4) {
        d->message = "PNG pixel layout not supported";
        png_longjmp(png, 1);
    }
    auto image = std::make_shared<PngImage>();
    image->width = static_cast<int>(width);
    image->height = static_cast<int>(height);
    const std::size_t count = static_cast<std::size_t>(width) * height;
    image->pixels.reserve(count);
    adviseHugePages(image->pixels.data(), count * sizeof(std::uint32_t));
    // Rows in order fill the picture as they come, so its memory is first touched slice by
    // slice; the passes of an interlaced one need it whole from the start.
    if (d->passes > 1) image->pixels.resize(count);
    d->pixel_count = count;
    d->out = std::move(image);
}

void onRow(png_structp png, png_bytep row, png_uint_32 row_number, int) {
    auto* d = static_cast<Impl*>(png_get_progressive_ptr(png));
    ++d->rows_delivered;
    if (!row || !d->out || row_number >= static_cast<png_uint_32>(d->out->height)) return;
    auto& pixels = d->out->pixels;
    const std::size_t end = (static_cast<std::size_t>(row_number) + 1) * static_cast<std::size_t>(d->out->width);
    if (pixels.size() < end) pixels.resize(end);  // within the reserved room: no copy
    auto* target = reinterpret_cast<png_bytep>(pixels.data() + static_cast<std::size_t>(row_number) * d->out->width);
    // Combining keeps the pixels of earlier passes of an interlaced picture.
    png_progressive_combine_row(png, target, row);
}

void onEnd(png_structp png, png_infop) { static_cast<Impl*>(png_get_progressive_ptr(png))->ended = true; }

// Feeds the decoder until `budget` bytes of rows are out (0: no limit). Holds nothing with a
// destructor: libpng leaves it by longjmp on an error.
bool feed(Impl& d, std::size_t budget) {
    if (setjmp(png_jmpbuf(d.png))) return false;
    const std::size_t start = d.rows_delivered;
    const std::uint8_t* data = d.data;
    const std::size_t size = d.size;
    while (!d.ended && d.offset < size) {
        const std::size_t n = std::min(kFeedBytes, size - d.offset);
        png_process_data(d.png, d.info, const_cast<png_bytep>(data + d.offset), n);
        d.offset += n;
        if (budget && d.row_bytes && (d.rows_delivered - start) * d.row_bytes / static_cast<std::size_t>(d.passes) >= budget)
            break;
    }
    return true;
}

} // namespace

PngStreamDecoder::PngStreamDecoder(std::shared_ptr<const std::vector<std::uint8_t>> bytes)
    : PngStreamDecoder(bytes ? bytes->data() : nullptr, bytes ? bytes->size() : 0) {
    impl_->owner = std::move(bytes);
}

PngStreamDecoder::PngStreamDecoder(const std::uint8_t* data, std::size_t size) : impl_(std::make_unique<Impl>()) {
    impl_->data = data;
    impl_->size = size;
    if (!data || size < 8 || png_sig_cmp(data, 0, 8) != 0) {
        finished_ = true;
        error_ = "not a PNG file";
        return;
    }
    impl_->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, impl_.get(), onError, onWarning);
    if (impl_->png) impl_->info = png_create_info_struct(impl_->png);
    if (!impl_->png || !impl_->info) {
        finished_ = true;
        error_ = "out of memory";
        return;
    }
#if defined(PNG_IGNORE_ADLER32) && defined(PNG_SET_OPTION_SUPPORTED)
    // Every chunk's CRC is still checked; the zlib stream's own sum only costs time.
    png_set_option(impl_->png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
#endif
    png_set_progressive_read_fn(impl_->png, impl_.get(), onInfo, onRow, onEnd);
}

PngStreamDecoder::~PngStreamDecoder() {
    if (impl_ && impl_->png) png_destroy_read_struct(&impl_->png, impl_->info ? &impl_->info : nullptr, nullptr);
}

bool PngStreamDecoder::step(std::size_t output_bytes) {
    if (finished_) return false;
    Impl& d = *impl_;
    const bool ok = feed(d, output_bytes);
    if (!ok) {
        error_ = d.message.empty() ? "PNG decoding failed" : d.message;
    } else if (!d.ended && d.offset < d.size) {
        return true;
    } else if (!d.ended || !d.out) {
        error_ = "PNG data ends early";
    }
    finished_ = true;
    if (!error_.empty()) d.out.reset();
    else d.out->pixels.resize(d.pixel_count);
    png_destroy_read_struct(&d.png, &d.info, nullptr);
    return false;
}

std::shared_ptr<PngImage> PngStreamDecoder::take() { return std::move(impl_->out); }

std::size_t PngStreamDecoder::doneBytes() const {
    return impl_->rows_delivered * impl_->row_bytes / static_cast<std::size_t>(std::max(1, impl_->passes));
}

std::size_t PngStreamDecoder::totalBytes() const {
    return impl_->out ? impl_->pixel_count * sizeof(std::uint32_t) : 0;
}

} // namespace nubo
