#include "nubo/platform/audio/SdlAudio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

#include "nubo/platform/host/DiagnosticOutput.h"
#include "nubo/platform/host/SharedLibrary.h"

namespace nubo {

namespace {

// The mixer brings its decoders and synthesizers, a good share of the game's libraries. Opened
// with the audio device so a start without sound (headless, tools) never maps them.
struct MixerApi {
    SharedLibrary library{"libSDL2_mixer-2.0.so.0"};
    decltype(&Mix_Init) Init = nullptr;
    decltype(&Mix_Quit) Quit = nullptr;
    decltype(&Mix_OpenAudioDevice) OpenAudioDevice = nullptr;
    decltype(&Mix_CloseAudio) CloseAudio = nullptr;
    decltype(&Mix_QuerySpec) QuerySpec = nullptr;
    decltype(&Mix_RegisterEffect) RegisterEffect = nullptr;
    decltype(&Mix_UnregisterEffect) UnregisterEffect = nullptr;
    decltype(&Mix_AllocateChannels) AllocateChannels = nullptr;
    decltype(&Mix_ChannelFinished) ChannelFinished = nullptr;
    decltype(&Mix_HaltChannel) HaltChannel = nullptr;
    decltype(&Mix_Volume) Volume = nullptr;
    decltype(&Mix_PlayChannel) PlayChannel = nullptr;
    decltype(&Mix_Playing) Playing = nullptr;
    decltype(&Mix_GetChunk) GetChunk = nullptr;
    decltype(&Mix_FreeChunk) FreeChunk = nullptr;
    decltype(&Mix_LoadWAV) LoadWAV = nullptr;
    bool ready = false;

    MixerApi() {
        ready = library.bind(Init, "Mix_Init") &&
                library.bind(Quit, "Mix_Quit") &&
                library.bind(OpenAudioDevice, "Mix_OpenAudioDevice") &&
                library.bind(CloseAudio, "Mix_CloseAudio") &&
                library.bind(QuerySpec, "Mix_QuerySpec") &&
                library.bind(RegisterEffect, "Mix_RegisterEffect") &&
                library.bind(UnregisterEffect, "Mix_UnregisterEffect") &&
                library.bind(AllocateChannels, "Mix_AllocateChannels") &&
                library.bind(ChannelFinished, "Mix_ChannelFinished") &&
                library.bind(HaltChannel, "Mix_HaltChannel") &&
                library.bind(Volume, "Mix_Volume") &&
                library.bind(PlayChannel, "Mix_PlayChannel") &&
                library.bind(Playing, "Mix_Playing") &&
                library.bind(GetChunk, "Mix_GetChunk") &&
                library.bind(FreeChunk, "Mix_FreeChunk") &&
                library.bind(LoadWAV, "Mix_LoadWAV");
    }
};

const MixerApi& mixer() {
    static const MixerApi loaded;
    return loaded;
}

} // namespace

namespace {

constexpr int kMaxAmplify = 4;

// Filled by the mixer's finished callback on the audio thread; drained on the frame thread.
struct FinishedQueue {
    std::mutex lock;
    std::vector<std::pair<int, unsigned>> items;
};
FinishedQueue finished_queue;
// Generation of the sound on each mixer channel, read by the callback.
std::mutex generation_lock;
std::vector<unsigned> generations;

unsigned generationOf(int channel) {
    std::lock_guard<std::mutex> g(generation_lock);
    return channel >= 0 && channel < static_cast<int>(generations.size()) ? generations[channel] : 0;
}

void onChannelFinished(int channel) {
    // Runs under the mixer lock: only note it, never halt or free here.
    const unsigned gen = generationOf(channel);
    std::lock_guard<std::mutex> g(finished_queue.lock);
    finished_queue.items.emplace_back(channel, gen);
}

// Sounds enter the mix 12 dB down, so even a pile-up of loud ones stays inside the mixer's
// 16-bit sum; the master limiter on the mixed output puts the level back and holds peaks
// under -1 dBFS, so several sounds at once never clip.
constexpr int kHeadroom = 4;
constexpr double kCeiling = 29204; // -1 dBFS

void applyHeadroom(Mix_Chunk* chunk, int format) {
    if (format == AUDIO_F32SYS) {
        auto* s = reinterpret_cast<float*>(chunk->abuf);
        for (Uint32 i = 0; i < chunk->alen / 4; ++i) s[i] /= kHeadroom;
    } else {
        auto* s = reinterpret_cast<Sint16*>(chunk->abuf);
        for (Uint32 i = 0; i < chunk->alen / 2; ++i) s[i] = static_cast<Sint16>(s[i] / kHeadroom);
    }
}

// Runs on the audio thread on the final mix: instant attack, so nothing overshoots; a 150 ms
// release, so the level comes back smoothly after the loud moment.
struct Limiter {
    double gain = 1;
    double release = 0;
    int channels = 2;
};
Limiter limiter;

void limitMix(int, void* stream, int len, void* data) {
    auto& l = *static_cast<Limiter*>(data);
    auto* s = static_cast<Sint16*>(stream);
    const int n = len / 2;
    for (int i = 0; i + l.channels <= n; i += l.channels) {
        double peak = 0;
        for (int c = 0; c < l.channels; ++c) peak = std::max(peak, std::fabs(double(s[i + c]) * kHeadroom));
        const double want = peak > kCeiling ? kCeiling / peak : 1.0;
        l.gain = want < l.gain ? want : l.gain + (want - l.gain) * l.release;
        for (int c = 0; c < l.channels; ++c) {
            const double v = std::clamp(double(s[i + c]) * kHeadroom * l.gain, -kCeiling, kCeiling);
            s[i + c] = static_cast<Sint16>(std::lround(v));
        }
    }
}

// A symbol name must stay a file name inside the sounds folder.
bool safeName(const std::string& name) {
    if (name.empty() || name.front() == '.') return false;
    return name.find_first_of("/\\") == std::string::npos && name.find('\0') == std::string::npos;
}

} // namespace

struct SdlAudio::State {
    bool open = true;
    int format = AUDIO_S16SYS;
    // The channel object playing on each mixer channel now.
    std::vector<std::weak_ptr<Channel>> current;
};

namespace {

class SdlSound final : public Sound {
public:
    SdlSound(std::string name, Mix_Chunk* chunk, std::shared_ptr<SdlAudio::State> state)
        : name_(std::move(name)), state_(std::move(state)) {
        chunks_[0] = chunk;
    }
    ~SdlSound() override {
        if (!state_->open) return; // the mixer freed nothing of ours but can no longer be called
        for (auto* c : chunks_)
            if (c) {
                if (c == chunks_[0]) mixer().FreeChunk(c);
                else freeCopy(c);
            }
    }
    const std::string& name() const override { return name_; }

    // The chunk for a gain: the original up to 1, a copy amplified by a whole factor above.
    Mix_Chunk* chunkFor(double gain, int& factor) {
        factor = gain <= 1 ? 1 : std::min(kMaxAmplify, static_cast<int>(std::ceil(gain - 1e-9)));
        if (factor == 1) return chunks_[0];
        if (!chunks_[factor - 1]) chunks_[factor - 1] = amplifiedCopy(factor);
        if (!chunks_[factor - 1]) factor = 1;
        return chunks_[factor - 1] ? chunks_[factor - 1] : chunks_[0];
    }

private:
    Mix_Chunk* amplifiedCopy(int factor) const {
        const Mix_Chunk* src = chunks_[0];
        auto* copy = static_cast<Mix_Chunk*>(SDL_malloc(sizeof(Mix_Chunk)));
        auto* buf = static_cast<Uint8*>(SDL_malloc(src->alen));
        if (!copy || !buf) {
            SDL_free(copy);
            SDL_free(buf);
            return nullptr;
        }
        std::memcpy(buf, src->abuf, src->alen);
        if (state_->format == AUDIO_F32SYS) {
            auto* s = reinterpret_cast<float*>(buf);
            for (Uint32 i = 0; i < src->alen / 4; ++i) s[i] = std::clamp(s[i] * factor, -1.0f, 1.0f);
        } else {
            auto* s = reinterpret_cast<Sint16*>(buf);
            for (Uint32 i = 0; i < src->alen / 2; ++i) s[i] = static_cast<Sint16>(std::clamp(s[i] * factor, -32768, 32767));
        }
        copy->allocated = 0;
        copy->abuf = buf;
        copy->alen = src->alen;
        copy->volume = MIX_MAX_VOLUME;
        return copy;
    }
    static void freeCopy(Mix_Chunk* c) {
        // Halt whatever plays the copy before its buffer goes.
        for (int ch = 0, n = mixer().AllocateChannels(-1); ch < n; ++ch)
            if (mixer().GetChunk(ch) == c && mixer().Playing(ch)) mixer().HaltChannel(ch);
        SDL_free(c->abuf);
        SDL_free(c);
    }

    std::string name_;
    std::shared_ptr<SdlAudio::State> state_;
    Mix_Chunk* chunks_[kMaxAmplify] = {};
};

class SdlChannel final : public SoundChannel {
public:
    SdlChannel(std::shared_ptr<SdlAudio::State> state, std::shared_ptr<Sound> sound, int channel, unsigned gen,
               double gain, int factor)
        : state_(std::move(state)), sound_(std::move(sound)), channel_(channel), gen_(gen), gain_(gain),
          factor_(factor) {}

    void stop() override {
        if (done_) return;
        done_ = true;
        if (live()) mixer().HaltChannel(channel_);
    }
    void setVolume(double gain) override {
        gain_ = std::max(0.0, gain);
        if (live()) mixer().Volume(channel_, mixerVolume());
    }
    double volume() const override { return gain_; }
    bool finished() const override { return done_; }

    int mixerVolume() const {
        // The copy playing is already louder by factor_; the rest is the mixer's volume.
        const double v = std::min(1.0, gain_ / factor_);
        return static_cast<int>(std::lround(v * MIX_MAX_VOLUME));
    }
    void markFinished() { done_ = true; }
    unsigned generation() const { return gen_; }

private:
    bool live() const { return state_->open && generationOf(channel_) == gen_; }

    std::shared_ptr<SdlAudio::State> state_;
    std::shared_ptr<Sound> sound_; // keeps the sample data alive while it plays
    int channel_;
    unsigned gen_;
    double gain_;
    int factor_;
    bool done_ = false;
};

} // namespace

SdlAudio::SdlAudio(std::filesystem::path sounds_dir)
    : sounds_dir_(std::move(sounds_dir)), state_(std::make_shared<State>()) {}

std::shared_ptr<SdlAudio> SdlAudio::open(std::filesystem::path sounds_dir, int frequency) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        logLine(std::string("audio unavailable: ") + SDL_GetError());
        return nullptr;
    }
    if (!mixer().ready) {
        logLine("audio unavailable: " + mixer().library.error());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    mixer().Init(MIX_INIT_OGG);
    // No format changes allowed: the amplified copies assume 16-bit samples.
    if (mixer().OpenAudioDevice(frequency, AUDIO_S16SYS, 2, 1024, nullptr, 0) != 0) {
        logLine(std::string("audio unavailable: ") + Mix_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    std::shared_ptr<SdlAudio> audio(new SdlAudio(std::move(sounds_dir)));
    int freq = 0, channels = 0;
    Uint16 format = AUDIO_S16SYS;
    mixer().QuerySpec(&freq, &format, &channels);
    audio->state_->format = format;
    limiter = Limiter{1.0, 1.0 - std::exp(-1.0 / (0.15 * freq)), channels};
    if (format == AUDIO_S16SYS) mixer().RegisterEffect(MIX_CHANNEL_POST, limitMix, nullptr, &limiter);
    audio->allocated_ = mixer().AllocateChannels(32);
    {
        std::lock_guard<std::mutex> g(generation_lock);
        generations.assign(static_cast<std::size_t>(audio->allocated_), 0);
    }
    audio->state_->current.resize(static_cast<std::size_t>(audio->allocated_));
    mixer().ChannelFinished(onChannelFinished);
    return audio;
}

SdlAudio::~SdlAudio() {
    mixer().ChannelFinished(nullptr);
    mixer().HaltChannel(-1);
    mixer().UnregisterEffect(MIX_CHANNEL_POST, limitMix);
    // Sounds still held elsewhere must not call into a closed mixer; their chunks go with it.
    state_->open = false;
    mixer().CloseAudio();
    mixer().Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    std::lock_guard<std::mutex> g(finished_queue.lock);
    finished_queue.items.clear();
}

std::shared_ptr<Sound> SdlAudio::load(const std::string& symbol_name) {
    if (!safeName(symbol_name)) return nullptr;
    for (const char* ext : {".wav", ".ogg"}) {
        const auto path = sounds_dir_ / (symbol_name + ext);
        std::error_code ec;
        if (!std::filesystem::is_regular_file(path, ec)) continue;
        Mix_Chunk* chunk = mixer().LoadWAV(path.string().c_str());
        if (!chunk) {
            logLine("sound " + path.string() + " unreadable: " + Mix_GetError());
            return nullptr;
        }
        applyHeadroom(chunk, state_->format);
        return std::make_shared<SdlSound>(symbol_name, chunk, state_);
    }
    return nullptr;
}

std::shared_ptr<Sound> SdlAudio::loadStream(const std::string& address) {
    // Only local files: the desktop build streams nothing from the network.
    if (address.find("://") != std::string::npos) return nullptr;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(address, ec)) return nullptr;
    Mix_Chunk* chunk = mixer().LoadWAV(address.c_str());
    if (!chunk) return nullptr;
    applyHeadroom(chunk, state_->format);
    return std::make_shared<SdlSound>(address, chunk, state_);
}

int SdlAudio::channelForKey(const std::string& key) {
    if (auto it = key_channels_.find(key); it != key_channels_.end()) return it->second;
    if (next_channel_ >= allocated_) {
        allocated_ = mixer().AllocateChannels(allocated_ * 2);
        std::lock_guard<std::mutex> g(generation_lock);
        generations.resize(static_cast<std::size_t>(allocated_), 0);
        state_->current.resize(static_cast<std::size_t>(allocated_));
    }
    const int ch = next_channel_++;
    key_channels_[key] = ch;
    return ch;
}

std::shared_ptr<SoundChannel> SdlAudio::play(const std::shared_ptr<Sound>& sound, double volume, int loops,
                                             const std::string& key) {
    auto* s = dynamic_cast<SdlSound*>(sound.get());
    if (!s) return nullptr;
    const int ch = channelForKey(key.empty() ? sound->name() : key);
    // A sound still on the key's channel is cut off and its handle goes stale.
    if (auto old = state_->current[ch].lock()) static_cast<SdlChannel*>(old.get())->markFinished();
    mixer().HaltChannel(ch);
    unsigned gen;
    {
        std::lock_guard<std::mutex> g(generation_lock);
        gen = ++generations[ch];
    }
    volume = std::max(0.0, volume);
    int factor = 1;
    Mix_Chunk* chunk = s->chunkFor(volume, factor);
    auto channel = std::make_shared<SdlChannel>(state_, sound, ch, gen, volume, factor);
    mixer().Volume(ch, channel->mixerVolume());
    if (mixer().PlayChannel(ch, chunk, std::max(0, loops)) < 0) {
        logLine(std::string("sound ") + sound->name() + " did not play: " + Mix_GetError());
        channel->markFinished();
    }
    state_->current[ch] = channel;
    return channel;
}

void SdlAudio::update() {
    std::vector<std::pair<int, unsigned>> items;
    {
        std::lock_guard<std::mutex> g(finished_queue.lock);
        items.swap(finished_queue.items);
    }
    for (auto [ch, gen] : items) {
        if (ch < 0 || ch >= static_cast<int>(state_->current.size())) continue;
        auto c = state_->current[ch].lock();
        if (c && static_cast<SdlChannel*>(c.get())->generation() == gen) static_cast<SdlChannel*>(c.get())->markFinished();
    }
}

void SdlAudio::stopAll() {
    for (auto& w : state_->current)
        if (auto c = w.lock()) c->stop();
    mixer().HaltChannel(-1);
}

} // namespace nubo
