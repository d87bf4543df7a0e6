#pragma once

#include <cstdint>

struct SDL_Rect;
struct SDL_Surface;

namespace nubo {

// Blends ARGB8888 pixels with their own alpha over an ARGB8888 surface, as SDL_BlitSurface
// does, four pixels at a time. The bytes are those of SDL's software blend on x86-64 (its
// MMX blitter, and its generic one for a faded source) as long as matchesSdl() says so; elsewhere callers keep to SDL's own blit.
class AlphaBlit {
public:
    // Blits `src` (null: all) of `from` to `to` at dst's corner, clipped as SDL_BlitSurface
    // clips (source bounds, the target's clip rectangle), its alpha modulation included; false,
    // touching nothing, when this blit is not one it does the same as SDL (other formats,
    // colour modulation, no per-pixel blending, or SDL blends differently here).
    static bool blit(SDL_Surface* from, const SDL_Rect* src, SDL_Surface* to, const SDL_Rect& dst);
    // One row of n pixels blended over another, in place, the source's alpha scaled by
    // alpha_mod / 255.
    static void row(const std::uint32_t* src, std::uint32_t* dst, int n, int alpha_mod = 255);
    // True when row() gives SDL's bytes here (checked once, on varied pixels and alphas).
    static bool matchesSdl();
};

} // namespace nubo
