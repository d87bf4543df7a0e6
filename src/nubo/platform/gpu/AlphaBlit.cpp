#include "nubo/platform/gpu/AlphaBlit.h"

#include <SDL.h>

#include <algorithm>
#include <cstddef>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace nubo {

namespace {

// Each channel (s * m >> 8) + (d * (255 - a) >> 8), m being a for the colours and 255 for the
// alpha; a clear source pixel leaves the target, an opaque one replaces it.
inline std::uint32_t blendOne(std::uint32_t s, std::uint32_t d) {
    const std::uint32_t a = s >> 24;
    if (a == 0) return d;
    if (a == 255) return s;
    const std::uint32_t na = 255 - a;
    std::uint32_t out = ((((s >> 24) * 255) >> 8) + (((d >> 24) * na) >> 8)) << 24;
    for (int shift = 0; shift < 24; shift += 8) {
        const std::uint32_t c = (((s >> shift & 255) * a) >> 8) + (((d >> shift & 255) * na) >> 8);
        out |= c << shift;
    }
    return out;
}

inline std::uint32_t div255(std::uint32_t x) { return (x + 1 + ((x + 1) >> 8)) >> 8; }

// With the source's alpha scaled by `mod` (below 255) SDL blends exactly: a = sa * mod / 255,
// each colour (s * a / 255) + (d * (255 - a) / 255), alpha a + (d * (255 - a) / 255).
inline std::uint32_t blendFaded(std::uint32_t s, std::uint32_t d, std::uint32_t mod) {
    const std::uint32_t a = div255((s >> 24) * mod), na = 255 - a;
    std::uint32_t out = (a + div255((d >> 24) * na)) << 24;
    for (int shift = 0; shift < 24; shift += 8)
        out |= (div255((s >> shift & 255) * a) + div255((d >> shift & 255) * na)) << shift;
    return out;
}

#if defined(__SSE2__)
// x / 255 rounded down, for x up to 255 * 255, in each 16-bit lane.
inline __m128i div255x8(__m128i x) {
    const __m128i x1 = _mm_add_epi16(x, _mm_set1_epi16(1));
    return _mm_srli_epi16(_mm_add_epi16(x1, _mm_srli_epi16(x1, 8)), 8);
}
#endif

void fadedRow(const std::uint32_t* src, std::uint32_t* dst, int n, std::uint32_t mod) {
    int x = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i ff = _mm_set1_epi16(255);
    const __m128i m16 = _mm_set1_epi16(static_cast<short>(mod));
    const __m128i alpha_lane = _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
    const __m128i alpha_mask = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    const auto blendHalf = [&](__m128i s16, __m128i d16) {
        // Each pixel's own alpha in its four lanes, scaled.
        const __m128i sa = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s16, 0xFF), 0xFF);
        const __m128i a = div255x8(_mm_mullo_epi16(sa, m16));
        // The colours are multiplied by a, the alpha lane (already a) by 255.
        const __m128i mult = _mm_or_si128(_mm_andnot_si128(alpha_lane, a), _mm_and_si128(alpha_lane, ff));
        const __m128i src_part = div255x8(_mm_mullo_epi16(_mm_or_si128(_mm_andnot_si128(alpha_lane, s16), _mm_and_si128(alpha_lane, a)), mult));
        return _mm_add_epi16(src_part, div255x8(_mm_mullo_epi16(d16, _mm_sub_epi16(ff, a))));
    };
    for (; x + 4 <= n; x += 4) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x));
        // All four clear: the target stays as it is.
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(s, alpha_mask), zero)) == 0xFFFF) continue;
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + x));
        const __m128i lo = blendHalf(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero));
        const __m128i hi = blendHalf(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x), _mm_packus_epi16(lo, hi));
    }
#endif
    for (; x < n; ++x) dst[x] = blendFaded(src[x], dst[x], mod);
}

} // namespace

void AlphaBlit::row(const std::uint32_t* src, std::uint32_t* dst, int n, int alpha_mod) {
    if (alpha_mod < 255) {
        if (alpha_mod > 0) fadedRow(src, dst, n, static_cast<std::uint32_t>(alpha_mod));
        return;
    }
    int x = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i ff = _mm_set1_epi16(255);
    // In the alpha lane the source is multiplied by 255.
    const __m128i alpha_lane = _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
    const __m128i alpha_mask = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    for (; x + 4 <= n; x += 4) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x));
        const __m128i sa = _mm_and_si128(s, alpha_mask);
        // All four clear: nothing to do; all opaque: a copy.
        const int clear = _mm_movemask_epi8(_mm_cmpeq_epi32(sa, zero));
        if (clear == 0xFFFF) continue;
        const int opaque = _mm_movemask_epi8(_mm_cmpeq_epi32(sa, alpha_mask));
        if (opaque == 0xFFFF) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x), s);
            continue;
        }
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + x));
        // Each pixel's alpha in all four of its 16-bit lanes.
        const __m128i a32 = _mm_srli_epi32(s, 24);
        const __m128i a16 = _mm_or_si128(a32, _mm_slli_epi32(a32, 16));
        const __m128i alo = _mm_unpacklo_epi32(a16, a16), ahi = _mm_unpackhi_epi32(a16, a16);
        const auto blendHalf = [&](__m128i s16, __m128i d16, __m128i a) {
            const __m128i sm = _mm_or_si128(_mm_andnot_si128(alpha_lane, a), _mm_and_si128(alpha_lane, ff));
            const __m128i na = _mm_sub_epi16(ff, a);
            return _mm_add_epi16(_mm_srli_epi16(_mm_mullo_epi16(s16, sm), 8), _mm_srli_epi16(_mm_mullo_epi16(d16, na), 8));
        };
        const __m128i lo = blendHalf(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero), alo);
        const __m128i hi = blendHalf(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero), ahi);
        __m128i out = _mm_packus_epi16(lo, hi);
        // Clear pixels keep the target's, opaque ones are the source's.
        const __m128i is_clear = _mm_cmpeq_epi32(sa, zero), is_opaque = _mm_cmpeq_epi32(sa, alpha_mask);
        out = _mm_or_si128(_mm_andnot_si128(is_clear, out), _mm_and_si128(is_clear, d));
        out = _mm_or_si128(_mm_andnot_si128(is_opaque, out), _mm_and_si128(is_opaque, s));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x), out);
    }
#endif
    for (; x < n; ++x) dst[x] = blendOne(src[x], dst[x]);
}

bool AlphaBlit::matchesSdl() {
    static const bool matches = [] {
        // Every alpha over varied colours and targets, in runs that end mid-vector.
        const int w = 37, h = 29;
        std::vector<std::uint32_t> src(static_cast<std::size_t>(w) * h), dst(src.size());
        std::uint32_t seed = 2463534242u;
        for (std::size_t i = 0; i < src.size(); ++i) {
            seed = seed * 1664525u + 1013904223u;
            const std::uint32_t a = i % 256 == 0 ? 0 : i % 256 == 1 ? 255 : static_cast<std::uint32_t>(i % 256);
            src[i] = (a << 24) | (seed >> 8);
            seed = seed * 1664525u + 1013904223u;
            dst[i] = i % 3 == 0 ? (0xFF000000u | (seed & 0xFFFFFF)) : seed;
        }
        bool same = true;
        // Unfaded and faded blits take different ways through SDL.
        for (int mod : {255, 254, 200, 128, 77, 1, 0}) {
            std::vector<std::uint32_t> theirs = dst, ours = dst;
            SDL_Surface* from = SDL_CreateRGBSurfaceWithFormatFrom(src.data(), w, h, 32, w * 4, SDL_PIXELFORMAT_ARGB8888);
            SDL_Surface* to = SDL_CreateRGBSurfaceWithFormatFrom(theirs.data(), w, h, 32, w * 4, SDL_PIXELFORMAT_ARGB8888);
            same = same && from && to && SDL_SetSurfaceBlendMode(from, SDL_BLENDMODE_BLEND) == 0 &&
                   SDL_SetSurfaceAlphaMod(from, static_cast<Uint8>(mod)) == 0 && SDL_BlitSurface(from, nullptr, to, nullptr) == 0;
            if (from) SDL_FreeSurface(from);
            if (to) SDL_FreeSurface(to);
            for (int y = 0; y < h; ++y) row(src.data() + y * w, ours.data() + y * w, w, mod);
            same = same && ours == theirs;
        }
        return same;
    }();
    return matches;
}

bool AlphaBlit::blit(SDL_Surface* from, const SDL_Rect* src, SDL_Surface* to, const SDL_Rect& dst) {
    if (!from || !to || from->format->format != SDL_PIXELFORMAT_ARGB8888 ||
        to->format->format != SDL_PIXELFORMAT_ARGB8888 || SDL_MUSTLOCK(from) || SDL_MUSTLOCK(to))
        return false;
    SDL_BlendMode mode = SDL_BLENDMODE_NONE;
    Uint8 a = 0, r = 0, g = 0, b = 0;
    if (SDL_GetSurfaceBlendMode(from, &mode) != 0 || mode != SDL_BLENDMODE_BLEND || SDL_GetSurfaceAlphaMod(from, &a) != 0 ||
        SDL_GetSurfaceColorMod(from, &r, &g, &b) != 0 || (r & g & b) != 255 || !matchesSdl())
        return false;
    // SDL_BlitSurface's clipping: the source to its surface, moving the corner with it, then
    // to the target's clip rectangle.
    int sx = 0, sy = 0, w = from->w, h = from->h, dx = dst.x, dy = dst.y;
    if (src) {
        sx = src->x;
        sy = src->y;
        w = src->w;
        h = src->h;
        if (sx < 0) { w += sx; dx -= sx; sx = 0; }
        if (sy < 0) { h += sy; dy -= sy; sy = 0; }
        w = std::min(w, from->w - sx);
        h = std::min(h, from->h - sy);
    }
    const SDL_Rect& clip = to->clip_rect;
    if (dx < clip.x) { w -= clip.x - dx; sx += clip.x - dx; dx = clip.x; }
    if (dy < clip.y) { h -= clip.y - dy; sy += clip.y - dy; dy = clip.y; }
    w = std::min(w, clip.x + clip.w - dx);
    h = std::min(h, clip.y + clip.h - dy);
    for (int y = 0; y < h; ++y)
        row(reinterpret_cast<const std::uint32_t*>(static_cast<const unsigned char*>(from->pixels) +
                                                   static_cast<std::ptrdiff_t>(sy + y) * from->pitch) + sx,
            reinterpret_cast<std::uint32_t*>(static_cast<unsigned char*>(to->pixels) +
                                             static_cast<std::ptrdiff_t>(dy + y) * to->pitch) + dx,
            w, a);
    return true;
}

} // namespace nubo
