#include "SoundBank.h"

#include "WavFile.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <sstream>
#include <stdexcept>

namespace bake {

namespace {

constexpr double kRate = WavFile::kRate;
constexpr double kTau = 2.0 * M_PI;

// A voice with every parameter resolved; one note of a sequence is one voice.
struct Voice {
    std::string wave = "sine";
    double freq = 440, freqEnd = 0; // freqEnd 0: no sweep
    double start = 0, length = 0.2; // length: gate time; the release follows it
    double attack = 0.005, decay = 0.1, sustain = 0.0, release = 0.05;
    double gain = 1.0;
    std::vector<double> harmonics{1.0};
    double vibratoRate = 0, vibratoDepth = 0; // depth in semitones
    double lowpass = 0, lowpassEnd = 0, highpass = 0;
    std::uint32_t seed = 1;
};

double num(const nlohmann::json& j, const char* key, double fallback)
{
    auto it = j.find(key);
    if (it == j.end()) return fallback;
    if (!it->is_number()) throw std::runtime_error(std::string("'") + key + "' is not a number");
    return it->get<double>();
}

std::uint32_t hashName(const std::string& s, std::uint32_t salt)
{
    std::uint32_t h = 2166136261u ^ salt;
    for (unsigned char c : s) h = (h ^ c) * 16777619u;
    return h ? h : 1;
}

// Parameters of a voice from its recipe, layered over an instrument when it names one.
Voice voiceFrom(const nlohmann::json& recipe, const nlohmann::json& instruments)
{
    nlohmann::json merged = nlohmann::json::object();
    if (auto it = recipe.find("instrument"); it != recipe.end()) {
        auto inst = instruments.find(it->get<std::string>());
        if (inst == instruments.end()) throw std::runtime_error("unknown instrument " + it->get<std::string>());
        merged = *inst;
    }
    for (auto& [k, v] : recipe.items()) merged[k] = v;
    Voice v;
    v.wave = merged.value("wave", v.wave);
    if (merged.contains("note")) v.freq = SoundBank::noteFrequency(merged["note"].get<std::string>());
    v.freq = num(merged, "freq", v.freq);
    v.freqEnd = num(merged, "freq_end", 0);
    v.start = num(merged, "start", 0);
    v.length = num(merged, "length", v.length);
    v.attack = num(merged, "attack", v.attack);
    v.decay = num(merged, "decay", v.decay);
    v.sustain = num(merged, "sustain", v.sustain);
    v.release = num(merged, "release", v.release);
    v.gain = num(merged, "gain", 1.0);
    if (merged.contains("harmonics")) v.harmonics = merged["harmonics"].get<std::vector<double>>();
    if (merged.contains("vibrato")) {
        auto vib = merged["vibrato"].get<std::vector<double>>();
        if (vib.size() != 2) throw std::runtime_error("vibrato wants [rate, depth]");
        v.vibratoRate = vib[0];
        v.vibratoDepth = vib[1];
    }
    v.lowpass = num(merged, "lowpass", 0);
    v.lowpassEnd = num(merged, "lowpass_end", 0);
    v.highpass = num(merged, "highpass", 0);
    if (v.length <= 0 || v.attack < 0 || v.decay <= 0 || v.release < 0 || v.freq <= 0)
        throw std::runtime_error("voice has a non-positive length, decay or frequency");
    return v;
}

double envelope(const Voice& v, double t)
{
    auto held = [&v](double u) {
        if (u < v.attack) return u / v.attack;
        return v.sustain + (1.0 - v.sustain) * std::exp(-(u - v.attack) / v.decay);
    };
    if (t < 0) return 0;
    if (t < v.length) return held(t);
    if (v.release <= 0) return 0;
    double r = (t - v.length) / v.release;
    return r >= 1 ? 0 : held(v.length) * (1.0 - r) * (1.0 - r);
}

double waveform(const std::string& wave, double phase, const std::vector<double>& harmonics, double freq)
{
    if (wave == "sine") {
        double s = 0;
        for (size_t h = 0; h < harmonics.size(); ++h) {
            if (freq * double(h + 1) > kRate * 0.45) break;
            s += harmonics[h] * std::sin(phase * double(h + 1));
        }
        return s;
    }
    double p = phase / kTau;
    p -= std::floor(p);
    if (wave == "square") return p < 0.5 ? 0.7 : -0.7;
    if (wave == "saw") return 2.0 * p - 1.0;
    if (wave == "triangle") return p < 0.5 ? 4.0 * p - 1.0 : 3.0 - 4.0 * p;
    throw std::runtime_error("unknown wave " + wave);
}

// Mixes one voice into out; samples past the end wrap to the start when wrap is set.
void renderVoice(const Voice& v, std::vector<float>& out, bool wrap)
{
    const auto first = static_cast<long>(std::lround(v.start * kRate));
    const auto count = static_cast<long>(std::ceil((v.length + v.release) * kRate));
    const long n = static_cast<long>(out.size());
    double phase = 0, lp = 0, lp2 = 0, hpState = 0;
    std::uint32_t noise = v.seed;
    const double total = v.length + v.release;
    for (long i = 0; i < count; ++i) {
        const double t = double(i) / kRate;
        double f = v.freq;
        if (v.freqEnd > 0) f = v.freq * std::pow(v.freqEnd / v.freq, std::min(1.0, t / total));
        if (v.vibratoDepth > 0) f *= std::pow(2.0, v.vibratoDepth / 12.0 * std::sin(kTau * v.vibratoRate * t));
        double s;
        if (v.wave == "noise") {
            noise = noise * 1664525u + 1013904223u;
            s = double(noise >> 8) / double(1u << 23) - 1.0;
        } else {
            s = waveform(v.wave, phase, v.harmonics, f);
            phase += kTau * f / kRate;
            if (phase > kTau * 64) phase -= kTau * 64;
        }
        if (v.lowpass > 0) {
            double fc = v.lowpass;
            if (v.lowpassEnd > 0) fc = v.lowpass * std::pow(v.lowpassEnd / v.lowpass, std::min(1.0, t / total));
            const double a = 1.0 - std::exp(-kTau * fc / kRate);
            lp += a * (s - lp);
            lp2 += a * (lp - lp2);
            s = lp2;
        }
        if (v.highpass > 0) {
            const double a = 1.0 - std::exp(-kTau * v.highpass / kRate);
            hpState += a * (s - hpState);
            s -= hpState;
        }
        long at = first + i;
        if (wrap) at %= n;
        else if (at >= n) break;
        out[static_cast<size_t>(at)] += static_cast<float>(s * envelope(v, t) * v.gain);
    }
}

struct NoteEvent {
    std::vector<double> freqs; // empty: a rest; {0}: an unpitched hit
    double start, length;
};

// "C4+E4/2 R/1 x/0.5": pitches (or a hit, or a rest) and a duration in beats or seconds.
std::vector<NoteEvent> parseNotes(const std::string& text, double unit)
{
    std::vector<NoteEvent> out;
    std::istringstream in(text);
    std::string token;
    double at = 0;
    while (in >> token) {
        auto slash = token.find('/');
        if (slash == std::string::npos) throw std::runtime_error("note without duration: " + token);
        const std::string pitch = token.substr(0, slash);
        const double dur = std::stod(token.substr(slash + 1)) * unit;
        if (!(dur > 0)) throw std::runtime_error("bad duration: " + token);
        NoteEvent e{{}, at, dur};
        if (pitch == "x") e.freqs.push_back(0);
        else if (pitch != "R") {
            std::istringstream parts(pitch);
            std::string p;
            while (std::getline(parts, p, '+')) e.freqs.push_back(SoundBank::noteFrequency(p));
        }
        if (!e.freqs.empty()) out.push_back(e);
        at += dur;
    }
    return out;
}

std::vector<Voice> voicesOf(const std::string& name, const nlohmann::json& sound, const nlohmann::json& instruments,
                            double& totalLength)
{
    const bool loop = sound.value("loop", false);
    const double beat = loop ? 60.0 / num(sound, "bpm", 120) : 1.0;
    const double transpose = std::pow(2.0, num(sound, "transpose", 0) / 12.0);
    const double stretch = num(sound, "stretch", 1.0);
    std::vector<Voice> out;
    const auto& list = sound.at("voices");
    for (size_t vi = 0; vi < list.size(); ++vi) {
        const auto& recipe = list[vi];
        Voice base = voiceFrom(recipe, instruments);
        base.seed = hashName(name, static_cast<std::uint32_t>(vi));
        if (recipe.contains("notes")) {
            // A sequence: each note is the voice re-pitched, its gate a share of the note's time.
            const double unit = recipe.contains("unit") ? num(recipe, "unit", 1.0) : beat;
            const double legato = num(recipe, "legato", 0.9);
            const double offset = base.start;
            std::string text;
            const int repeat = static_cast<int>(num(recipe, "repeat", 1));
            for (int r = 0; r < repeat; ++r) text += recipe["notes"].get<std::string>() + " ";
            auto events = parseNotes(text, unit);
            int k = 0;
            for (const auto& e : events)
                for (double f : e.freqs) {
                    Voice v = base;
                    if (f > 0) {
                        if (v.freqEnd > 0) v.freqEnd *= f / v.freq;
                        v.freq = f;
                    }
                    v.start = offset + e.start;
                    v.length = e.length * legato;
                    v.seed = hashName(name, static_cast<std::uint32_t>(vi * 4096 + static_cast<size_t>(k++)));
                    out.push_back(v);
                }
        } else {
            out.push_back(base);
        }
    }
    for (auto& v : out) {
        v.freq *= transpose;
        v.freqEnd *= transpose;
        v.start *= stretch;
        v.length *= stretch;
        v.release *= stretch;
        v.attack *= stretch;
        v.decay *= stretch;
    }
    if (loop) {
        totalLength = num(sound, "bars", 4) * num(sound, "beats_per_bar", 4) * beat;
    } else {
        totalLength = 0;
        for (const auto& v : out) totalLength = std::max(totalLength, v.start + v.length + v.release);
    }
    return out;
}

} // namespace

SoundBank::SoundBank(const nlohmann::json& bank)
{
    instruments_ = bank.value("instruments", nlohmann::json::object());
    const auto& sounds = bank.at("sounds");
    if (!sounds.is_object()) throw std::runtime_error("'sounds' is not an object");
    for (auto& [name, recipe] : sounds.items()) sounds_[name] = recipe;
}

std::vector<std::string> SoundBank::names() const
{
    std::vector<std::string> out;
    for (const auto& [name, recipe] : sounds_) out.push_back(name);
    return out;
}

nlohmann::json SoundBank::resolve(const std::string& name, int depth) const
{
    auto it = sounds_.find(name);
    if (it == sounds_.end()) throw std::runtime_error("unknown sound " + name);
    if (depth > 8) throw std::runtime_error("sound " + name + ": 'like' chain too long");
    const auto& recipe = it->second;
    if (!recipe.contains("like")) return recipe;
    // A variant: the base recipe with this one's settings on top; transposes and stretches add up.
    nlohmann::json base = resolve(recipe["like"].get<std::string>(), depth + 1);
    for (auto& [k, v] : recipe.items()) {
        if (k == "like") continue;
        if (k == "transpose") base[k] = num(base, "transpose", 0) + v.get<double>();
        else if (k == "stretch") base[k] = num(base, "stretch", 1) * v.get<double>();
        else base[k] = v;
    }
    return base;
}

bool SoundBank::isLoop(const std::string& name) const
{
    return resolve(name).value("loop", false);
}

std::vector<float> SoundBank::render(const std::string& name) const
{
    try {
        const nlohmann::json sound = resolve(name);
        const bool loop = sound.value("loop", false);
        double length = 0;
        auto voices = voicesOf(name, sound, instruments_, length);
        // Loops keep an exact whole number of samples for their bars.
        const auto n = static_cast<size_t>(loop ? std::lround(length * kRate) : std::ceil(length * kRate));
        if (n == 0) throw std::runtime_error("no samples");
        std::vector<float> out(n, 0.0f);
        for (const auto& v : voices) renderVoice(v, out, loop);
        float peak = 0;
        for (float s : out) peak = std::max(peak, std::fabs(s));
        if (peak <= 0) throw std::runtime_error("silent");
        const auto target = static_cast<float>(num(sound, "gain", 0.8));
        for (float& s : out) s *= target / peak;
        return out;
    } catch (const std::exception& e) {
        throw std::runtime_error("sound " + name + ": " + e.what());
    }
}

double SoundBank::noteFrequency(const std::string& note)
{
    static const int semis[] = {9, 11, 0, 2, 4, 5, 7}; // A B C D E F G
    if (note.size() < 2 || note[0] < 'A' || note[0] > 'G') throw std::runtime_error("bad note " + note);
    int semi = semis[note[0] - 'A'];
    size_t i = 1;
    if (note[i] == '#') { ++semi; ++i; }
    else if (note[i] == 'b') { --semi; ++i; }
    if (i >= note.size()) throw std::runtime_error("bad note " + note);
    int octave = std::stoi(note.substr(i));
    int midi = 12 * (octave + 1) + semi;
    return 440.0 * std::pow(2.0, (midi - 69) / 12.0);
}

} // namespace bake
