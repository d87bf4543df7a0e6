/*
 * Renders a score to interleaved stereo floats with FluidSynth, without an audio device. render
 * builds a fresh synthesizer, sets up one channel per part and flattens the notes into a sorted
 * list of timed events. It then alternates between generating samples up to the next event and
 * applying that event. A font or program that cannot be used ends in a std::runtime_error.
 */
#include "FluidRenderer.h"

#include "WavFile.h"

#include <fluidsynth.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <stdexcept>

namespace bake {

namespace {

constexpr int kRate = WavFile::kRate;

// FluidSynth's log callbacks are global to the process, so setting them once covers later
// synthesizers; a null callback drops the message.
void quietLogs()
{
    static std::once_flag once;
    std::call_once(once, [] {
        for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
            fluid_set_log_function(level, nullptr, nullptr);
    });
}

// a is the key or the 14-bit bend value, b the velocity. Releasing before striking matters when a
// key repeats: in the other order the note-off would end the new note.
struct Event {
    long at;   // sample
    int order; // note-offs first, then bends, then note-ons at the same sample
    int kind;  // 0 off, 1 bend, 2 on
    int chan, a, b;
};

} // namespace

struct FluidRenderer::Synth {
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    int font = -1;
    ~Synth()
    {
        // The synthesizer uses the settings, so it goes first. The null checks cover a makeSynth
        // that threw halfway.
        if (synth) delete_fluid_synth(synth);
        if (settings) delete_fluid_settings(settings);
    }
};

FluidRenderer::FluidRenderer(std::filesystem::path soundFont) : font_(std::move(soundFont))
{
    quietLogs();
    // Holding one loaded synthesizer keeps the decoded font in memory between renders, and a
    // missing font fails here instead of at the first render.
    keeper_ = makeSynth();
}

FluidRenderer::~FluidRenderer() = default;

std::unique_ptr<FluidRenderer::Synth> FluidRenderer::makeSynth() const
{
    auto s = std::make_unique<Synth>();
    s->settings = new_fluid_settings();
    if (!s->settings) throw std::runtime_error("synthesizer settings could not be made");
    fluid_settings_setnum(s->settings, "synth.sample-rate", kRate);
    fluid_settings_setint(s->settings, "synth.polyphony", 256);
    fluid_settings_setint(s->settings, "synth.cpu-cores", 1);
    fluid_settings_setint(s->settings, "synth.threadsafe-api", 0);
    // Whole-font loading lets every synthesizer of the process share one decoded copy.
    fluid_settings_setint(s->settings, "synth.dynamic-sample-loading", 0);
    fluid_settings_setint(s->settings, "synth.reverb.active", 1);
    fluid_settings_setint(s->settings, "synth.chorus.active", 1);
    fluid_settings_setnum(s->settings, "synth.reverb.room-size", 0.5);
    fluid_settings_setnum(s->settings, "synth.reverb.damp", 0.35);
    fluid_settings_setnum(s->settings, "synth.reverb.width", 0.9);
    fluid_settings_setnum(s->settings, "synth.reverb.level", 0.8);
    fluid_settings_setnum(s->settings, "synth.gain", 0.3);
    // The settings above must be in place by now, as the synthesizer reads them when it is
    // created.
    s->synth = new_fluid_synth(s->settings);
    if (!s->synth) throw std::runtime_error("synthesizer could not be made");
    std::error_code ec;
    if (!std::filesystem::is_regular_file(font_, ec))
        throw std::runtime_error("sound font " + font_.string() + " is missing (scripts/setup installs it)");
    s->font = fluid_synth_sfload(s->synth, font_.c_str(), 0);
    if (s->font == FLUID_FAILED) throw std::runtime_error("sound font " + font_.string() + " could not be loaded");
    return s;
}

std::vector<float> FluidRenderer::render(const Score& score, double seconds, double tail) const
{
    auto s = makeSynth();
    fluid_synth_t* syn = s->synth;
    const double spb = score.secondsPerBeat();
    auto sample = [&](double beats) { return static_cast<long>(std::lround(beats * spb * kRate)); };

    std::vector<Event> events;
    for (size_t p = 0; p < score.parts.size(); ++p) {
        const auto& part = score.parts[p];
        // The part's index is its MIDI channel, so a score has to fit FluidSynth's default of 16
        // channels.
        const int chan = static_cast<int>(p);
        fluid_synth_set_channel_type(syn, chan, part.drums ? CHANNEL_TYPE_DRUM : CHANNEL_TYPE_MELODIC);
        const int bank = part.drums ? 128 : part.bank;
        if (fluid_synth_program_select(syn, chan, s->font, bank, part.program) != FLUID_OK)
            throw std::runtime_error("part " + part.name + ": the sound font has no program " +
                                     std::to_string(part.program) + " in bank " + std::to_string(bank));
        fluid_synth_cc(syn, chan, 7, part.volume);
        fluid_synth_cc(syn, chan, 10, std::clamp(64 + part.pan, 0, 127));
        fluid_synth_cc(syn, chan, 91, part.reverb);
        fluid_synth_cc(syn, chan, 93, part.chorus);
        fluid_synth_pitch_wheel_sens(syn, chan, part.bendRange);
        // A bend acts on the whole channel. Once one note of a part glides, every note of it
        // starts with a reset to the centre value 8192, or it would inherit the last bend.
        bool glides = false;
        for (const auto& n : part.notes) glides = glides || n.glide != 0;
        for (const auto& n : part.notes) {
            const long on = sample(n.start);
            // At least one sample long, which keeps note-off after note-on and off - on above
            // zero.
            const long off = std::max(on + 1, sample(n.start + n.length));
            if (glides) {
                events.push_back({on, 1, 1, chan, 8192, 0});
                if (n.glide != 0) {
                    // The bend moves in small steps; the synthesizer smooths between them.
                    for (long t = on + 128; t < off; t += 128) {
                        const double share = double(t - on) / double(off - on);
                        // Halfway through a note, a glide equal to the bend range gives 8192 +
                        // 8191 * 0.5, rounded to 12288. The clamp limits larger glides to the
                        // 14-bit range.
                        const int v = static_cast<int>(std::lround(8192 + n.glide / part.bendRange * 8191 * share));
                        events.push_back({t, 1, 1, chan, std::clamp(v, 0, 16383), 0});
                    }
                }
            }
            events.push_back({on, 2, 2, chan, n.key, n.velocity});
            events.push_back({off, 0, 0, chan, n.key, 0});
        }
    }
    std::stable_sort(events.begin(), events.end(), [](const Event& x, const Event& y) {
        return x.at != y.at ? x.at < y.at : x.order < y.order;
    });

    const auto total = static_cast<long>(std::lround((seconds + tail) * kRate));
    std::vector<float> left(static_cast<size_t>(total)), right(static_cast<size_t>(total));
    long done = 0;
    auto renderTo = [&](long upTo) {
        // Events past the end are held to total and add no samples. For several events at one
        // sample, done is already there, so nothing is rendered between them.
        upTo = std::min(upTo, total);
        while (done < upTo) {
            const int n = static_cast<int>(std::min<long>(upTo - done, 4096));
            fluid_synth_write_float(syn, n, left.data() + done, 0, 1, right.data() + done, 0, 1);
            done += n;
        }
    };
    for (const auto& e : events) {
        renderTo(e.at);
        if (e.kind == 2) fluid_synth_noteon(syn, e.chan, e.a, e.b);
        else if (e.kind == 0) fluid_synth_noteoff(syn, e.chan, e.a);
        else fluid_synth_pitch_bend(syn, e.chan, e.a);
    }
    renderTo(total);
    std::vector<float> out(static_cast<size_t>(total) * 2);
    for (long i = 0; i < total; ++i) {
        // Left goes to even and right to odd positions, so the result holds 2 * total floats.
        out[2 * static_cast<size_t>(i)] = left[static_cast<size_t>(i)];
        out[2 * static_cast<size_t>(i) + 1] = right[static_cast<size_t>(i)];
    }
    return out;
}

} // namespace bake
