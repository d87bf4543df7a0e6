/*
 * Reads the text of a score into timed notes, and maps note and drum names to MIDI keys. parse
 * works in two passes: the first goes line by line, applies the settings and collects each part's
 * note tokens, and the second sends them through expand and readNotes once the meter is settled.
 * Bad input ends in a std::runtime_error, mostly through fail, which puts the line number in
 * front. That is why tokens carry their line until the notes are built.
 */
#include "Score.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <sstream>
#include <stdexcept>

namespace bake {

namespace {

struct Token {
    std::string text;
    int line;
};

[[noreturn]] void fail(int line, const std::string& what)
{
    throw std::runtime_error("score line " + std::to_string(line) + ": " + what);
}

// Reads a number that must fill the whole string: for "2x" std::stod uses one character of two,
// which fails. std::stod also takes "inf" and "nan", hence the isfinite test.
double number(const std::string& s, int line, const std::string& what)
{
    size_t used = 0;
    double v = 0;
    try {
        v = std::stod(s, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used != s.size() || !std::isfinite(v)) fail(line, "bad " + what + " '" + s + "'");
    return v;
}

int integer(const std::string& s, int line, const std::string& what, int lo, int hi)
{
    const double v = number(s, line, what);
    // The range is checked while the value is still a double, so the cast below cannot overflow.
    // "4.0" passes as 4 and "4.5" fails.
    if (v != std::floor(v) || v < lo || v > hi)
        fail(line, what + " '" + s + "' is not a whole number from " + std::to_string(lo) + " to " + std::to_string(hi));
    return static_cast<int>(v);
}

// Expands "( ... )*N" groups, innermost first.
std::vector<Token> expand(const std::vector<Token>& in, size_t& at, bool nested)
{
    // The position is shared with the nested calls: a nested call returns with it just past its
    // ")*N", so the caller finds the count at at - 1. A body holding its own groups comes back
    // already expanded, so "( A/1 ( B/1 )*2 )*3" gives nine notes.
    std::vector<Token> out;
    while (at < in.size()) {
        const Token& t = in[at++];
        if (t.text == "(") {
            const int line = t.line;
            auto body = expand(in, at, true);
            if (at == 0 || at > in.size() || in[at - 1].text.rfind(")*", 0) != 0) fail(line, "'(' without ')*N'");
            const int times = integer(in[at - 1].text.substr(2), in[at - 1].line, "repeat count", 1, 256);
            for (int r = 0; r < times; ++r) out.insert(out.end(), body.begin(), body.end());
        } else if (t.text.rfind(")*", 0) == 0) {
            if (!nested) fail(t.line, "')*N' without '('");
            return out;
        } else {
            out.push_back(t);
        }
    }
    if (nested) fail(in.empty() ? 0 : in.back().line, "'(' without ')*N'");
    return out;
}

// A part while it is being read. Velocity, legato and transpose are worked into the notes and do
// not reach Score::Part on their own; line is where the part was declared, for the message about a
// part without notes.
struct PartDraft {
    Score::Part part;
    int velocity = 90;
    double legato = 0.95;
    int transpose = 0;
    int line = 0;
    std::vector<Token> tokens;
};

void readNotes(PartDraft& d, int meter)
{
    size_t at = 0;
    // Groups are expanded first, so bar lines inside a repeat are checked on each pass.
    const auto tokens = expand(d.tokens, at, false);
    double now = 0, barStart = 0;
    for (const auto& t : tokens) {
        if (t.text == "|") {
            const double elapsed = now - barStart;
            // A bar line straight after another, or at the very start, has no time behind it and
            // passes. With meter 4, "C4/2 R/1 |" fails at 3 beats. The tolerance of 0.001 lets
            // three notes of 0.3333 fill a beat. Time after the last bar line is not checked.
            if (elapsed > 1e-6 && std::fabs(elapsed - meter) > 1e-3)
                fail(t.line, "part " + d.part.name + ": a bar of " + std::to_string(elapsed) + " beats in " +
                                 std::to_string(meter) + "/4");
            barStart = now;
            continue;
        }
        // The suffixes are cut from the end inwards, so they must be written in the order
        // duration, ":held", "@velocity", "~glide". "C5/0.25:1@90~-2" yields glide -2, velocity
        // 90, held time 1 and duration 0.25; with "~-2@90" the glide would read as "-2@90" and
        // fail.
        std::string s = t.text;
        double glide = 0;
        int velocity = d.velocity;
        if (auto g = s.find('~'); g != std::string::npos) {
            glide = number(s.substr(g + 1), t.line, "glide");
            if (std::fabs(glide) > d.part.bendRange) fail(t.line, "glide beyond the part's bend range: " + t.text);
            s.erase(g);
        }
        if (auto v = s.find('@'); v != std::string::npos) {
            velocity = integer(s.substr(v + 1), t.line, "velocity", 1, 127);
            s.erase(v);
        }
        // Below zero means no held time was written, and the part's legato decides.
        double hold = -1;
        if (auto h = s.find(':'); h != std::string::npos) {
            hold = number(s.substr(h + 1), t.line, "held time");
            if (!(hold > 0)) fail(t.line, "held time must be positive: " + t.text);
            s.erase(h);
        }
        const auto slash = s.find('/');
        if (slash == std::string::npos) fail(t.line, "note without a duration: " + t.text);
        const double beats = number(s.substr(slash + 1), t.line, "duration");
        if (!(beats > 0)) fail(t.line, "duration must be positive: " + t.text);
        const std::string pitches = s.substr(0, slash);
        if (pitches != "R") {
            std::istringstream parts(pitches);
            std::string p;
            while (std::getline(parts, p, '+')) {
                // A drum part tries the drum names first and then falls back to note names. Those
                // are not transposed there, because a drum key picks an instrument and not a
                // pitch.
                int key = d.part.drums ? Score::drumKey(p) : -1;
                if (key < 0) {
                    try {
                        key = Score::keyOf(p) + (d.part.drums ? 0 : d.transpose);
                    } catch (const std::exception&) {
                        fail(t.line, "unknown pitch '" + p + "' in " + t.text);
                    }
                }
                if (key < 0 || key > 127) fail(t.line, "pitch out of range: " + t.text);
                // The notes of a chord share one start. Without a held time, 2 beats at the
                // default legato of 0.95 sound for 1.9.
                d.part.notes.push_back(Score::Note{key, now, hold > 0 ? hold : beats * d.legato, velocity, glide});
            }
        }
        // Time moves on by the written duration and not by the held time, so a note held longer
        // overlaps the ones after it.
        now += beats;
    }
}

} // namespace

// std::stoi throws std::invalid_argument or std::out_of_range, both kinds of std::logic_error;
// they become std::runtime_error here, so callers deal with one type.
int Score::keyOf(const std::string& name)
{
    try {
        return keyOfName(name);
    } catch (const std::logic_error&) { // what std::stoi throws on a missing number
        throw std::runtime_error("bad note " + name);
    }
}

int Score::keyOfName(const std::string& name)
{
    if (name.size() >= 2 && name[0] == 'n') {
        size_t used = 0;
        const int k = std::stoi(name.substr(1), &used);
        // One is added for the leading 'n': text left over after the digits is an error.
        if (used + 1 != name.size() || k < 0 || k > 127) throw std::runtime_error("bad key " + name);
        return k;
    }
    static const int semis[] = {9, 11, 0, 2, 4, 5, 7}; // A B C D E F G
    if (name.size() < 2 || name[0] < 'A' || name[0] > 'G') throw std::runtime_error("bad note " + name);
    // The table is indexed by letter but counts semitones from C, because octave numbers change at
    // C: 'B' is entry 1 and holds 11.
    int semi = semis[name[0] - 'A'];
    size_t i = 1;
    if (name[i] == '#') {
        ++semi;
        ++i;
    } else if (name[i] == 'b') {
        --semi;
        ++i;
    }
    size_t used = 0;
    const int octave = std::stoi(name.substr(i), &used);
    if (i + used != name.size()) throw std::runtime_error("bad note " + name);
    // "Bb5" gives 12 * 6 + 10 = 82, and "F#3" gives 12 * 4 + 6 = 54.
    return 12 * (octave + 1) + semi;
}

int Score::drumKey(const std::string& name)
{
    static const std::map<std::string, int> keys = {
        {"kick", 36},    {"rim", 37},      {"snare", 38},   {"clap", 39},    {"snare2", 40},  {"tomlow", 41},
        {"hat", 42},     {"tommid", 45},   {"pedalhat", 44}, {"openhat", 46}, {"tomhigh", 48}, {"crash", 49},
        {"ride", 51},    {"china", 52},    {"tambourine", 54}, {"splash", 55}, {"cowbell", 56}, {"crash2", 57},
        {"vibraslap", 58}, {"bongohigh", 60}, {"bongolow", 61}, {"conga", 63}, {"timbale", 65}, {"agogo", 67},
        {"cabasa", 69},  {"maracas", 70},  {"whistle", 71}, {"guiro", 73},   {"claves", 75},  {"woodblock", 76},
        {"woodblock2", 77}, {"cuica", 78}, {"triangle", 81}, {"shaker", 82}, {"jingle", 83},  {"chimes", 84},
    };
    auto it = keys.find(name);
    return it == keys.end() ? -1 : it->second;
}

double Score::lengthBeats() const
{
    // A declared length wins even when notes ring past it. Otherwise held times count and closing
    // rests do not: a lone "C4/4" at the default legato is 3.8 beats long.
    if (bars > 0) return double(bars) * meter;
    double end = 0;
    for (const auto& p : parts)
        for (const auto& n : p.notes) end = std::max(end, n.start + n.length);
    return end;
}

Score Score::parse(const std::string& text)
{
    Score score;
    std::vector<PartDraft> drafts;
    std::istringstream in(text);
    std::string raw;
    int lineNo = 0;
    while (std::getline(in, raw)) {
        ++lineNo;
        // A comment starts with '#' at the start of a word; F#4 is a note.
        for (size_t i = 0; i < raw.size(); ++i)
            if (raw[i] == '#' && (i == 0 || std::isspace(static_cast<unsigned char>(raw[i - 1])))) {
                raw.erase(i);
                break;
            }
        std::istringstream words(raw);
        std::vector<std::string> w;
        for (std::string s; words >> s;) w.push_back(s);
        if (w.empty()) continue;
        if (w[0] == "tempo" || w[0] == "meter" || w[0] == "bars") {
            if (w.size() != 2) fail(lineNo, w[0] + " takes one number");
            // These settings hold for the whole score, so one placed between parts is refused
            // rather than seeming to apply from there on.
            if (!drafts.empty()) fail(lineNo, w[0] + " must come before the first part");
            if (w[0] == "tempo") {
                score.tempo = number(w[1], lineNo, "tempo");
                if (score.tempo < 10 || score.tempo > 600) fail(lineNo, "tempo out of range");
            } else if (w[0] == "meter") {
                score.meter = integer(w[1], lineNo, "meter", 1, 32);
            } else {
                score.bars = integer(w[1], lineNo, "bars", 1, 1024);
            }
            continue;
        }
        if (w[0] == "part") {
            if (w.size() < 2) fail(lineNo, "part needs a name");
            if (drafts.size() >= 16) fail(lineNo, "at most 16 parts");
            PartDraft d;
            d.part.name = w[1];
            d.line = lineNo;
            for (size_t i = 2; i < w.size(); ++i) {
                if (w[i] == "drums") {
                    d.part.drums = true;
                    continue;
                }
                const auto eq = w[i].find('=');
                if (eq == std::string::npos) fail(lineNo, "expected key=value, got '" + w[i] + "'");
                const std::string k = w[i].substr(0, eq), v = w[i].substr(eq + 1);
                if (k == "program") d.part.program = integer(v, lineNo, k, 0, 127);
                else if (k == "bank") d.part.bank = integer(v, lineNo, k, 0, 128);
                else if (k == "volume") d.part.volume = integer(v, lineNo, k, 0, 127);
                else if (k == "pan") d.part.pan = integer(v, lineNo, k, -64, 63);
                else if (k == "reverb") d.part.reverb = integer(v, lineNo, k, 0, 127);
                else if (k == "chorus") d.part.chorus = integer(v, lineNo, k, 0, 127);
                else if (k == "velocity") d.velocity = integer(v, lineNo, k, 1, 127);
                else if (k == "transpose") d.transpose = integer(v, lineNo, k, -48, 48);
                else if (k == "bend") d.part.bendRange = integer(v, lineNo, k, 1, 24);
                else if (k == "legato") {
                    d.legato = number(v, lineNo, k);
                    if (!(d.legato > 0 && d.legato <= 4)) fail(lineNo, "legato must be in (0, 4]");
                } else fail(lineNo, "unknown part setting '" + k + "'");
            }
            drafts.push_back(std::move(d));
            continue;
        }
        if (drafts.empty()) fail(lineNo, "notes before the first part: '" + w[0] + "'");
        // Tokens pile up over lines, so a repeat group or a bar may run across several of them.
        for (auto& s : w) drafts.back().tokens.push_back(Token{s, lineNo});
    }
    for (auto& d : drafts) {
        readNotes(d, score.meter);
        if (d.part.notes.empty()) fail(d.line, "part " + d.part.name + " has no notes");
        score.parts.push_back(std::move(d.part));
    }
    if (score.parts.empty()) fail(lineNo, "no parts");
    // With 2 bars of 4 a note may start at 7.9 and ring on, but one starting at 8 is refused. The
    // small margin covers rounding in the summed start times.
    if (score.bars > 0)
        for (const auto& p : score.parts)
            for (const auto& n : p.notes)
                if (n.start >= score.lengthBeats() - 1e-9)
                    throw std::runtime_error("score: part " + p.name + " has notes past its " +
                                             std::to_string(score.bars) + " bars");
    return score;
}

} // namespace bake
