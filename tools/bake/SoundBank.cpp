/*
 * Renders named sounds from JSON recipes to levelled stereo samples. render first resolves a
 * recipe's 'like' chain, then mixes synthesized voices in mono, plays a score through
 * FluidRenderer, or does both and adds them. Loops fold their ringing back over the start, while
 * other sounds are trimmed and faded out; level then brings the result to its loudness target
 * under the limiter. Random noise is seeded from the sound's name and the voice's place in it, so
 * a sound comes out the same regardless of what was rendered before.
 */
#include "SoundBank.h"

#include "SoundMeasure.h"
#include "WavFile.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <deque>
#include <fstream>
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
    // Vocal-tract resonances [Hz, Q, gain], gliding to formantsEnd over the voice when given.
    std::vector<std::array<double, 3>> formants, formantsEnd;
    double jitter = 0;          // semitones of random pitch wander (a rough voice)
    double crackles = 0;        // "crackle": bursts per second
    std::uint32_t seed = 1;
};

// A missing key gives the fallback, but a key with a value of another type is an error, so a
// number typed as text does not silently become the default.
double num(const nlohmann::json& j, const char* key, double fallback)
{
    auto it = j.find(key);
    if (it == j.end()) return fallback;
    if (!it->is_number()) throw std::runtime_error(std::string("'") + key + "' is not a number");
    return it->get<double>();
}

// An FNV-1a hash with the salt mixed into its start value, so voices of one sound get different
// noise. Zero is replaced by 1, so a seed is nonzero.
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
    // The recipe's keys replace the instrument's one by one and as a whole: a recipe with its own
    // "harmonics" drops the instrument's list and does not extend it.
    for (auto& [k, v] : recipe.items()) merged[k] = v;
    Voice v;
    v.wave = merged.value("wave", v.wave);
    if (merged.contains("note")) v.freq = SoundBank::noteFrequency(merged["note"].get<std::string>());
    // An explicit "freq" wins over "note", because the note's pitch serves here as the fallback.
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
    auto bands = [&](const char* key) {
        std::vector<std::array<double, 3>> out;
        if (!merged.contains(key)) return out;
        for (const auto& f : merged[key]) {
            auto b = f.get<std::vector<double>>();
            if (b.size() != 3 || b[0] <= 0 || b[1] <= 0) throw std::runtime_error(std::string(key) + " wants [[Hz, Q, gain], ...]");
            out.push_back({b[0], b[1], b[2]});
        }
        return out;
    };
    v.formants = bands("formants");
    v.formantsEnd = bands("formants_end");
    // renderVoice reads the end band at the same index as each start band, so the two lists must
    // be equally long.
    if (!v.formantsEnd.empty() && v.formantsEnd.size() != v.formants.size())
        throw std::runtime_error("formants_end must list as many bands as formants");
    v.jitter = num(merged, "jitter", 0);
    v.crackles = num(merged, "crackles", 0);
    // decay and freq are used as divisors later and must be above zero. Attack and release may be
    // zero, which envelope handles without dividing by them.
    if (v.length <= 0 || v.attack < 0 || v.decay <= 0 || v.release < 0 || v.freq <= 0)
        throw std::runtime_error("voice has a non-positive length, decay or frequency");
    return v;
}

double envelope(const Voice& v, double t)
{
    auto held = [&v](double u) {
        if (u < v.attack) return u / v.attack;
        // The level falls from 1 toward sustain and covers about 63% of the way in each decay
        // time: with sustain 0.5 it stands near 0.68 after one decay.
        return v.sustain + (1.0 - v.sustain) * std::exp(-(u - v.attack) / v.decay);
    };
    if (t < 0) return 0;
    if (t < v.length) return held(t);
    if (v.release <= 0) return 0;
    double r = (t - v.length) / v.release;
    // The release starts from the level the gate closed on, so there is no jump even when the gate
    // ends within the attack: attack 0.1 and length 0.05 release from 0.5. The fall is squared, so
    // a quarter of that level is left halfway.
    return r >= 1 ? 0 : held(v.length) * (1.0 - r) * (1.0 - r);
}

double waveform(const std::string& wave, double phase, const std::vector<double>& harmonics, double freq)
{
    if (wave == "sine") {
        double s = 0;
        for (size_t h = 0; h < harmonics.size(); ++h) {
            // Partials close to half the sample rate or above it would fold back as false tones.
            // At 44100 Hz the limit is 19845 Hz, so a 5000 Hz voice keeps its first three partials
            // and loses the fourth, at 20000 Hz.
            if (freq * double(h + 1) > kRate * 0.45) break;
            s += harmonics[h] * std::sin(phase * double(h + 1));
        }
        return s;
    }
    // From here on p is the position within one cycle, from 0 up to 1. The triangle, for example,
    // is -1 at 0, passes 0 at a quarter and reaches 1 at a half.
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
    // The gate and the release together; envelope reaches zero at the end of that span.
    const auto count = static_cast<long>(std::ceil((v.length + v.release) * kRate));
    const long n = static_cast<long>(out.size());
    double phase = 0, lp = 0, lp2 = 0, hpState = 0;
    std::uint32_t noise = v.seed;
    auto random = [&noise] {
        // A linear congruential generator on 32-bit wraparound. Its upper 24 bits become a value
        // from -1 up to but not including 1. Wander, noise and crackle draw from this one
        // sequence, so adding or reordering a draw changes the sound of each voice that uses it.
        noise = noise * 1664525u + 1013904223u;
        return double(noise >> 8) / double(1u << 23) - 1.0;
    };
    const double total = v.length + v.release;
    double wander = 0, wanderFrom = 0, wanderTo = 0, burst = 0, burstAmp = 0;
    struct Band {
        double z1 = 0, z2 = 0;
    };
    std::vector<Band> bandState(v.formants.size());
    std::vector<std::array<double, 5>> coef(v.formants.size());
    for (long i = 0; i < count; ++i) {
        const double t = double(i) / kRate;
        double f = v.freq;
        // The sweep moves by equal ratios, as pitch is heard: from 440 to 880 Hz the halfway point
        // is about 622 Hz and not 660.
        if (v.freqEnd > 0) f = v.freq * std::pow(v.freqEnd / v.freq, std::min(1.0, t / total));
        if (v.vibratoDepth > 0) f *= std::pow(2.0, v.vibratoDepth / 12.0 * std::sin(kTau * v.vibratoRate * t));
        if (v.jitter > 0) {
            // A new random target every 10 ms, approached in a straight line.
            const long step = i % 441;
            // The old target becomes the new starting point, so the pitch does not jump. Both
            // begin at 0, so the voice starts on its own pitch.
            if (step == 0) {
                wanderFrom = wanderTo;
                wanderTo = random();
            }
            wander = wanderFrom + (wanderTo - wanderFrom) * double(step) / 441.0;
            f *= std::pow(2.0, v.jitter * wander / 12.0);
        }
        double s;
        if (v.wave == "noise") {
            s = random();
        } else if (v.wave == "crackle") {
            // Sparse short bursts of noise at random strengths: embers popping.
            if (burst <= 0 && (random() + 1) * 0.5 < v.crackles / kRate) {
                // The test above is made once per sample between bursts, so "crackles" of 20 gives
                // a chance of 20 / 44100 each time. A burst lasts 0.8 to 3.8 ms, which is about 35
                // to 168 samples.
                burst = (0.0008 + 0.003 * (random() + 1) * 0.5) * kRate;
                burstAmp = 0.25 + 0.75 * (random() + 1) * 0.5;
            }
            s = burst > 0 ? random() * burstAmp : 0.0;
            burst -= 1;
            burstAmp *= 0.9985;
        } else {
            s = waveform(v.wave, phase, v.harmonics, f);
            phase += kTau * f / kRate;
            // Taking off 64 whole cycles leaves the waveform unchanged, also for the partials,
            // which run at whole multiples of the phase. It keeps the phase small, so long voices
            // lose no precision.
            if (phase > kTau * 64) phase -= kTau * 64;
        }
        if (!v.formants.empty()) {
            // The filter coefficients are worked out anew every 32 samples, which follows the
            // glide closely enough at far less cost. The first time is at sample 0, before they
            // are used.
            if (i % 32 == 0)
                for (size_t b = 0; b < v.formants.size(); ++b) {
                    double fc = v.formants[b][0];
                    if (!v.formantsEnd.empty()) fc += (v.formantsEnd[b][0] - fc) * std::min(1.0, t / total);
                    // The centre is held below half the sample rate, where the filter formulas
                    // stop making sense. A higher Q makes alpha smaller and the band narrower.
                    const double w0 = kTau * std::min(fc, kRate * 0.45) / kRate, alpha = std::sin(w0) / (2 * v.formants[b][1]);
                    const double a0 = 1 + alpha;
                    // Band-pass coefficients in the order b0, b1, b2, a1, a2, divided by a0. The
                    // response is 1 at the centre frequency, so the band's own gain sets how loud
                    // the resonance is.
                    coef[b] = {alpha / a0, 0, -alpha / a0, -2 * std::cos(w0) / a0, (1 - alpha) / a0};
                }
            double sum = 0;
            for (size_t b = 0; b < v.formants.size(); ++b) {
                auto& st = bandState[b];
                const auto& c = coef[b];
                // A biquad in transposed direct form II, with two stored values per band. The
                // bands run side by side on the same input and their sum replaces it, so the
                // unfiltered source is not heard.
                const double y = c[0] * s + st.z1;
                st.z1 = c[1] * s - c[3] * y + st.z2;
                st.z2 = c[2] * s - c[4] * y;
                sum += y * v.formants[b][2];
            }
            s = sum;
        }
        if (v.lowpass > 0) {
            double fc = v.lowpass;
            if (v.lowpassEnd > 0) fc = v.lowpass * std::pow(v.lowpassEnd / v.lowpass, std::min(1.0, t / total));
            // The share of the remaining distance the smoother covers per sample. Two such stages
            // in a row cut the highs more steeply than one.
            const double a = 1.0 - std::exp(-kTau * fc / kRate);
            lp += a * (s - lp);
            lp2 += a * (lp - lp2);
            s = lp2;
        }
        if (v.highpass > 0) {
            const double a = 1.0 - std::exp(-kTau * v.highpass / kRate);
            // The smoothed copy holds the lows; subtracting it leaves the highs.
            hpState += a * (s - hpState);
            s -= hpState;
        }
        // A loop takes the position modulo its length, so a release that crosses the end sounds
        // over the start, and a voice longer than the loop lands on itself. render refuses a
        // length of zero before this point.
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
        // In a loop at 120 bpm the unit is 0.5 s, so "E4/2" lasts one second.
        const double dur = std::stod(token.substr(slash + 1)) * unit;
        if (!(dur > 0)) throw std::runtime_error("bad duration: " + token);
        NoteEvent e{{}, at, dur};
        if (pitch == "x") e.freqs.push_back(0);
        else if (pitch != "R") {
            std::istringstream parts(pitch);
            std::string p;
            while (std::getline(parts, p, '+')) e.freqs.push_back(SoundBank::noteFrequency(p));
        }
        // A rest adds no event, but the line below still moves the time on.
        if (!e.freqs.empty()) out.push_back(e);
        at += dur;
    }
    return out;
}

std::vector<Voice> voicesOf(const std::string& name, const nlohmann::json& sound, const nlohmann::json& instruments,
                            double& totalLength)
{
    const bool loop = sound.value("loop", false);
    // Sequences in loops count in beats and those in other sounds in seconds, unless the voice
    // sets its own "unit".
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
            // The space keeps the last note of one pass apart from the first of the next.
            for (int r = 0; r < repeat; ++r) text += recipe["notes"].get<std::string>() + " ";
            auto events = parseNotes(text, unit);
            int k = 0;
            for (const auto& e : events)
                for (double f : e.freqs) {
                    Voice v = base;
                    if (f > 0) {
                        // The sweep keeps its interval, so its end is scaled before the start
                        // pitch is replaced: a voice from 440 to 220 played at 880 ends at 440.
                        // The other way round the ratio would be 1 and the end would stay at 220.
                        if (v.freqEnd > 0) v.freqEnd *= f / v.freq;
                        v.freq = f;
                    }
                    v.start = offset + e.start;
                    v.length = e.length * legato;
                    // Each note, including each one within a chord, gets a seed of its own, so
                    // repeated noise hits are not copies of one another.
                    v.seed = hashName(name, static_cast<std::uint32_t>(vi * 4096 + static_cast<size_t>(k++)));
                    out.push_back(v);
                }
        } else {
            out.push_back(base);
        }
    }
    // Done after the sequences are laid out, so note starts and gates stretch along with the
    // envelope. An absent sweep stays at 0 through the scaling.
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
        // A loop's length comes from its bars and not from its voices: the defaults of 4 bars, 4
        // beats and 120 bpm give 8 seconds.
        totalLength = num(sound, "bars", 4) * num(sound, "beats_per_bar", 4) * beat;
    } else {
        totalLength = 0;
        for (const auto& v : out) totalLength = std::max(totalLength, v.start + v.length + v.release);
    }
    return out;
}

// Holds peaks under the ceiling: the gain each frame needs, its minimum over a short window,
// smoothed by a moving average no wider than that window, so the smoothed gain never exceeds
// what any frame needs. Loops wrap around so the seam is treated like any other point.
void limit(std::vector<float>& s, double ceiling, bool circular)
{
    const long n = static_cast<long>(s.size() / SoundBank::kChannels);
    if (n == 0) return;
    constexpr long kRadius = 220; // 5 ms
    // The gain per frame, taken from the louder channel and applied to both, so the stereo image
    // does not shift while peaks are held down.
    std::vector<double> need(static_cast<size_t>(n), 1.0);
    bool any = false;
    for (long i = 0; i < n; ++i) {
        double p = 0;
        for (int c = 0; c < SoundBank::kChannels; ++c)
            p = std::max(p, double(std::fabs(s[static_cast<size_t>(i * SoundBank::kChannels + c)])));
        if (p > ceiling) {
            need[static_cast<size_t>(i)] = ceiling / p;
            any = true;
        }
    }
    if (!any) return;
    auto at = [&](const std::vector<double>& v, long i) {
        // The double modulo also brings negative positions into range: -1 becomes n - 1. Without
        // wrapping, frames outside the sound ask for no reduction.
        if (circular) return v[static_cast<size_t>(((i % n) + n) % n)];
        return i < 0 || i >= n ? 1.0 : v[static_cast<size_t>(i)];
    };
    // Sliding minimum (monotonic queue) over [i - r, i + r].
    std::vector<double> low(static_cast<size_t>(n));
    std::deque<std::pair<long, double>> q;
    // The queue holds its values in rising order, so the front is the window's minimum. A value at
    // least as large as the new one can no longer be the minimum and leaves. A frame enters and
    // leaves once at most, so the cost does not grow with the radius.
    for (long j = -kRadius; j < n + kRadius; ++j) {
        const double v = at(need, j);
        while (!q.empty() && q.back().second >= v) q.pop_back();
        q.emplace_back(j, v);
        // The result lags the scan by the radius, so the frames ahead of i are already in the
        // queue.
        const long i = j - kRadius;
        if (i < 0) continue;
        while (q.front().first < i - kRadius) q.pop_front();
        if (i < n) low[static_cast<size_t>(i)] = q.front().second;
    }
    double sum = 0;
    for (long j = -kRadius; j <= kRadius; ++j) sum += at(low, j);
    for (long i = 0; i < n; ++i) {
        // Each minimum in this window was taken over a span that includes frame i, so their mean
        // cannot exceed what i needs. If only frame 1000 needs 0.5, the minimum is 0.5 from 780 to
        // 1220; the gain leaves 1 after frame 559, reaches 0.5 at 1000 and is back at 1 by 1441.
        const double g = std::min(1.0, sum / double(2 * kRadius + 1));
        for (int c = 0; c < SoundBank::kChannels; ++c) {
            auto& x = s[static_cast<size_t>(i * SoundBank::kChannels + c)];
            x = static_cast<float>(x * g);
        }
        // Moves the window one frame on: the value entering on the right is added and the one
        // leaving on the left is subtracted.
        sum += at(low, i + kRadius + 1) - at(low, i - kRadius);
    }
    // Rounding can leave a hair over; the encoder clips at full scale, the ceiling is below it.
    for (auto& x : s) x = std::clamp(x, static_cast<float>(-ceiling), static_cast<float>(ceiling));
}

double loudness(const std::vector<float>& s, bool music)
{
    // Music is measured over its whole length and an effect by its loudest moment, so a short
    // effect is not judged by its fading end.
    return music ? SoundMeasure::integrated(s, SoundBank::kChannels) : SoundMeasure::momentaryMax(s, SoundBank::kChannels);
}

// Brings the sound to its target: a gain, with the limiter taking at most 6 dB off the peaks,
// searched from the raw mix each time so the limiting never compounds.
std::vector<float> level(const std::vector<float>& raw, bool music, bool loop)
{
    const double target = music ? SoundBank::kMusicTarget : SoundBank::kEffectTarget;
    const double peak = SoundMeasure::peak(raw);
    // A silent sound has no gain that reaches the target, and the next line divides by the peak.
    if (peak <= 0) throw std::runtime_error("silent");
    // At this gain the raw peak sits at twice the ceiling, about 6 dB over. A raw peak at half the
    // ceiling therefore allows a gain of up to 4.
    const double most = 2.0 * SoundBank::kCeiling / peak;
    // Turns the missing decibels into a factor: 6 dB too quiet is a gain of about 2.
    double gain = std::min(most, std::pow(10.0, (target - loudness(raw, music)) / 20.0));
    std::vector<float> out;
    for (int round = 0; round < 5; ++round) {
        out = raw;
        for (auto& x : out) x = static_cast<float>(x * gain);
        limit(out, SoundBank::kCeiling, loop);
        const double miss = target - loudness(out, music);
        // Stops within 0.05 dB of the target, or when the sound is still too quiet at the largest
        // gain. In that case it stays below the target rather than being limited harder.
        if (std::fabs(miss) < 0.05 || (miss > 0 && gain >= most)) break;
        gain = std::min(most, gain * std::pow(10.0, miss / 20.0));
    }
    return out;
}

// The score of a sound, with a variant's transpose and stretch applied.
Score scoreOf(const std::string& text, const nlohmann::json& sound)
{
    Score score = Score::parse(text);
    const double transpose = num(sound, "transpose", 0);
    // Keys are whole numbers. The test sees the total that resolve has added up over the 'like'
    // chain.
    if (transpose != std::round(transpose)) throw std::runtime_error("a score transposes by whole semitones");
    for (auto& p : score.parts)
        if (!p.drums)
            for (auto& n : p.notes) {
                n.key += static_cast<int>(transpose);
                if (n.key < 0 || n.key > 127) throw std::runtime_error("transposed out of range");
            }
    // A stretch of 2 turns tempo 120 into 60 and so doubles all times. render compares a loop's
    // "bpm" with this stretched tempo, so a stretched loop has to state the matching one.
    score.tempo /= num(sound, "stretch", 1.0);
    return score;
}

} // namespace

SoundBank::SoundBank(const nlohmann::json& bank, std::filesystem::path folder, std::filesystem::path soundFont)
    : folder_(std::move(folder))
{
    instruments_ = bank.value("instruments", nlohmann::json::object());
    const auto& sounds = bank.at("sounds");
    if (!sounds.is_object()) throw std::runtime_error("'sounds' is not an object");
    bool scores = false;
    for (auto& [name, recipe] : sounds.items()) {
        sounds_[name] = recipe;
        // Checking the recipes as written is enough: a variant that inherits its score does so
        // from another entry of the same bank.
        scores = scores || recipe.contains("score") || recipe.contains("score_file");
    }
    if (scores) {
        if (soundFont.empty()) throw std::runtime_error("the bank plays scores but no sound font was given");
        synth_ = std::make_unique<FluidRenderer>(soundFont);
    }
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
    // Also ends a chain that leads back to itself, which would otherwise recurse without end.
    if (depth > 8) throw std::runtime_error("sound " + name + ": 'like' chain too long");
    const auto& recipe = it->second;
    if (!recipe.contains("like")) return recipe;
    // A variant: the base recipe with this one's settings on top; transposes and stretches add up.
    nlohmann::json base = resolve(recipe["like"].get<std::string>(), depth + 1);
    for (auto& [k, v] : recipe.items()) {
        if (k == "like") continue;
        // A base transposed by 2 with a variant's 3 gives 5, and stretches of 1.5 and 2 give 3.
        // Other settings replace the base's value whole, including the list of voices.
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

bool SoundBank::isMusic(const std::string& name) const
{
    const auto sound = resolve(name);
    // Without a "level" of its own or from its base, a sound counts as music when its name starts
    // with "music_". The name tested is the variant's and not the base's.
    const std::string kind = sound.value("level", name.rfind("music_", 0) == 0 ? "music" : "effect");
    if (kind != "music" && kind != "effect") throw std::runtime_error("level is 'music' or 'effect'");
    return kind == "music";
}

std::string SoundBank::scoreText(const nlohmann::json& sound) const
{
    if (sound.contains("score")) {
        const auto& s = sound["score"];
        if (s.is_string()) return s.get<std::string>();
        if (!s.is_array()) throw std::runtime_error("'score' is a text or a list of lines");
        std::string text;
        // One text line per list entry, so the line number in a score error is the entry's place
        // in the list, counted from 1.
        for (const auto& line : s) text += line.get<std::string>() + "\n";
        return text;
    }
    const auto rel = sound.at("score_file").get<std::string>();
    if (rel.empty() || rel.find("..") != std::string::npos || rel.front() == '/')
        throw std::runtime_error("score_file must name a file beside the bank");
    std::ifstream in(folder_ / rel);
    if (!in) throw std::runtime_error("cannot read score " + (folder_ / rel).string());
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<float> SoundBank::render(const std::string& name) const
{
    try {
        const nlohmann::json sound = resolve(name);
        if (sound.contains("gain")) throw std::runtime_error("'gain' is gone: every sound is levelled to its target");
        const bool loop = sound.value("loop", false);
        const bool music = isMusic(name);
        const bool hasScore = sound.contains("score") || sound.contains("score_file");
        std::vector<float> mono;
        double length = 0;
        if (sound.contains("voices")) {
            auto voices = voicesOf(name, sound, instruments_, length);
            // A loop rounds to the nearest sample to hold its tempo; other sounds round up so the
            // last partial sample is not cut.
            const auto n = static_cast<size_t>(loop ? std::lround(length * kRate) : std::ceil(length * kRate));
            if (n == 0) throw std::runtime_error("no samples");
            mono.assign(n, 0.0f);
            for (const auto& v : voices) renderVoice(v, mono, loop);
        } else if (!hasScore) {
            throw std::runtime_error("neither voices nor a score");
        }
        std::vector<float> played; // stereo
        size_t loopFrames = 0;
        if (hasScore) {
            if (!synth_) throw std::runtime_error("no sound font");
            const Score score = scoreOf(scoreText(sound), sound);
            const double seconds = score.lengthBeats() * score.secondsPerBeat();
            if (loop) {
                // Voices are timed by the recipe and the notes by the score, so a difference would
                // let the two drift apart within one loop. A looped score thus needs these three
                // settings spelled out in the recipe.
                if (num(sound, "bpm", 0) != score.tempo || num(sound, "bars", 0) != score.bars ||
                    num(sound, "beats_per_bar", 0) != score.meter)
                    throw std::runtime_error("bpm, bars and beats_per_bar must match the score's tempo, bars and meter");
                loopFrames = static_cast<size_t>(std::lround(seconds * kRate));
            }
            // The tail catches what rings after the last beat. A loop folds it over its start
            // further down, and other sounds have it trimmed.
            played = synth_->render(score, seconds, num(sound, "tail", loop ? 4.0 : 1.5));
            const double scoreGain = num(sound, "score_gain", 1.0);
            for (auto& x : played) x = static_cast<float>(x * scoreGain);
        }
        if (loop && !loopFrames) loopFrames = mono.size();
        const size_t frames = std::max(played.size() / kChannels, mono.size());
        std::vector<float> out(frames * kChannels, 0.0f);
        for (size_t i = 0; i < played.size(); ++i) out[i] = played[i];
        // The voices are mono and go equally to both channels on top of the score.
        for (size_t i = 0; i < mono.size(); ++i)
            for (int c = 0; c < kChannels; ++c) out[i * kChannels + static_cast<size_t>(c)] += mono[i];
        if (loop) {
            // Whatever rings past the loop's end sounds again over its start.
            std::vector<float> folded(loopFrames * kChannels, 0.0f);
            // In an 8 second loop, what rings at 9 seconds is added at 1 second. The modulo also
            // copes with a tail longer than the loop, which goes round more than once.
            for (size_t i = 0; i < out.size(); ++i) folded[i % folded.size()] += out[i];
            out.swap(folded);
        } else {
            // Trim the silence the tail leaves, then a short fade so nothing ends on a step.
            const double peak = SoundMeasure::peak(out);
            // Becomes the number of frames to keep, up to the last sample above 0.0003 of the
            // peak, about 70 dB below it. For a silent sound it stays 0, and the empty result is
            // reported below.
            size_t last = 0;
            for (size_t i = 0; i < out.size(); ++i)
                if (std::fabs(out[i]) > peak * 3e-4) last = i / kChannels + 1;
            const size_t fade = std::min<size_t>(441, last);
            out.resize(last * kChannels);
            for (size_t i = 0; i < fade; ++i) {
                // Counts backward from the end: the last frame gets 0 and the gain rises toward 1
                // over up to 441 frames.
                const float g = static_cast<float>(double(i) / double(fade));
                for (int c = 0; c < kChannels; ++c) out[(last - 1 - i) * kChannels + static_cast<size_t>(c)] *= g;
            }
        }
        if (out.empty()) throw std::runtime_error("no samples");
        return level(out, music, loop);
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
    // "A4" is 12 * 5 + 9 = 69 and gives 440 Hz; "C4" is 60, nine semitones lower, and gives about
    // 261.6 Hz.
    return 440.0 * std::pow(2.0, (midi - 69) / 12.0);
}

} // namespace bake
