/*
 * Plays keyed effects and one background music through the current audio back end. Names resolve
 * to sounds through a cache, and each started effect leaves its channel and its own unscaled
 * volume under its key, so a later change of the effects volume can be worked out afresh. Music is
 * kept apart, as a remembered choice plus a channel. Disabling or pausing stops the channels but
 * keeps that choice, from which the music is started again.
 */
#include "nubo/utils/Sounds.h"

#include <algorithm>
#include <cmath>

#include "nubo/platform/host/DiagnosticOutput.h"
#include "nubo/platform/host/Random.h"
#include "nubo/utils/FrameDispatch.h"

namespace nubo {

namespace {
// A static inside a function is built on first use, so callers do not depend on the order in which
// other globals are initialized.
std::unique_ptr<Sounds>& slot() {
    static std::unique_ptr<Sounds> sounds;
    return sounds;
}
// The back end's key for the music, apart from every effect key.
const std::string kMusicKey = "background_music";
} // namespace

Sounds& Sounds::sharedInstance() {
    if (!slot()) slot() = std::make_unique<Sounds>();
    return *slot();
}

// Destroys the previous manager, so a reference taken earlier from sharedInstance() must not be
// used after this.
void Sounds::resetShared() { slot() = std::make_unique<Sounds>(); }

Sounds::SoundPtr Sounds::load(const std::string& name) {
    if (auto it = cache_.find(name); it != cache_.end()) return it->second;
    SoundPtr sound = AudioBackend::current().load(name);
    // A failure is not cached, so the next request for the name asks the back end again.
    if (!sound) {
        logLine("failed to load sound " + name);
        return nullptr;
    }
    cache_[name] = sound;
    return sound;
}

Sounds::SoundPtr Sounds::load(const std::string& name, SoundPtr source) {
    if (auto it = cache_.find(name); it != cache_.end()) return it->second;
    // Without a source this falls back to loading by name.
    if (!source) return load(name);
    cache_[name] = source;
    return source;
}

Sounds::SoundPtr Sounds::loadFromAddress(const std::string& name, const std::string& address) {
    if (auto it = cache_.find(name); it != cache_.end()) return it->second;
    SoundPtr sound = AudioBackend::current().loadStream(address);
    if (!sound) {
        logLine("failed to load sound " + name);
        return nullptr;
    }
    cache_[name] = sound;
    return sound;
}

// Drops only the cache's own reference and stops no channel; the next load() of the name goes to
// the back end.
void Sounds::unload(const std::string& name) { cache_.erase(name); }

void Sounds::play(const std::string& name, double volume) {
    auto it = cache_.find(name);
    if (it == cache_.end()) return;
    playSound(it->second, name, volume);
}

void Sounds::playAny(const std::vector<std::string>& names, double volume) {
    if (names.empty()) return;
    const std::string& name = names[static_cast<std::size_t>(Random::below(static_cast<int>(names.size())))];
    // Goes through the overload that loads by name, so unlike play() it also works for names not
    // yet cached.
    playSound(name, name, volume);
}

Sounds::ChannelPtr Sounds::playSound(const std::string& name, const std::string& key, double volume,
                                     bool loop) {
    const std::string& k = key.empty() ? name : key;
    // Comes before the checks, so whatever played under the key is stopped even when sounds are
    // off or the load fails.
    clearChannel(k);
    if (!sounds_enabled_) return nullptr;
    SoundPtr sound = load(name);
    if (!sound) return nullptr;
    return start(sound, k, volume, loop);
}

Sounds::ChannelPtr Sounds::playSound(const SoundPtr& sound, const std::string& key, double volume,
                                     bool loop) {
    const std::string k = key.empty() ? (sound ? sound->name() : std::string()) : key;
    clearChannel(k);
    if (!sounds_enabled_ || !sound) return nullptr;
    return start(sound, k, volume, loop);
}

Sounds::ChannelPtr Sounds::start(const SoundPtr& sound, const std::string& key, double volume, bool loop) {
    // The back end gets the scaled volume, while the map keeps the plain one: 0.5 at an effects
    // volume of 0.4 plays at 0.2, and raising the effects volume to 1 later gives 0.5. If no
    // channel comes back, nothing is recorded.
    ChannelPtr ch = AudioBackend::current().play(sound, volume * effects_volume_, loop ? LOOP_FOREVER : 0, key);
    if (!ch) return nullptr;
    channels_[key] = ch;
    base_volumes_[key] = volume;
    return ch;
}

// Does nothing for a key without a channel, so a volume cannot be set ahead of the sound.
void Sounds::setVolume(const std::string& key, double volume) {
    if (auto it = channels_.find(key); it != channels_.end() && it->second) {
        base_volumes_[key] = volume;
        it->second->setVolume(volume * effects_volume_);
    }
}

void Sounds::setMusicVolume(double volume) {
    music_volume_ = std::clamp(volume, 0.0, 1.0);
    if (background_music_channel_) background_music_channel_->setVolume(music_base_volume_ * music_volume_);
}

void Sounds::setEffectsVolume(double volume) {
    effects_volume_ = std::clamp(volume, 0.0, 1.0);
    for (auto& [key, ch] : channels_) {
        if (!ch) continue;
        auto base = base_volumes_.find(key);
        ch->setVolume((base == base_volumes_.end() ? 1.0 : base->second) * effects_volume_);
    }
}

void Sounds::clearChannel(const std::string& key) {
    auto it = channels_.find(key);
    if (it == channels_.end()) return;
    ChannelPtr ch = std::move(it->second);
    // The entry is gone before the stop, so anything that stopping sets off would find the key
    // free.
    channels_.erase(it);
    base_volumes_.erase(key);
    if (ch) ch->stop();
}

void Sounds::clearAllChannels() {
    auto all = std::move(channels_);
    // A map that has been moved from is valid but its contents are unspecified, so it is cleared
    // explicitly.
    channels_.clear();
    base_volumes_.clear();
    for (auto& [key, ch] : all)
        if (ch) ch->stop();
}

Sounds::ChannelPtr Sounds::channel(const std::string& key) const {
    auto it = channels_.find(key);
    return it == channels_.end() ? nullptr : it->second;
}

void Sounds::fadeSoundOnDispatch(const ChannelPtr& ch, int frames, FrameDispatch& dispatch) {
    if (!ch) return;
    // At least one tick is needed to reach the stop, and zero would end up as a divisor below.
    if (frames < 1) frames = 1;
    // Shared, so that copies of the callback advance one and the same count.
    auto run = std::make_shared<int>(0);
    // Fixed when the fade begins; the callback does not follow later changes of the music or
    // effects volume.
    const double group = ch == background_music_channel_ ? music_volume_ : effects_volume_;
    dispatch.repeat(frames, [ch, frames, run, group] {
        const int i = ++*run;
        // Over 10 frames, tick 5 leaves 0.5, which squared gives a quarter of the group volume;
        // tick 10 gives zero and stops the channel.
        const double left = static_cast<double>(frames - i) / frames;
        ch->setVolume(left * left * group);
        if (i >= frames) ch->stop();
    });
}

void Sounds::fadeSoundOnDispatch(const std::string& key, int frames, FrameDispatch& dispatch) {
    fadeSoundOnDispatch(channel(key), frames, dispatch);
}

namespace {
// A name never equals a sound object, even if the name would load that very object. Sound objects
// match by identity.
bool sameMusic(const Sounds::Music& a, const Sounds::Music& b) {
    if (a.index() != b.index()) return false;
    if (std::holds_alternative<std::monostate>(a)) return true;
    if (auto* s = std::get_if<std::string>(&a)) return *s == std::get<std::string>(b);
    return std::get<Sounds::SoundPtr>(a) == std::get<Sounds::SoundPtr>(b);
}
} // namespace

Sounds::ChannelPtr Sounds::setBackgroundMusic(const Music& music, double volume) {
    // Asking again for the current music does not restart it, and the volume passed is then
    // ignored.
    if (sameMusic(music, background_sound_)) return background_music_channel_;
    stopMusic();
    // Remembered even while music is disabled, so that enabling it later has something to start.
    background_sound_ = music;
    music_base_volume_ = volume;
    if (music_enabled_) {
        SoundPtr sound;
        if (auto* name = std::get_if<std::string>(&music)) sound = load(*name);
        else if (auto* s = std::get_if<SoundPtr>(&music)) sound = *s;
        if (sound) background_music_channel_ = AudioBackend::current().play(sound, volume * music_volume_, LOOP_FOREVER, kMusicKey);
    }
    return background_music_channel_;
}

void Sounds::stopMusic() {
    if (auto ch = std::move(background_music_channel_)) ch->stop();
    background_music_channel_ = nullptr;
}

void Sounds::restartRememberedMusic() {
    Music taken = std::move(background_sound_);
    // The memory must be emptied first; otherwise setBackgroundMusic() would see the same music
    // and return without starting it.
    background_sound_ = std::monostate{};
    setBackgroundMusic(taken, 0.5);
}

void Sounds::setEnabled(bool on) {
    // The flags are set before the restart, which starts music only if music_enabled_ is already
    // true.
    sounds_enabled_ = on;
    music_enabled_ = on;
    if (on) {
        restartRememberedMusic();
    } else {
        clearAllChannels();
        stopMusic();
    }
}

// Leaves the enabled flags alone: ending a pause with music disabled keeps the choice remembered
// but starts nothing. Effects cut off by the pause are not resumed.
void Sounds::pauseSounds(bool paused) {
    if (paused) {
        clearAllChannels();
        stopMusic();
    } else {
        restartRememberedMusic();
    }
}

} // namespace nubo
