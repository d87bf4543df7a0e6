#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace nubo {

// A decoded picture: 0xAARRGGBB words row by row (stride = width), straight alpha unless
// premultiplied is set.
struct PngImage {
    int width = 0;
    int height = 0;
    bool premultiplied = false;
    std::vector<std::uint32_t> pixels;
};

// PNG bytes to pixels. decodeAsync decodes on a worker and reports on the frame thread
// (FileLoader::pollAll), so large atlases do not stall a frame.
class PngDecoder {
public:
    // None (and error filled) when the bytes are not a readable PNG.
    static std::shared_ptr<PngImage> decode(const std::uint8_t* data, std::size_t size, bool premultiply = false,
                                            std::string* error = nullptr);
    static std::shared_ptr<PngImage> decode(const std::vector<std::uint8_t>& bytes, bool premultiply = false,
                                            std::string* error = nullptr) {
        return decode(bytes.data(), bytes.size(), premultiply, error);
    }

    // Exactly one of image and error is set when done runs.
    using Done = std::function<void(std::shared_ptr<PngImage> image, const std::string& error)>;
    static void decodeAsync(std::shared_ptr<const std::vector<std::uint8_t>> bytes, Done done, bool premultiply = false);
};

} // namespace nubo
