// Web build only: the native build globs this folder and compiles it to nothing.
#ifdef NUBO_WEB

#include "nubo/platform/audio/WebAudio.h"

#include <emscripten.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "nubo/platform/host/DiagnosticOutput.h"

namespace nubo {

namespace {

// The loudest a gain may make a sound, as the native back end allows.
constexpr double kMaxGain = 4;

// One audio graph for the page: voices -> master gain -> limiter -> speakers. Returns 0 when
// the browser has no Web Audio. The context stays suspended until a gesture resumes it;
// one-shot voices queued more than half a second before that are dropped then.
EM_JS(int, nubo_audio_init, (), {
    if (Module.nuboAudio) return 1;
    var Ctor = window.AudioContext || window.webkitAudioContext;
    if (!Ctor) return 0;
    var ctx;
    try { ctx = new Ctor(); } catch (e) { return 0; }
    var A = Module.nuboAudio = {ctx: ctx, buffers: {}, voices: {}, next: 1, ended: [], failed: [], hidden: false};
    var limiter = ctx.createDynamicsCompressor();
    limiter.threshold.value = -1;
    limiter.knee.value = 0;
    limiter.ratio.value = 20;
    limiter.attack.value = 0.001;
    limiter.release.value = 0.15;
    limiter.connect(ctx.destination);
    A.master = ctx.createGain();
    A.master.connect(limiter);
    var gestures = ["pointerdown", "touchstart", "touchend", "mousedown", "keydown", "click"];
    // Older iOS also wants a sound started inside the gesture: one silent sample.
    var wake = function() {
        // The gesture listeners stay for the life of the page, so a context that stops running
        // later is woken by the next gesture as well. A hidden page is left alone, because the
        // visibility handler suspends it on purpose.
        if (A.hidden || ctx.state === "running" || ctx.state === "closed") return;
        try {
            ctx.resume();
            var s = ctx.createBufferSource();
            s.buffer = ctx.createBuffer(1, 1, ctx.sampleRate);
            s.connect(ctx.destination);
            s.start(0);
        } catch (e) {}
    };
    gestures.forEach(function(g) { window.addEventListener(g, wake, true); });
    ctx.onstatechange = function() {
        // The first time the context runs settles the backlog; everRan keeps later resumes, such
        // as showing the page again, from dropping voices. A one-shot queued 300 ms before that
        // moment still plays, while one queued 2000 ms before is stopped and reported as ended.
        // Looping voices stay whatever their age.
        if (ctx.state !== "running") return;
        if (!A.everRan) {
            A.everRan = true;
            var now = performance.now();
            Object.keys(A.voices).forEach(function(id) {
                var v = A.voices[id];
                if (v.loops === 0 && now - v.queuedAt > 500) A.stopVoice(Number(id), true);
            });
        }
    };
    // Only a context that was playing when the page was hidden comes back by itself.
    document.addEventListener("visibilitychange", function() {
        A.hidden = document.hidden;
        try {
            if (A.hidden) {
                // The state has to be noted before suspend() changes it. A context still waiting
                // for its first gesture stores false here and stays suspended when the page is
                // shown again.
                A.resumeOnShow = ctx.state === "running";
                ctx.suspend();
            } else if (A.resumeOnShow) {
                ctx.resume();
            }
        } catch (e) {}
    });
    A.stopVoice = function(id, report) {
        // Each voice leaves the table here. Deleting the entry first makes a second call for the
        // same id do nothing, and clearing onended keeps this stop from coming back as a natural
        // end. With report set, the id is queued for nubo_audio_take_ended; a stop from C++ passes
        // false, as that side drops the voice itself.
        var v = A.voices[id];
        if (!v) return;
        delete A.voices[id];
        if (v.src) {
            v.src.onended = null;
            try { v.src.stop(); } catch (e) {}
            v.src.disconnect();
        }
        v.gain.disconnect();
        if (report) A.ended.push(id);
    };
    A.startVoice = function(id) {
        // Buffer state 0 is still decoding, 1 is ready and 2 has failed. A voice on a missing or
        // failed buffer ends at once and is reported; on a decoding one its id joins the waiting
        // list, and A.decoded calls back here.
        var v = A.voices[id];
        var b = A.buffers[v.buffer];
        if (!b || b.state === 2) { A.stopVoice(id, true); return; }
        if (b.state === 0) { b.waiting.push(id); return; }
        var src = ctx.createBufferSource();
        src.buffer = b.audio;
        src.connect(v.gain);
        src.onended = function() { A.stopVoice(id, true); };
        v.src = src;
        if (v.loops > 0) {
            src.loop = true;
            src.start(0);
            // Ends the loop after whole passes: a sound of 1.5 seconds with loops 2 stops after
            // 1.5 * 3 = 4.5 seconds. The context's clock stands still while it is suspended, so
            // waiting for a gesture uses up no passes.
            src.stop(ctx.currentTime + b.audio.duration * (v.loops + 1));
        } else {
            src.start(0);
        }
    };
    A.decoded = function(id, audio) {
        // The sound may have been released while the browser was decoding it; the result is then
        // dropped.
        var b = A.buffers[id];
        if (!b) return;
        b.state = audio ? 1 : 2;
        b.audio = audio;
        if (!audio) A.failed.push(b.name);
        var waiting = b.waiting;
        b.waiting = [];
        waiting.forEach(function(v) { if (A.voices[v]) A.startVoice(v); });
    };
    A.decode = function(id, bytes) {
        try {
            // The callbacks carry both outcomes. Where a promise comes back too, it gets an empty
            // catch, or a failed decode would also show up as an unhandled rejection.
            var p = ctx.decodeAudioData(bytes, function(audio) { A.decoded(id, audio); },
                                        function() { A.decoded(id, null); });
            if (p && p.catch) p.catch(function() {});
        } catch (e) {
            A.decoded(id, null);
        }
    };
    return 1;
});

// Whether the browser says it can decode files of that extension; unknown ones are tried.
EM_JS(int, nubo_audio_can_decode, (const char* extension), {
    var types = {".mp3": "audio/mpeg", ".ogg": "audio/ogg; codecs=\"vorbis\"", ".opus": "audio/ogg; codecs=\"opus\"",
                 ".wav": "audio/wav", ".m4a": "audio/mp4", ".aac": "audio/aac", ".flac": "audio/flac",
                 ".webm": "audio/webm"};
    var type = types[UTF8ToString(extension).toLowerCase()];
    if (!type) return 1;
    try { return document.createElement("audio").canPlayType(type) === "" ? 0 : 1; } catch (e) { return 1; }
});

EM_JS(int, nubo_audio_running, (), {
    var A = Module.nuboAudio;
    return A && A.ctx.state === "running" ? 1 : 0;
});

// Starts decoding the bytes; the returned buffer is ready, or failed, at some later frame.
EM_JS(int, nubo_audio_decode, (const char* name, const char* bytes, int size), {
    var A = Module.nuboAudio;
    var id = A.next++;
    A.buffers[id] = {name: UTF8ToString(name), state: 0, audio: null, waiting: []};
    A.decode(id, HEAPU8.slice(bytes, bytes + size).buffer);
    return id;
});

// Returns an id at once, and the download and decoding follow later. A network or status error
// ends in the same failed state as a bad file, so waiting voices end and update() logs the
// address.
EM_JS(int, nubo_audio_fetch, (const char* address), {
    var A = Module.nuboAudio;
    var id = A.next++;
    var url = UTF8ToString(address);
    A.buffers[id] = {name: url, state: 0, audio: null, waiting: []};
    fetch(url).then(function(r) {
        // fetch rejects only when no response arrives, so a status such as 404 has to be turned
        // into an error here.
        if (!r.ok) throw new Error("status " + r.status);
        return r.arrayBuffer();
    }).then(function(bytes) { A.decode(id, bytes); }).catch(function() { A.decoded(id, null); });
    return id;
});

// Voices still waiting for the sound to decode end with it.
EM_JS(void, nubo_audio_release, (int buffer), {
    var A = Module.nuboAudio;
    var b = A && A.buffers[buffer];
    if (!b) return;
    delete A.buffers[buffer];
    b.waiting.forEach(function(v) { A.stopVoice(v, true); });
});

// Buffers and voices draw ids from one counter that starts at 1, so 0 is never a voice. The entry
// must be in the table before startVoice looks it up. On a failed buffer the returned id has
// already ended and waits in the ended list.
EM_JS(int, nubo_audio_play, (int buffer, double gain, int loops), {
    var A = Module.nuboAudio;
    var id = A.next++;
    var g = A.ctx.createGain();
    g.gain.value = gain;
    g.connect(A.master);
    A.voices[id] = {buffer: buffer, gain: g, src: null, loops: loops, queuedAt: performance.now()};
    A.startVoice(id);
    return id;
});

EM_JS(void, nubo_audio_stop, (int voice), {
    var A = Module.nuboAudio;
    if (A) A.stopVoice(voice, false);
});

// A voice that has ended is no longer in the table, and the call then does nothing.
EM_JS(void, nubo_audio_gain, (int voice, double gain), {
    var A = Module.nuboAudio;
    var v = A && A.voices[voice];
    if (v) v.gain.gain.value = gain;
});

// Voices that ended since the last call, at most `max` of them.
EM_JS(int, nubo_audio_take_ended, (int* out, int max), {
    var A = Module.nuboAudio;
    if (!A) return 0;
    var items = A.ended.splice(0, max);
    for (var i = 0; i < items.length; i++) HEAP32[(out >> 2) + i] = items[i];
    return items.length;
});

// The name of the next sound that could not be decoded, or 0 bytes when there is none.
EM_JS(int, nubo_audio_take_failure, (char* out, int size), {
    var A = Module.nuboAudio;
    if (!A || A.failed.length === 0) return 0;
    var name = A.failed.shift();
    stringToUTF8(name, out, size);
    return 1;
});

// A symbol name must stay a file name inside the sounds folder.
bool safeName(const std::string& name) {
    // The leading dot also rules out "..", and both kinds of slash are refused whatever the
    // platform.
    if (name.empty() || name.front() == '.') return false;
    return name.find_first_of("/\\") == std::string::npos && name.find('\0') == std::string::npos;
}

} // namespace

// Shared by the back end and its channels, so a channel that outlives the back end can still erase
// its voice. The weak pointers leave the life of a channel to its callers.
struct WebAudio::State {
    // The channel object of each voice still playing.
    std::unordered_map<int, std::weak_ptr<Channel>> voices;
};

namespace {

class WebSound final : public Sound {
public:
    // Takes over the buffer id, which the destructor releases, so one id must belong to one
    // WebSound only.
    WebSound(std::string name, int buffer) : name_(std::move(name)), buffer_(buffer) {}
    // The page's tables outlive the back end, so this is safe after it has gone.
    ~WebSound() override { nubo_audio_release(buffer_); }
    const std::string& name() const override { return name_; }
    int buffer() const { return buffer_; }

private:
    std::string name_;
    int buffer_;
};

// The C++ side of one voice. done_ turns true once, through stop() or through update() calling
// markFinished(), and from then on no call goes to the page for it.
class WebChannel final : public SoundChannel {
public:
    WebChannel(std::shared_ptr<WebAudio::State> state, std::shared_ptr<Sound> sound, double gain)
        : state_(std::move(state)), sound_(std::move(sound)), gain_(gain) {}

    // Must run before voice() is used as a key, since the id exists only from here on. The cast
    // holds because WebAudio::play has checked the sound's type.
    void start(int loops) {
        voice_ = nubo_audio_play(static_cast<WebSound*>(sound_.get())->buffer(), std::min(gain_, kMaxGain), loops);
    }
    void stop() override {
        if (done_) return;
        done_ = true;
        nubo_audio_stop(voice_);
        state_->voices.erase(voice_);
    }
    void setVolume(double gain) override {
        // Keeps the gain that was asked for and sends the page the capped one: after setVolume(6),
        // volume() returns 6 while the voice plays at 4. Negative gains become 0.
        gain_ = std::max(0.0, gain);
        if (!done_) nubo_audio_gain(voice_, std::min(gain_, kMaxGain));
    }
    double volume() const override { return gain_; }
    bool finished() const override { return done_; }

    void markFinished() { done_ = true; }
    int voice() const { return voice_; }

private:
    std::shared_ptr<WebAudio::State> state_;
    std::shared_ptr<Sound> sound_; // keeps the decoded sound while it plays
    int voice_ = 0;
    double gain_;
    bool done_ = false;
};

} // namespace

WebAudio::WebAudio(std::filesystem::path sounds_dir, std::vector<std::string> extensions)
    : sounds_dir_(std::move(sounds_dir)), extensions_(std::move(extensions)), state_(std::make_shared<State>()) {}

// The audio graph belongs to the page, so a second back end reuses the first one's. Extensions the
// browser rules out are dropped here, which lets load() take the first file it finds without
// asking again.
std::shared_ptr<WebAudio> WebAudio::open(std::filesystem::path sounds_dir, std::vector<std::string> extensions) {
    if (!nubo_audio_init()) {
        logLine("audio unavailable: this browser has no Web Audio");
        return nullptr;
    }
    std::vector<std::string> usable;
    for (auto& ext : extensions)
        if (nubo_audio_can_decode(ext.c_str())) usable.push_back(std::move(ext));
    return std::shared_ptr<WebAudio>(new WebAudio(std::move(sounds_dir), std::move(usable)));
}

WebAudio::~WebAudio() { stopAll(); }

std::shared_ptr<Sound> WebAudio::decodeFile(const std::filesystem::path& file, const std::string& name) {
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The iterators read the stream's buffer directly and leave its flags alone, so this catches a
    // file that could not be opened. An empty file passes and goes to the decoder.
    if (!in.good() && !in.eof()) {
        logLine("sound " + file.string() + " unreadable");
        return nullptr;
    }
    // The page copies the bytes out of the heap during the call, so the local string may go
    // afterwards. Whether they decode is known only later, through update().
    const int buffer = nubo_audio_decode(name.c_str(), bytes.data(), static_cast<int>(bytes.size()));
    return std::make_shared<WebSound>(name, buffer);
}

std::shared_ptr<Sound> WebAudio::load(const std::string& symbol_name) {
    if (!safeName(symbol_name)) return nullptr;
    // Order decides between files of one name: with ".mp3" before ".ogg" and both present, the
    // ".mp3" file is taken.
    for (const auto& ext : extensions_) {
        const auto path = sounds_dir_ / (symbol_name + ext);
        std::error_code ec;
        if (std::filesystem::is_regular_file(path, ec)) return decodeFile(path, symbol_name);
    }
    return nullptr;
}

std::shared_ptr<Sound> WebAudio::loadStream(const std::string& address) {
    if (address.rfind("http://", 0) == 0 || address.rfind("https://", 0) == 0)
        return std::make_shared<WebSound>(address, nubo_audio_fetch(address.c_str()));
    // Other schemes are refused here instead of being tried as a file path.
    if (address.find("://") != std::string::npos) return nullptr;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(address, ec)) return nullptr;
    return decodeFile(address, address);
}

std::shared_ptr<SoundChannel> WebAudio::play(const std::shared_ptr<Sound>& sound, double volume, int loops,
                                             const std::string& key) {
    // A null sound and a sound of another back end both fail this cast.
    if (!dynamic_cast<WebSound*>(sound.get())) return nullptr;
    // A sound still on the key is cut off, as a mixer channel of its own would.
    auto& slot = by_key_[key.empty() ? sound->name() : key];
    if (auto old = slot.lock()) old->stop();
    auto channel = std::make_shared<WebChannel>(state_, sound, std::max(0.0, volume));
    channel->start(std::max(0, loops));
    // The voice may already have ended inside start(). Its id then waits in the page's list, so
    // the next update() finds this entry and marks the channel.
    state_->voices[channel->voice()] = channel;
    slot = channel;
    return channel;
}

void WebAudio::update() {
    char name[512];
    while (nubo_audio_take_failure(name, sizeof name)) logLine(std::string("sound ") + name + " unreadable: the browser cannot decode it");
    // A full batch may mean that more are waiting: 70 ended voices come as 64 and then 6, which
    // ends the loop, while exactly 64 need one more, empty call.
    int ended[64];
    for (;;) {
        const int n = nubo_audio_take_ended(ended, 64);
        for (int i = 0; i < n; ++i) {
            auto it = state_->voices.find(ended[i]);
            // An id that is gone here belongs to a channel stopped after its voice had ended but
            // before this call.
            if (it == state_->voices.end()) continue;
            if (auto c = it->second.lock()) static_cast<WebChannel*>(c.get())->markFinished();
            state_->voices.erase(it);
        }
        if (n < 64) break;
    }
}

void WebAudio::stopAll() {
    // Walks a copy, because stop() erases from the map itself. A voice whose channel object has
    // been dropped by its caller is still playing and is stopped by id.
    auto voices = state_->voices;
    for (auto& [id, w] : voices) {
        if (auto c = w.lock()) c->stop();
        else nubo_audio_stop(id);
    }
    state_->voices.clear();
}

bool WebAudio::running() const { return nubo_audio_running() == 1; }

} // namespace nubo

#endif // NUBO_WEB
