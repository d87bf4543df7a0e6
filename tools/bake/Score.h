#pragma once

#include <string>
#include <vector>

namespace bake {

// Note data for the synthesizer, read from the small text format described in docs/assets.md:
// `tempo`, `meter` and `bars` lines, then `part NAME key=value ...` lines each followed by the
// part's notes ("C4+E4/2 R/1 kick/0.5@90 G4/1~-2 C5/0.25:1", bar lines "|", repeats
// "( ... )*4").
class Score {
public:
    struct Note {
        int key;                // MIDI key
        double start, length;   // beats; length is the held time
        int velocity;
        double glide;           // semitones the pitch bends to over the note, 0 for none
    };
    struct Part {
        std::string name;
        int program = 0, bank = 0;
        bool drums = false;
        int volume = 100, pan = 0, reverb = 30, chorus = 0;
        int bendRange = 2;
        std::vector<Note> notes;
    };

    // Throws std::runtime_error naming the line and the token on bad input.
    static Score parse(const std::string& text);

    double tempo = 60;      // beats per minute; at 60 a beat is a second
    int meter = 4;          // beats per bar, what bar lines are checked against
    int bars = 0;           // declared length in bars, 0 when not declared
    std::vector<Part> parts;

    double secondsPerBeat() const { return 60.0 / tempo; }
    // The declared length, or else where the last note ends, in beats.
    double lengthBeats() const;

    // MIDI key of a note name such as "C4" (60), "F#3", "Bb5", or "n64".
    static int keyOf(const std::string& name);
    // General MIDI percussion key of a drum name ("kick", "snare", "hat", "clap", ...), -1 if none.
    static int drumKey(const std::string& name);

private:
    static int keyOfName(const std::string& name);
};

} // namespace bake
