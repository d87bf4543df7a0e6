/*
 * Stretches 32-bit pixels by blending four source neighbours in fixed point, in a way meant to
 * equal SDL's result bit for bit. The constructor has axis() work out, for each direction, the
 * start, the step and how many output pixels at either end lack two source neighbours. rows()
 * hands full-width bands to window(), which picks two source rows for each output row and then
 * runs through left padding, middle and right padding. Positions are computed from absolute
 * indices, so a band or window gets the same pixels as a full stretch. matchesRenderer() compares
 * the outcome with SDL itself.
 */
#include "nubo/platform/gpu/LinearStretch.h"

#include <SDL.h>

#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace nubo {

namespace {
// Seven-bit weights in 16.16 fixed point, as SDL's stretch uses.
constexpr int kPrecision = 7;
constexpr int kFracOne = 1 << kPrecision;
constexpr int kFpOne = 1 << 16;

inline std::uint32_t srcIndex(int fp) { return static_cast<std::uint32_t>(fp) >> 16; }
// Takes the top seven bits of the fraction: position 0x18000 (1.5) has index 1 and weight 64 of
// 128.
inline int frac(int fp) { return static_cast<int>(static_cast<std::uint32_t>(fp >> (16 - kPrecision)) & (kFracOne - 1)); }

const std::uint32_t* rowAt(const std::uint32_t* p, std::ptrdiff_t bytes) {
    return reinterpret_cast<const std::uint32_t*>(reinterpret_cast<const unsigned char*>(p) + bytes);
}

// One pixel: vertical sums of two neighbours kept at full precision, then blended across
// and shifted once, as the SSE2 stretch does (its plain C stretch rounds in between).
[[maybe_unused]] inline std::uint32_t blend(const std::uint32_t* top, const std::uint32_t* bottom, int fw, int fh0, int fh1) {
    const int fw0 = kFracOne - fw;
    std::uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const int v0 = static_cast<int>((top[0] >> shift) & 255) * fh1 + static_cast<int>((bottom[0] >> shift) & 255) * fh0;
        const int v1 = static_cast<int>((top[1] >> shift) & 255) * fh1 + static_cast<int>((bottom[1] >> shift) & 255) * fh0;
        int c = (v0 * fw0 + v1 * fw) >> (2 * kPrecision);
        c = c > 255 ? 255 : c;
        out |= static_cast<std::uint32_t>(c) << shift;
    }
    return out;
}

#if defined(__SSE2__)
// The same sums four channels at a time; the vertical sums fit 16 bits (255 x 128).
inline std::uint32_t blendSse(const std::uint32_t* top, const std::uint32_t* bottom, int fw, __m128i fh0, __m128i fh1) {
    const __m128i zero = _mm_setzero_si128();
    // Eight bytes are two neighbouring pixels, widened to 16 bits per channel: the left pixel
    // fills the low four lanes, the right one the high four.
    const __m128i a = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(top)), zero);
    const __m128i b = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(bottom)), zero);
    const __m128i v = _mm_add_epi16(_mm_mullo_epi16(a, fh1), _mm_mullo_epi16(b, fh0));
    // Left and right pixel of each channel side by side, weighted and summed in one step.
    const __m128i pairs = _mm_unpacklo_epi16(v, _mm_srli_si128(v, 8));
    // The arguments run from the highest lane down, so the left weight lands in the even lanes,
    // beside the left pixel's sums. The multiply-add is signed, and the largest sum, 32640, still
    // fits.
    const __m128i weights = _mm_set_epi16(static_cast<short>(fw), static_cast<short>(kFracOne - fw),
                                          static_cast<short>(fw), static_cast<short>(kFracOne - fw),
                                          static_cast<short>(fw), static_cast<short>(kFracOne - fw),
                                          static_cast<short>(fw), static_cast<short>(kFracOne - fw));
    __m128i c = _mm_srli_epi32(_mm_madd_epi16(pairs, weights), 2 * kPrecision);
    c = _mm_packs_epi32(c, c);
    c = _mm_packus_epi16(c, c);
    return static_cast<std::uint32_t>(_mm_cvtsi128_si32(c));
}
#endif

// The right edge reads the last pixel alone; its left neighbour has no weight (and may not exist).
inline std::uint32_t edge(const std::uint32_t* top, const std::uint32_t* bottom, int fh0, int fh1) {
    std::uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const int v = static_cast<int>((top[0] >> shift) & 255) * fh1 + static_cast<int>((bottom[0] >> shift) & 255) * fh0;
        int c = (v * kFracOne) >> (2 * kPrecision);
        c = c > 255 ? 255 : c;
        out |= static_cast<std::uint32_t>(c) << shift;
    }
    return out;
}
} // namespace

LinearStretch::Axis LinearStretch::axis(int src_n, int dst_n) {
    Axis a;
    // Source pixels per output pixel in 16.16. Stretching 2 to 4 gives step 0.5 and start -0.25,
    // so the positions are -0.25, 0.25, 0.75 and 1.25: one padded pixel at each end and two
    // blended ones.
    a.step = static_cast<int>((static_cast<std::uint32_t>(src_n) << 16) / static_cast<std::uint32_t>(dst_n));
    // The first pixel's centre, rounded as SDL rounds it, back to the pixel's origin.
    const std::int64_t half = static_cast<std::int64_t>(a.step) * (kFpOne / 2);
    a.start = static_cast<int>((half + 0x8000) >> 16) - kFpOne / 2;
    int fp = a.start;
    for (int i = 0; i < dst_n; ++i, fp += a.step) {
        if (fp < 0) ++a.left_pad;
        else if (static_cast<int>(srcIndex(fp)) > src_n - 2) ++a.right_pad;
    }
    return a;
}

LinearStretch::LinearStretch(const std::uint32_t* src, int src_w, int src_h, int src_pitch_bytes, int dst_w, int dst_h)
    : src_(src), src_w_(src_w), src_h_(src_h), src_pitch_(src_pitch_bytes), dst_w_(dst_w), dst_h_(dst_h) {
    // An empty size would divide by zero in axis(); window() tests the same sizes and writes
    // nothing. The source is only pointed to, so it must outlive this object.
    if (src_w > 0 && src_h > 0 && dst_w > 0 && dst_h > 0) {
        h_ = axis(src_h, dst_h);
        w_ = axis(src_w, dst_w);
    }
}

void LinearStretch::rows(std::uint32_t* dst, int dst_pitch_bytes, int from, int to) const {
    if (from >= to) return;
    // Here dst is row 0 of the whole picture, while window() expects the first pixel of its part,
    // hence the step down by from rows.
    window(reinterpret_cast<std::uint32_t*>(reinterpret_cast<unsigned char*>(dst) +
                                            static_cast<std::ptrdiff_t>(from) * dst_pitch_bytes),
           dst_pitch_bytes, from, to, 0, dst_w_);
}

void LinearStretch::window(std::uint32_t* dst, int dst_pitch_bytes, int row_from, int row_to, int col_from,
                           int col_to) const {
    if (src_w_ <= 0 || src_h_ <= 0 || dst_w_ <= 0 || dst_h_ <= 0) return;
    col_from = col_from < 0 ? 0 : col_from;
    col_to = col_to > dst_w_ ? dst_w_ : col_to;
    // Columns before the first source pixel's centre, inside, and past the last one's.
    const int left_end = w_.left_pad < col_to ? w_.left_pad : col_to;
    const int middle_end = dst_w_ - w_.right_pad < col_to ? dst_w_ - w_.right_pad : col_to;
    for (int i = row_from < 0 ? 0 : row_from; i < row_to && i < dst_h_; ++i) {
        // Multiplied out instead of accumulated, so a row's position does not depend on where the
        // band starts.
        const int fp_h = h_.start + i * h_.step;
        const bool inside = !(i < h_.left_pad || i > dst_h_ - 1 - h_.right_pad);
        const int index_h = inside ? static_cast<int>(srcIndex(fp_h)) : (i < h_.left_pad ? 0 : src_h_ - 1);
        const int fh0 = inside ? frac(fp_h) : 0;
        const int fh1 = kFracOne - fh0;
        const std::uint32_t* top = rowAt(src_, static_cast<std::ptrdiff_t>(index_h) * src_pitch_);
        // In the padding both pointers name the same row and fh0 is 0, so nothing is read above
        // the first or below the last source row.
        const std::uint32_t* bottom = inside ? rowAt(top, src_pitch_) : top;
        auto* out = reinterpret_cast<std::uint32_t*>(reinterpret_cast<unsigned char*>(dst) +
                                                     static_cast<std::ptrdiff_t>(i - row_from) * dst_pitch_bytes);
        int x = col_from;
        for (; x < left_end; ++x) out[x - col_from] = edge(top, bottom, fh0, fh1);
        // x may already lie past the left padding when the window starts further right, so the
        // position is taken from x itself.
        int fp_w = w_.start + x * w_.step;
#if defined(__SSE2__)
        const __m128i vh0 = _mm_set1_epi16(static_cast<short>(fh0)), vh1 = _mm_set1_epi16(static_cast<short>(fh1));
        for (; x < middle_end; ++x, fp_w += w_.step) {
            const std::uint32_t j = srcIndex(fp_w);
            out[x - col_from] = blendSse(top + j, bottom + j, frac(fp_w), vh0, vh1);
        }
#else
        for (; x < middle_end; ++x, fp_w += w_.step) {
            const std::uint32_t j = srcIndex(fp_w);
            out[x - col_from] = blend(top + j, bottom + j, frac(fp_w), fh0, fh1);
        }
#endif
        for (; x < col_to; ++x) out[x - col_from] = edge(top + src_w_ - 1, bottom + src_w_ - 1, fh0, fh1);
    }
}

bool LinearStretch::matchesRenderer() {
    // A function-local static, so the probe runs once and later calls return the stored answer.
    static const bool matches = [] {
        // Up and down, odd and even, with every channel varied.
        const int sw = 13, sh = 9;
        std::vector<std::uint32_t> src(static_cast<std::size_t>(sw) * sh);
        std::uint32_t seed = 12345;
        for (auto& p : src) p = seed = seed * 1664525u + 1013904223u;
        // The surface uses the vector's memory without copying it, so src must live until the
        // surface is freed.
        SDL_Surface* from = SDL_CreateRGBSurfaceWithFormatFrom(src.data(), sw, sh, 32, sw * 4, SDL_PIXELFORMAT_ARGB8888);
        bool same = from != nullptr;
        for (auto [dw, dh] : {std::pair{29, 17}, std::pair{7, 5}, std::pair{13, 20}, std::pair{1, 1}, std::pair{40, 2}}) {
            if (!same) break;
            std::vector<std::uint32_t> ours(static_cast<std::size_t>(dw) * dh), theirs(ours.size());
            SDL_Surface* to = SDL_CreateRGBSurfaceWithFormatFrom(theirs.data(), dw, dh, 32, dw * 4, SDL_PIXELFORMAT_ARGB8888);
            same = to && SDL_SoftStretchLinear(from, nullptr, to, nullptr) == 0;
            // Freeing the surface leaves theirs intact, because the vector owns the pixels; the
            // comparison below relies on that.
            if (to) SDL_FreeSurface(to);
            LinearStretch(src.data(), sw, sh, sw * 4, dw, dh).rows(ours.data(), dw * 4, 0, dh);
            same = same && ours == theirs;
        }
        if (from) SDL_FreeSurface(from);
        return same;
    }();
    return matches;
}

} // namespace nubo
