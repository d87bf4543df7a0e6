#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "nubo/platform/io/PngDecoder.h"

namespace nubo {

// Decodes one PNG a piece at a time, so a large atlas can be spread over many frames instead
// of stalling one. Gives the same pixels as PngDecoder::decode (0xAARRGGBB, straight alpha).
class PngStreamDecoder {
public:
    explicit PngStreamDecoder(std::shared_ptr<const std::vector<std::uint8_t>> bytes);
    // Bytes the caller keeps alive and unchanged until the decoder is done with them.
    PngStreamDecoder(const std::uint8_t* data, std::size_t size);
    ~PngStreamDecoder();
    PngStreamDecoder(const PngStreamDecoder&) = delete;
    PngStreamDecoder& operator=(const PngStreamDecoder&) = delete;

    // Decodes until about `output_bytes` more of the picture are done (0: to the end); true
    // while there is more to do.
    bool step(std::size_t output_bytes = 0);
    bool finished() const { return finished_; }
    // The picture once finished without error; taken by the first call.
    std::shared_ptr<PngImage> take();
    const std::string& error() const { return error_; }
    // Bytes of decoded picture so far, and the whole picture's (0 until its header is read).
    std::size_t doneBytes() const;
    std::size_t totalBytes() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
    bool finished_ = false;
    std::string error_;
};

} // namespace nubo
