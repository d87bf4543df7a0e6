#pragma once

#include <array>
#include <vector>

namespace bake {

// Measures of a sound, used by the baker to level the bank and by the tests to check it.
// Samples are interleaved frames of `channels` at 44100 Hz, full scale 1.
class SoundMeasure {
public:
    // Loudness in LUFS (ITU-R BS.1770 K-weighting, channels summed with weight 1).
    // The loudest 400 ms window (a shorter sound is measured as if silence followed it).
    static double momentaryMax(const std::vector<float>& s, int channels);
    // Over the whole sound, gated at -70 LUFS and 10 LU under the ungated level.
    static double integrated(const std::vector<float>& s, int channels);
    static double peak(const std::vector<float>& s);

    struct Pitch {
        double hz = 0;      // 0 when no period was found
        double clarity = 0; // 1 a pure period, near 0 noise
    };
    // Fundamental of the mono mix over [from, from + span) seconds (difference-function method).
    static Pitch pitch(const std::vector<float>& s, int channels, double from, double span);

    // Energy per pitch class (C = 0 ... B = 11) over [from, from + span) seconds, from the
    // spectrum between 55 Hz and 2 kHz; sums to 1.
    static std::array<double, 12> chroma(const std::vector<float>& s, int channels, double from, double span);

    // Timbre: log energies of 40 bands (50 Hz to 16 kHz) averaged over the audible part of the
    // sound, mean removed.
    static std::vector<double> spectrum(const std::vector<float>& s, int channels);
    // Correlation of two spectra: 1 the same shape.
    static double similarity(const std::vector<double>& a, const std::vector<double>& b);
};

} // namespace bake
