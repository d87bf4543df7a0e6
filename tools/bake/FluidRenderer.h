#pragma once

#include "Score.h"

#include <filesystem>
#include <memory>
#include <vector>

namespace bake {

// Plays a Score through FluidSynth and a General MIDI sound font, offline. Every render uses a
// synthesizer of its own, so a sound never depends on what was rendered before it (bakes run
// on several threads and must give the same bytes each time); the font's samples are decoded
// once per process and shared.
class FluidRenderer {
public:
    // Throws std::runtime_error when the font cannot be loaded.
    explicit FluidRenderer(std::filesystem::path soundFont);
    ~FluidRenderer();
    FluidRenderer(const FluidRenderer&) = delete;
    FluidRenderer& operator=(const FluidRenderer&) = delete;

    // Interleaved stereo at 44100 Hz: `seconds` of music followed by `tail` seconds of the
    // ringing that the notes and the reverb leave behind.
    std::vector<float> render(const Score& score, double seconds, double tail) const;

    const std::filesystem::path& soundFont() const { return font_; }

private:
    struct Synth;
    std::unique_ptr<Synth> makeSynth() const;

    std::filesystem::path font_;
    std::unique_ptr<Synth> keeper_; // holds the decoded samples for the others
};

} // namespace bake
