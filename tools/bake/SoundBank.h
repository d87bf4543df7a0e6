#pragma once

#include "FluidRenderer.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace bake {

// Makes the game's sounds from recipes: note data played by the synthesizer's sound font
// (`score`, `score_file`), the baker's own oscillators and noise (`voices`), or both layered.
// A recipe is plain data so a sound can be retuned without touching code. Every sound leaves
// levelled to one loudness target (effects) or a lower one (music).
class SoundBank {
public:
    static constexpr int kChannels = 2;
    static constexpr double kEffectTarget = -16; // LUFS, loudest 400 ms
    static constexpr double kMusicTarget = -20;  // LUFS, integrated
    static constexpr double kCeiling = 0.891;    // -1 dBFS sample peak

    // Throws std::runtime_error with the sound's name on a malformed recipe. Score files are
    // found beside the bank (`folder`); a bank that uses scores needs the sound font.
    explicit SoundBank(const nlohmann::json& bank, std::filesystem::path folder = {},
                       std::filesystem::path soundFont = {});

    std::vector<std::string> names() const;
    bool isLoop(const std::string& name) const;
    bool isMusic(const std::string& name) const;
    // Interleaved stereo at 44100 Hz in [-1, 1]. Loops hold exactly their bars, with the
    // ringing tail folded back onto the start so the end runs on into the beginning.
    std::vector<float> render(const std::string& name) const;

    // Frequency of a note name such as "C5", "F#4", "Bb3".
    static double noteFrequency(const std::string& note);

private:
    nlohmann::json resolve(const std::string& name, int depth = 0) const;
    std::string scoreText(const nlohmann::json& sound) const;

    nlohmann::json instruments_;
    std::map<std::string, nlohmann::json> sounds_;
    std::filesystem::path folder_;
    std::unique_ptr<FluidRenderer> synth_;
};

} // namespace bake
