// The measures the baker levels the bank with and the bank's tests rely on, against signals
// whose answers are known.
#include "SoundMeasure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

using bake::SoundMeasure;

namespace {

constexpr double kRate = 44100;

// Stereo frames of a sum of harmonics; amplitude of the first harmonic in dBFS.
std::vector<float> tone(double hz, double seconds, double dbfs, std::vector<double> harmonics = {1.0})
{
    const double a = std::pow(10.0, dbfs / 20.0);
    std::vector<float> out;
    for (long i = 0; i < std::lround(seconds * kRate); ++i) {
        double v = 0;
        for (size_t h = 0; h < harmonics.size(); ++h)
            v += harmonics[h] * std::sin(2 * M_PI * hz * double(h + 1) * double(i) / kRate);
        out.push_back(static_cast<float>(a * v));
        out.push_back(static_cast<float>(a * v));
    }
    return out;
}

std::vector<float> noise(double seconds, double amplitude)
{
    std::uint32_t r = 12345;
    std::vector<float> out;
    for (long i = 0; i < std::lround(seconds * kRate); ++i) {
        r = r * 1664525u + 1013904223u;
        const float v = static_cast<float>(amplitude * (double(r >> 8) / double(1u << 23) - 1.0));
        out.push_back(v);
        out.push_back(v);
    }
    return out;
}

} // namespace

TEST(SoundMeasure, LoudnessMatchesTheBroadcastReferenceTones)
{
    // A 1 kHz stereo sine at -23 dBFS reads -23 LUFS; quiet stretches 10 LU or more below the
    // rest are gated out of the integrated figure.
    const auto steady = tone(1000, 10, -23);
    EXPECT_NEAR(SoundMeasure::integrated(steady, 2), -23.0, 0.1);
    EXPECT_NEAR(SoundMeasure::momentaryMax(steady, 2), -23.0, 0.1);
    auto gated = tone(1000, 10, -36);
    const auto loud = tone(1000, 20, -23);
    gated.insert(gated.end(), loud.begin(), loud.end());
    const auto tail = tone(1000, 10, -36);
    gated.insert(gated.end(), tail.begin(), tail.end());
    EXPECT_NEAR(SoundMeasure::integrated(gated, 2), -23.0, 0.2);
    // K-weighting: a low tone counts for less than a 1 kHz one at the same level, a 4 kHz one more.
    EXPECT_LT(SoundMeasure::integrated(tone(60, 5, -23), 2), -23.5);
    EXPECT_GT(SoundMeasure::integrated(tone(4000, 5, -23), 2), -22.0);
    // A 50 ms blip is measured in a 400 ms window: 9 dB under its steady level.
    EXPECT_NEAR(SoundMeasure::momentaryMax(tone(1000, 0.05, -23), 2), -23.0 + 10 * std::log10(0.05 / 0.4), 0.3);
}

TEST(SoundMeasure, PitchFindsTheFundamentalEvenUnderStrongPartials)
{
    struct Case {
        double hz;
        std::vector<double> harmonics;
    };
    const Case cases[] = {
        {130.81, {1.0}},
        {261.63, {0.3, 1.0, 0.6, 0.4}}, // the second partial louder than the first
        {523.25, {1.0, 0.9, 0.75, 0.6, 0.45, 0.3}},
        {880.0, {1.0, 0.5}},
        {1760.0, {1.0}},
    };
    for (const auto& c : cases) {
        const auto p = SoundMeasure::pitch(tone(c.hz, 0.5, -12, c.harmonics), 2, 0.1, 0.1);
        EXPECT_NEAR(12 * std::log2(p.hz / c.hz), 0.0, 0.05) << c.hz;
        EXPECT_GT(p.clarity, 0.9) << c.hz;
    }
    EXPECT_LT(SoundMeasure::pitch(noise(0.5, 0.3), 2, 0.1, 0.1).clarity, 0.5);
}

TEST(SoundMeasure, ChromaNamesThePitchClassesOfAChord)
{
    auto chord = tone(261.63, 1, -20);
    const auto e = tone(329.63, 1, -20), g = tone(392.0, 1, -20);
    for (size_t i = 0; i < chord.size(); ++i) chord[i] += e[i] + g[i];
    const auto c = SoundMeasure::chroma(chord, 2, 0, 1);
    EXPECT_GT(c[0] + c[4] + c[7], 0.95);
    EXPECT_GT(c[0], 0.25);
}

TEST(SoundMeasure, SimilarityTellsCopiesFromDifferentSounds)
{
    const auto a = SoundMeasure::spectrum(tone(440, 1, -12, {1, 0.5, 0.3}), 2);
    EXPECT_NEAR(SoundMeasure::similarity(a, SoundMeasure::spectrum(tone(440, 1, -20, {1, 0.5, 0.3}), 2)), 1.0, 1e-6);
    EXPECT_LT(SoundMeasure::similarity(a, SoundMeasure::spectrum(noise(1, 0.3), 2)), 0.5);
    EXPECT_LT(SoundMeasure::similarity(a, SoundMeasure::spectrum(tone(1500, 1, -12, {1, 0.5, 0.3}), 2)), 0.7);
}
