#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>

#include "nubo/platform/audio/AudioBackend.h"

namespace nubo {

// Sound through SDL_mixer. A sound symbol is the file named after it in the sounds folder
// (.wav or .ogg), decoded once into memory. Each channel key gets a mixer channel of its own;
// a generation count per mixer channel keeps a stale channel handle from touching a newer
// sound there. Gains above 1 play a pre-amplified copy, since the mixer's volume stops at 1.
// Every sound enters the mix with headroom and a master limiter on the output restores the
// level, so many loud sounds at once never clip.
class SdlAudio final : public AudioBackend {
public:
    // Opens the audio device; none (with a log line) when there is no usable device.
    static std::shared_ptr<SdlAudio> open(std::filesystem::path sounds_dir, int frequency = 44100);
    ~SdlAudio() override;
    SdlAudio(const SdlAudio&) = delete;
    SdlAudio& operator=(const SdlAudio&) = delete;

    std::shared_ptr<Sound> load(const std::string& symbol_name) override;
    std::shared_ptr<Sound> loadStream(const std::string& address) override;
    std::shared_ptr<Channel> play(const std::shared_ptr<Sound>& sound, double volume, int loops,
                                  const std::string& key) override;
    // Marks channels whose sound ended since the last call.
    void update() override;

    // Stops every channel (deactivation, shutdown).
    void stopAll();
    int mixerChannels() const { return allocated_; }

    struct State;

private:
    explicit SdlAudio(std::filesystem::path sounds_dir);
    int channelForKey(const std::string& key);

    std::filesystem::path sounds_dir_;
    std::shared_ptr<State> state_;
    std::unordered_map<std::string, int> key_channels_;
    int next_channel_ = 0;
    int allocated_ = 0;
};

} // namespace nubo
