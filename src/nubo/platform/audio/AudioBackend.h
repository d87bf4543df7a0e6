#pragma once

#include <memory>
#include <string>

namespace nubo {

// Sound playback behind the Sounds manager: sounds loaded by art-library symbol name (or
// streamed from an address), played on channels with a gain and a loop count. One back end
// serves the process; headless runs and tests use HeadlessAudio, the game an SDL_mixer one.
class AudioBackend {
public:
    // A loaded sound. Cached by the Sounds manager; the back end keeps the sample data.
    class Sound {
    public:
        virtual ~Sound() = default;
        virtual const std::string& name() const = 0;
    };

    // One playing instance of a sound.
    class Channel {
    public:
        virtual ~Channel() = default;
        // Stopping twice, or after the sound finished, does nothing.
        virtual void stop() = 0;
        // A gain: 0 silent, 1 the sound's own level; values above 1 amplify.
        virtual void setVolume(double gain) = 0;
        virtual double volume() const = 0;
        // True once the sound played to its end or was stopped.
        virtual bool finished() const = 0;
    };

    virtual ~AudioBackend() = default;

    // The sound of the art-library symbol of that name, or null when there is none.
    virtual std::shared_ptr<Sound> load(const std::string& symbol_name) = 0;
    // A sound streamed from an address (file path or URL), or null when it cannot be opened.
    virtual std::shared_ptr<Sound> loadStream(const std::string& address) = 0;
    // Starts the sound from its beginning. `loops` is how many times it goes back to the
    // start after the first pass (0 = play once). `key` names the logical channel the sound
    // manager stores it under, so a back end may map keys onto fixed mixer channels.
    virtual std::shared_ptr<Channel> play(const std::shared_ptr<Sound>& sound, double volume,
                                          int loops, const std::string& key) = 0;
    // Called once per frame by the runtime loop: collects finished reports.
    virtual void update() {}

    // The process-wide back end (a silent HeadlessAudio unless one was set).
    static AudioBackend& current();
    static void setCurrent(std::shared_ptr<AudioBackend> backend);
};

using Sound = AudioBackend::Sound;
using SoundChannel = AudioBackend::Channel;

} // namespace nubo
