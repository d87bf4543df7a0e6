#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "nubo/platform/audio/AudioBackend.h"

namespace nubo {

// Sound through the browser's Web Audio. A sound symbol is the file named after it in the
// sounds folder of the page's file system, with the first of the extensions that exists and
// that the browser can decode; it is decoded once, in the background, and a sound played
// before its decoding ends starts when it does. Every channel key has one voice at a time,
// with a gain node of its own; all voices meet in a master gain and a limiter (a fast
// compressor just under full scale), so many loud sounds at once never clip. Browsers start
// sound only after a gesture: the page's first touch, click or key resumes it, and one-shot
// sounds asked for while it was held back are dropped rather than played late in a burst.
// A hidden page is suspended, so music does not play on while the game is frozen.
class WebAudio final : public AudioBackend {
public:
    static std::vector<std::string> defaultExtensions() { return {".mp3", ".ogg", ".wav"}; }

    // None (with a log line) when the browser has no Web Audio.
    static std::shared_ptr<WebAudio> open(std::filesystem::path sounds_dir,
                                          std::vector<std::string> extensions = defaultExtensions());
    ~WebAudio() override;
    WebAudio(const WebAudio&) = delete;
    WebAudio& operator=(const WebAudio&) = delete;

    std::shared_ptr<Sound> load(const std::string& symbol_name) override;
    // A file of the page's file system, or an http(s) address fetched from the network.
    std::shared_ptr<Sound> loadStream(const std::string& address) override;
    std::shared_ptr<Channel> play(const std::shared_ptr<Sound>& sound, double volume, int loops,
                                  const std::string& key) override;
    // Marks channels whose sound ended (or never decoded) since the last call, and logs the
    // sounds that could not be decoded.
    void update() override;

    // Stops every channel (deactivation, shutdown).
    void stopAll();
    // The browser is playing sound (after the first gesture, page visible).
    bool running() const;
    // The extensions this browser can decode, in the order they are tried.
    const std::vector<std::string>& extensions() const { return extensions_; }

    struct State;

private:
    WebAudio(std::filesystem::path sounds_dir, std::vector<std::string> extensions);
    std::shared_ptr<Sound> decodeFile(const std::filesystem::path& file, const std::string& name);

    std::filesystem::path sounds_dir_;
    std::vector<std::string> extensions_;
    std::shared_ptr<State> state_;
    std::unordered_map<std::string, std::weak_ptr<Channel>> by_key_;
};

} // namespace nubo
