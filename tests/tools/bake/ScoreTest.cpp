// The text score format the bank's music and instrument sounds are written in.
#include "Score.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using bake::Score;

TEST(Score, ReadsPartsNotesChordsAndSettings)
{
    const auto s = Score::parse(
        "# a comment\n"
        "tempo 120\nmeter 3\nbars 2\n"
        "part lead program=73 pan=-10 volume=90 reverb=20 velocity=80 legato=0.5 transpose=12\n"
        "| C4/1 F#4+A4/1@100 R/1 | Bb3/2:0.25 C4/1 |  # bar lines are checked\n"
        "part kit drums\n"
        "( kick/1.5 hat/1.5 )*2\n");
    EXPECT_DOUBLE_EQ(s.tempo, 120);
    EXPECT_EQ(s.meter, 3);
    // Two bars of three beats.
    EXPECT_DOUBLE_EQ(s.lengthBeats(), 6);
    // 60 seconds divided by tempo 120.
    EXPECT_DOUBLE_EQ(s.secondsPerBeat(), 0.5);
    ASSERT_EQ(s.parts.size(), 2u);
    const auto& lead = s.parts[0];
    EXPECT_EQ(lead.program, 73);
    EXPECT_EQ(lead.pan, -10);
    EXPECT_FALSE(lead.drums);
    struct Want {
        int key;
        double start, length;
        int velocity;
    };
    // The transpose of 12 turns C4 from 60 into 72 and Bb3 from 58 into 70. Legato 0.5 halves the
    // sounding length of the one-beat notes. Bb3/2:0.25 takes up 2 beats but sounds for 0.25, so
    // the next note starts at 5. The rest adds no note but moves the time on, and @100 applies to
    // both notes of its chord.
    const Want want[] = {{72, 0, 0.5, 80}, {78, 1, 0.5, 100}, {81, 1, 0.5, 100}, {70, 3, 0.25, 80}, {72, 5, 0.5, 80}};
    ASSERT_EQ(lead.notes.size(), std::size(want));
    for (size_t i = 0; i < std::size(want); ++i) {
        EXPECT_EQ(lead.notes[i].key, want[i].key) << i;
        EXPECT_DOUBLE_EQ(lead.notes[i].start, want[i].start) << i;
        EXPECT_DOUBLE_EQ(lead.notes[i].length, want[i].length) << i;
        EXPECT_EQ(lead.notes[i].velocity, want[i].velocity) << i;
    }
    const auto& kit = s.parts[1];
    EXPECT_TRUE(kit.drums);
    // The repeated group gives hits at 0, 1.5, 3 and 4.5, which fill the same 6 beats as the lead.
    ASSERT_EQ(kit.notes.size(), 4u);
    EXPECT_EQ(kit.notes[0].key, 36); // kick
    EXPECT_EQ(kit.notes[1].key, 42); // closed hat
    EXPECT_DOUBLE_EQ(kit.notes[3].start, 4.5);
}

TEST(Score, GlidesAreBoundByTheBendRange)
{
    // A glide is written in signed semitones and may be fractional. The first one uses the whole
    // range of 12, so the limit itself is allowed.
    const auto s = Score::parse("part slide program=57 bend=12\nG4/1~-12 C5/1~+3.5\n");
    EXPECT_DOUBLE_EQ(s.parts[0].notes[0].glide, -12);
    EXPECT_DOUBLE_EQ(s.parts[0].notes[1].glide, 3.5);
    EXPECT_EQ(s.parts[0].bendRange, 12);
}

TEST(Score, NoteNames)
{
    struct Case {
        const char* name;
        int key;
    };
    // The octave number belongs to the letter, not to the resulting pitch: Cb4 is 59, one below
    // C4. The octave may be negative, and the n form gives the key number directly.
    for (const auto& c : {Case{"C4", 60}, Case{"A4", 69}, Case{"C#4", 61}, Case{"Db4", 61}, Case{"B-1", 11},
                          Case{"G9", 127}, Case{"n64", 64}, Case{"Cb4", 59}})
        EXPECT_EQ(Score::keyOf(c.name), c.key) << c.name;
    // Covers a wrong letter, lower case, a missing octave or number, trailing characters and a key
    // number above 127.
    for (const char* bad : {"H4", "C", "c4", "C#", "C4x", "n", "n200"})
        EXPECT_THROW(Score::keyOf(bad), std::runtime_error) << bad;
}

TEST(Score, BadInputIsRejectedNamingTheLine)
{
    struct Case {
        const char* text;
        const char* says;
    };
    // Expected texts without a line number concern the score or a part as a whole, such as a part
    // without notes or an unclosed group.
    const Case cases[] = {
        {"C4/1\n", "line 1: notes before the first part"},
        {"part a\n| C4/1 D4/1 |\n", "line 2: part a: a bar of 2"},
        {"part a\nC4\n", "line 2: note without a duration"},
        {"part a\nC4/0\n", "line 2: duration must be positive"},
        {"part a\nC4/1@200\n", "line 2: velocity"},
        {"part a\nQ4/1\n", "line 2: unknown pitch 'Q4'"},
        {"part a drums\nkazoo/1\n", "line 2: unknown pitch 'kazoo'"},
        {"part a\nC4/1~+5\n", "line 2: glide beyond the part's bend range"},
        {"part a program=128\nC4/1\n", "line 1: program"},
        {"part a colour=red\nC4/1\n", "line 1: unknown part setting 'colour'"},
        {"part a\n( C4/1\n", "'(' without ')*N'"},
        {"part a\nC4/1 )*2\n", "')*N' without '('"},
        {"part a\n", "part a has no notes"},
        {"bars 1\npart a\nC4/4 D4/1\n", "notes past its 1 bars"},
        {"part a\nC4/1\ntempo 90\n", "line 3: tempo must come before the first part"},
        {"", "no parts"},
    };
    for (const auto& c : cases) {
        try {
            Score::parse(c.text);
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const std::runtime_error& e) {
            // The expected text needs to be just a part of the message, so its wording around that
            // part may change. Another exception type is not caught here and fails the test.
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
    }
}
