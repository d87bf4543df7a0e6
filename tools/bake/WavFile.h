#pragma once

#include <cstdint>
#include <vector>

namespace bake {

// 16-bit PCM WAV, mono, the form the mixer loads directly.
class WavFile {
public:
    static constexpr int kRate = 44100;
    // Samples in [-1, 1]; values beyond are clipped.
    static std::vector<std::uint8_t> encode(const std::vector<float>& samples, int rate = kRate);
};

} // namespace bake
