#pragma once

#include <nlohmann/json.hpp>

#include <map>
#include <string>
#include <vector>

namespace bake {

// Synthesises the game's sounds from recipes (oscillators, envelopes, noise, sweeps, note
// sequences). A recipe is plain data so a sound can be retuned without touching code.
class SoundBank {
public:
    // Throws std::runtime_error with the sound's name on a malformed recipe.
    explicit SoundBank(const nlohmann::json& bank);

    std::vector<std::string> names() const;
    bool isLoop(const std::string& name) const;
    // Mono samples at 44100 Hz in [-1, 1]. Loops hold exactly their bars, with the ringing tail
    // folded back onto the start so the end runs on into the beginning.
    std::vector<float> render(const std::string& name) const;

    // Frequency of a note name such as "C5", "F#4", "Bb3".
    static double noteFrequency(const std::string& note);

private:
    nlohmann::json resolve(const std::string& name, int depth = 0) const;

    nlohmann::json instruments_;
    std::map<std::string, nlohmann::json> sounds_;
};

} // namespace bake
