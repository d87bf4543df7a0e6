#pragma once

#include <cstdint>

namespace nubo {

// A linear stretch of 32-bit pixels (src_w x src_h, any pitch) to dst_w x dst_h, made a band
// of rows at a time, so a large stretched copy can be spread over several frames. The rows
// are bit for bit those SDL's software renderer stretches on x86 (its SSE2 stretch), as long
// as matchesRenderer() says so; elsewhere callers keep to SDL's own stretch.
class LinearStretch {
public:
    LinearStretch(const std::uint32_t* src, int src_w, int src_h, int src_pitch_bytes, int dst_w, int dst_h);

    // Writes rows [from, to) of the stretched picture; `dst` is its first row.
    void rows(std::uint32_t* dst, int dst_pitch_bytes, int from, int to) const;
    // Writes the part [col_from, col_to) x [row_from, row_to) alone; `dst` is its top-left pixel.
    void window(std::uint32_t* dst, int dst_pitch_bytes, int row_from, int row_to, int col_from, int col_to) const;

    // True when this stretch gives the renderer's pixels here (checked once, on a small probe).
    static bool matchesRenderer();

private:
    struct Axis {
        int start = 0, step = 0, left_pad = 0, right_pad = 0;
    };
    static Axis axis(int src_n, int dst_n);

    const std::uint32_t* src_;
    int src_w_, src_h_, src_pitch_;
    int dst_w_, dst_h_;
    Axis h_, w_;
};

} // namespace nubo
