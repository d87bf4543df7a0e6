#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "nubo/platform/audio/AudioBackend.h"

namespace nubo {

// Silent audio that remembers what played, on which key, at which volumes, so tests and
// headless runs can check sound. Without a list of known names every symbol exists.
class HeadlessAudio final : public AudioBackend {
public:
    // What happened to one played channel.
    struct Play {
        std::string name;
        std::string key;
        int loops = 0;
        double volume = 0;                // current gain
        std::vector<double> volumes;      // every gain set, the starting one first
        bool stopped = false;             // stopped by the game
        bool finished = false;            // stopped or played to its end
        int order = 0;                    // position among all plays, from 0
    };

    HeadlessAudio() = default;
    // Only these symbol names load; others fail as missing art would.
    explicit HeadlessAudio(std::set<std::string> known_names);

    std::shared_ptr<Sound> load(const std::string& symbol_name) override;
    std::shared_ptr<Sound> loadStream(const std::string& address) override;
    std::shared_ptr<Channel> play(const std::shared_ptr<Sound>& sound, double volume, int loops,
                                  const std::string& key) override;

    // Every play so far, in order. Entries stay valid while the back end lives.
    const std::vector<std::shared_ptr<Play>>& plays() const { return plays_; }
    // Names of the plays, in order.
    std::vector<std::string> playedNames() const;
    // The latest play of that name, if any.
    std::shared_ptr<Play> lastPlay(const std::string& name) const;
    // Plays that have neither finished nor been stopped.
    std::vector<std::shared_ptr<Play>> playing() const;
    // How many times a symbol was loaded through the back end.
    int loadCount(const std::string& name) const;
    // Lets a playing sound reach its end, as the mixer would report it.
    static void finish(const std::shared_ptr<Play>& play);
    void clearRecord();

private:
    std::optional<std::set<std::string>> known_;
    std::vector<std::shared_ptr<Play>> plays_;
    std::vector<std::string> loads_;
};

} // namespace nubo
