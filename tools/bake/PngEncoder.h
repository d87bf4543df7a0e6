#pragma once

#include <cstdint>
#include <vector>

// Cairo ARGB32 pixels (premultiplied) to PNG bytes, straight alpha as PNG wants, unpremultiplied
// exactly as Cairo's own writer does. Rows go unfiltered: the sheets are flat colour and
// sharp edges, which compress as well that way and decode far faster at start-up.
class PngEncoder {
public:
    // RGB when every pixel is opaque, RGBA otherwise. Empty on failure.
    static std::vector<std::uint8_t> encode(const std::uint8_t* data, int width, int height, int stride_bytes);
};
