#pragma once

#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "nubo/platform/audio/AudioBackend.h"

namespace nubo {

class FrameDispatch;

// The one sound manager: effects by name with at most one channel per key, one looping
// background music, the player's sound setting and the application pause.
class Sounds {
public:
    using SoundPtr = std::shared_ptr<Sound>;
    using ChannelPtr = std::shared_ptr<SoundChannel>;
    // Music is remembered as a name, a sound object, or nothing.
    using Music = std::variant<std::monostate, std::string, SoundPtr>;

    static constexpr int LOOP_FOREVER = 65535;

    static Sounds& sharedInstance();
    // A fresh manager (tests; the back end may have changed).
    static void resetShared();

    // The cached sound of that name, else the art-library symbol of that name.
    SoundPtr load(const std::string& name);
    // Caches the given sound under the name (unless one is cached already).
    SoundPtr load(const std::string& name, SoundPtr source);
    // Caches a sound streamed from an address under the name.
    SoundPtr loadFromAddress(const std::string& name, const std::string& address);
    void unload(const std::string& name);

    // Plays the cached sound of that name, keyed by the name; nothing when none is cached.
    void play(const std::string& name, double volume = 1);
    void playAny(const std::vector<std::string>& names, double volume = 1);
    ChannelPtr playSound(const std::string& name, const std::string& key = {}, double volume = 1,
                         bool loop = false);
    ChannelPtr playSound(const SoundPtr& sound, const std::string& key = {}, double volume = 1,
                         bool loop = false);

    void setVolume(const std::string& key, double volume);
    void clearChannel(const std::string& key);
    void clearAllChannels();
    // A quadratic fade to silence over `frames` ticks of `dispatch`, then a stop.
    void fadeSoundOnDispatch(const ChannelPtr& channel, int frames, FrameDispatch& dispatch);
    void fadeSoundOnDispatch(const std::string& key, int frames, FrameDispatch& dispatch);

    ChannelPtr setBackgroundMusic(const Music& music, double volume = 0.5);
    ChannelPtr setBackgroundMusic(const std::string& name, double volume = 0.5) {
        return setBackgroundMusic(Music{name}, volume);
    }
    ChannelPtr setBackgroundMusic(const char* name, double volume = 0.5) {
        return setBackgroundMusic(Music{std::string(name)}, volume);
    }

    void setEnabled(bool on);
    void pauseSounds(bool paused);

    // The player's volume for the music and for every other sound, 0 to 1, applied on top of
    // each sound's own volume (playing ones at once).
    void setMusicVolume(double volume);
    void setEffectsVolume(double volume);
    double musicVolume() const { return music_volume_; }
    double effectsVolume() const { return effects_volume_; }

    bool soundsEnabled() const { return sounds_enabled_; }
    bool musicEnabled() const { return music_enabled_; }
    const Music& backgroundSound() const { return background_sound_; }
    const ChannelPtr& backgroundMusicChannel() const { return background_music_channel_; }
    // The channel last started under the key, or null.
    ChannelPtr channel(const std::string& key) const;

private:
    ChannelPtr start(const SoundPtr& sound, const std::string& key, double volume, bool loop);
    void stopMusic();
    void restartRememberedMusic();

    bool sounds_enabled_ = true;
    double music_volume_ = 1;
    double effects_volume_ = 1;
    double music_base_volume_ = 0.5;
    std::map<std::string, double> base_volumes_;
    bool music_enabled_ = true;
    std::map<std::string, SoundPtr> cache_;
    std::map<std::string, ChannelPtr> channels_;
    Music background_sound_;
    ChannelPtr background_music_channel_;
};

} // namespace nubo
