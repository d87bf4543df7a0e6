#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace bake {

// 16-bit PCM WAV, the form the mixer loads directly.
class WavFile {
public:
    static constexpr int kRate = 44100;
    // Interleaved frames of `channels` samples in [-1, 1]; values beyond are clipped.
    static std::vector<std::uint8_t> encode(const std::vector<float>& samples, int channels = 1, int rate = kRate);

    // A 16-bit PCM file read back; throws std::runtime_error on anything else.
    struct Decoded {
        int channels = 0, rate = 0;
        std::vector<float> samples; // interleaved
    };
    static Decoded decode(const std::filesystem::path& file);
};

} // namespace bake
