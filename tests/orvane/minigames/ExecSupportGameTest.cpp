/*
 * Plays a note-matching minigame frame by frame through MiniGameHarness and checks its difficulty
 * tables, queue, sounds, key lock and endings. Typically a test starts a game, waits with
 * framesUntilNewNote until a bubble becomes the current note, then calls pressDown on the key that
 * current or otherThan gives. Notes pass from queueNotes to nextNote, a match asks for another,
 * and matching the last one wins, while a wrong key or the time limit loses. The tests do not
 * choose the notes, so they read the current one before pressing. Frame counts are exact:
 * pressDown itself spends one frame, called frame 0, and later counts start from there.
 */
#include "orvane/minigames/ExecSupportGame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "MiniGameHarness.h"
#include "nubo/platform/display/Stage.h"
#include "nubo/platform/display/TextField.h"
#include "orvane/game/rules/Job.h"
#include "orvane/minigames/MiniGameFactory.h"

namespace orvane {
namespace {

using testing::MiniGameHarness;

// The job id that picks this minigame, both for the harness's start and for the factory through
// Job::jobByID.
constexpr int EXEC_SUPPORT = 10;

// The touch goes down on this frame (frame 0 of the press) and is lifted before the next.
void pressDown(MiniGameHarness& h, ExecSupportGame& game, int key) {
    // Keys are numbered from 1 like the notes, while keys() is indexed from 0. A key of 0, which
    // current() gives when no note is on, would index far out of range, so callers make sure of a
    // note first.
    const auto& clip = game.keys()[static_cast<std::size_t>(key - 1)].clip;
    const auto p = MiniGameHarness::centre(*clip);
    h.down(p.x, p.y);
    h.frame();
    h.up(p.x, p.y);
}

// Counts plays of the piano by any key: rfind with position 0 matches only at the start of the
// name, so the digit after the prefix does not matter. Tests compare two counts to see whether a
// press sounded.
int pianoPlays(MiniGameHarness& h) {
    const auto names = h.audio->playedNames();
    return static_cast<int>(std::count_if(names.begin(), names.end(),
                                          [](const std::string& n) { return n.rfind("MG_exec_ass_piano_0", 0) == 0; }));
}

// 0 stands for no current note, which is unambiguous because notes run from 1 to 6.
int current(const ExecSupportGame& game) { return game.nextNote() ? game.nextNote()->note : 0; }
// Gives a valid key that is never the given note: 1 gives 2, 5 gives 6, and 6 wraps round to 1.
int otherThan(int note) { return note % 6 + 1; }

// Frames until the next note is current; -1 when it does not come within `limit`.
int framesUntilNewNote(MiniGameHarness& h, const ExecSupportGame& game, int limit = 30) {
    // Notes are told apart by their bubble and not by their number, since two notes in a row may
    // have the same number.
    const auto* was = game.nextNote() ? game.nextNote()->bubble.get() : nullptr;
    for (int f = 0; f < limit; ++f) {
        // The check comes before the frame, so a result of 10 means ten frames were run. The first
        // pass can never match, hence results start at 1, and a note arriving on the very last
        // frame of the limit still gives -1.
        if (game.nextNote() && game.nextNote()->bubble.get() != was) return f;
        h.frame();
    }
    return -1;
}

// Checks the art that the other tests rely on. The bubble needs six frames because a note is shown
// by stopping the bubble on the frame of the same number.
TEST(ExecSupportGameArt, HasTheSixKeysTheSixBubblesAndBothPlayOuts) {
    MiniGameHarness h;
    auto& art = nubo::ArtLibrary::shared();
    auto scene = art.create("EA_Minigame");
    ASSERT_NE(scene, nullptr);
    for (int n = 1; n <= 6; ++n) EXPECT_NE(scene->childAs<nubo::Clip>("key" + std::to_string(n)), nullptr) << n;
    auto bubble = art.create("EA_Bubble");
    ASSERT_NE(bubble, nullptr);
    EXPECT_EQ(bubble->totalFrames(), 6);
    ASSERT_NE(art.create("EA_Success"), nullptr);
    ASSERT_NE(art.create("EA_Fail"), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<ExecSupportGame>(MiniGameFactory::create(*Job::jobByID(EXEC_SUPPORT))), nullptr);
}

struct Row {
    int d, frames, notes, delay;
};

// Pins the three tables: frames to play, notes in the song, and frames of tempo. They are tested
// as plain static functions first, then once through a started game, so that a game which ignored
// its difficulty would be noticed.
TEST(ExecSupportGameDifficulty, TimeNotesAndTempoByDifficulty) {
    const Row rows[] = {{1, 210, 3, 10}, {2, 152, 4, 8}, {3, 127, 5, 7}, {4, 114, 5, 6}, {5, 105, 5, 6},
                        {6, 99, 5, 6},   {7, 94, 5, 6},  {8, 91, 5, 6},  {9, 88, 6, 5},  {10, 86, 6, 5}};
    for (const auto& r : rows) {
        EXPECT_EQ(ExecSupportGame::timeLimit(r.d), r.frames) << "difficulty " << r.d;
        EXPECT_EQ(ExecSupportGame::noteCount(r.d), r.notes) << "difficulty " << r.d;
        EXPECT_EQ(ExecSupportGame::delayFor(r.d), r.delay) << "difficulty " << r.d;
    }
    // Beyond the tabled difficulties the time must keep shrinking and not stop at the value for
    // 10.
    EXPECT_LT(ExecSupportGame::timeLimit(11), 86);
    MiniGameHarness h;
    auto game = h.start<ExecSupportGame>(9, EXEC_SUPPORT);
    EXPECT_EQ(game->queueNotes().size(), 6u);
    EXPECT_EQ(game->delay(), 5);
    EXPECT_EQ(game->totalFrames(), 88);
}

TEST(ExecSupportGame, TheQueueWaitsAtTheRightAndTheFirstNoteComesOnAfterTheTempo) {
    MiniGameHarness h;
    auto game = h.start<ExecSupportGame>(1, EXEC_SUPPORT);
    ASSERT_EQ(game->queueNotes().size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& q = game->queueNotes()[i];
        EXPECT_GE(q.note, 1);
        EXPECT_LE(q.note, 6);
        EXPECT_EQ(q.bubble->currentFrame(), q.note);
        // Waiting bubbles stand 106 apart from 130 on, so the three of difficulty 1 are at 130,
        // 236 and 342.
        EXPECT_EQ(q.bubble->x(), 130 + 106.0 * static_cast<double>(i));
        EXPECT_EQ(q.bubble->y(), -109);
        EXPECT_EQ(q.bubble->scaleX(), 0.7);
    }
    // The tempo at difficulty 1 is 10 frames, so nine must bring nothing and the tenth must bring
    // the first note.
    h.frames(9);
    EXPECT_FALSE(game->nextNote());
    h.frame();
    ASSERT_TRUE(game->nextNote());
    // A copy, so that the bubble can still be examined whatever nextNote() holds later.
    const auto first = *game->nextNote();
    EXPECT_EQ(game->queueNotes().size(), 2u);
    // It slides in and grows over the tempo; the trumpet sounds it when it gets there.
    auto at = h.soundFrames(10);
    EXPECT_EQ(first.bubble->x(), -10);
    EXPECT_EQ(first.bubble->scaleX(), 1);
    // The rest of the queue moves up one place meanwhile: the bubble that waited at 236 is now at
    // 130.
    EXPECT_EQ(game->queueNotes().front().bubble->x(), 130);
    const std::string trumpet = "MG_exec_ass_trumpet_0" + std::to_string(first.note);
    EXPECT_EQ(at[trumpet], 10);
    auto play = h.audio->lastPlay(trumpet);
    EXPECT_EQ(play->key, "trumpet_notes");
    EXPECT_EQ(play->volume, 0.5);
}

// On a 21:9 screen the queue runs past the stage's edge: notes still outside the design area
// are hidden, and each fades in as it moves up.
TEST(ExecSupportGame, WaitingNotesOutsideTheDesignAreaAreHiddenUntilTheyMoveUp) {
    MiniGameHarness h(1, 2000, 900);
    auto game = h.start<ExecSupportGame>(1, EXEC_SUPPORT);
    h.frame();
    ASSERT_EQ(game->queueNotes().size(), 3u);
    EXPECT_EQ(game->queueNotes()[0].bubble->alpha(), 1);
    EXPECT_EQ(game->queueNotes()[1].bubble->alpha(), 0);
    EXPECT_EQ(game->queueNotes()[2].bubble->alpha(), 0);
    ASSERT_GE(framesUntilNewNote(h, *game), 0);
    // Ten frames, the tempo at difficulty 1, let the queue finish moving up. The note that was
    // hidden in second place is now at the head and visible, and the one behind it is still
    // hidden.
    h.frames(10);
    EXPECT_EQ(game->queueNotes()[0].bubble->alpha(), 1);
    EXPECT_EQ(game->queueNotes()[1].bubble->alpha(), 0);
}

// A match makes didSucceed() true on the press of the last note, but gameover() follows ten frames
// later, so the two are checked apart. At difficulty 1 the next note comes nine frames after a
// press, when the key is free again, so a note that repeats can be pressed at once.
TEST(ExecSupportGame, MatchingEveryNoteWinsAtDifficultyOne) {
    MiniGameHarness h;
    auto game = h.start<ExecSupportGame>(1, EXEC_SUPPORT);
    int matched = 0;
    // The wait also ends the loop: if no further note came it would return -1, and the assertion
    // after the loop would fail where an endless loop would hang.
    while (!game->didSucceed() && !game->didFail() && framesUntilNewNote(h, *game) >= 0) {
        const int note = current(*game);
        pressDown(h, *game, note);
        ++matched;
        auto piano = h.audio->lastPlay("MG_exec_ass_piano_0" + std::to_string(note));
        ASSERT_NE(piano, nullptr);
        EXPECT_EQ(piano->key, "piano_notes");
        EXPECT_EQ(piano->volume, 1);
    }
    ASSERT_TRUE(game->didSucceed());
    EXPECT_EQ(matched, 3);
    auto crowd = h.audio->lastPlay("crowd_medium");
    ASSERT_NE(crowd, nullptr);
    EXPECT_EQ(crowd->volume, 0.5);
    // The last note leaves; the decision follows.
    h.frames(5);
    EXPECT_EQ(game->nextNote()->bubble->alpha(), 0);
    EXPECT_FALSE(game->gameover());
    h.frames(5);
    EXPECT_TRUE(game->gameover());
    ASSERT_TRUE(h.framesUntil([&] { return !h.results().empty(); }, 80));
    EXPECT_EQ(h.results(), (std::vector<bool>{true}));
    // Registered with the game, the crowd stops when it goes.
    EXPECT_TRUE(crowd->finished);
}

// Unlike a win, a loss is decided in the frame of the press, with no delay for a leaving note.
TEST(ExecSupportGame, AWrongKeyFailsAtOnceAndSilencesTheNotes) {
    MiniGameHarness h;
    auto game = h.start<ExecSupportGame>(1, EXEC_SUPPORT);
    h.frames(10);
    const int note = current(*game);
    ASSERT_NE(note, 0);
    pressDown(h, *game, otherThan(note));
    EXPECT_TRUE(game->didFail());
    EXPECT_TRUE(game->gameover());
    EXPECT_FALSE(game->success());
    // The wrong key's piano does start, and is then cut off, so its play is found but marked as
    // stopped.
    auto piano = h.audio->lastPlay("MG_exec_ass_piano_0" + std::to_string(otherThan(note)));
    EXPECT_TRUE(piano->stopped);
    EXPECT_EQ(h.audio->lastPlay("MG_exec_ass_trombone_02")->volume, 0.5);
    // Later presses do nothing at all.
    const int plays = pianoPlays(h);
    h.frames(8);
    // This is the right key, which has not been pressed in this game, so only the failure can be
    // what keeps it silent.
    pressDown(h, *game, note);
    EXPECT_EQ(pianoPlays(h), plays);
    ASSERT_TRUE(h.framesUntil([&] { return !h.results().empty(); }, 80));
    EXPECT_EQ(h.results(), (std::vector<bool>{false}));
}

TEST(ExecSupportGame, TimeRunningOutFails) {
    MiniGameHarness h;
    auto game = h.start<ExecSupportGame>(1, EXEC_SUPPORT);
    // One frame short of the 210 allowed at difficulty 1. Nothing is pressed, so the next frame
    // can end the game only by time.
    h.frames(209);
    EXPECT_FALSE(game->gameover());
    h.frame();
    EXPECT_TRUE(game->didFail());
    EXPECT_NE(h.audio->lastPlay("MG_exec_ass_trombone_02"), nullptr);
    ASSERT_TRUE(h.framesUntil([&] { return !h.results().empty(); }, 80));
    EXPECT_EQ(h.results(), (std::vector<bool>{false}));
}

TEST(ExecSupportGame, PressesBeforeTheFirstNoteOnlyPlayThePiano) {
    MiniGameHarness h;
    auto game = h.start<ExecSupportGame>(1, EXEC_SUPPORT);
    pressDown(h, *game, 2);
    h.frame();
    EXPECT_EQ(pianoPlays(h), 1);
    EXPECT_FALSE(game->gameover());
    EXPECT_EQ(game->queueNotes().size(), 3u);
    // The press and the frame after it used two frames, so these eight make ten. The first note
    // arrives on its usual frame, which shows that the early press neither hurried it nor asked
    // for a second one.
    h.frames(8);
    ASSERT_TRUE(game->nextNote());
    EXPECT_EQ(game->queueNotes().size(), 2u);
}

TEST(ExecSupportGame, APressedKeyDropsAndComesBackUp) {
    MiniGameHarness h;
    auto game = h.start<ExecSupportGame>(1, EXEC_SUPPORT);
    const auto& key = game->keys()[3];
    // Read before the press, because the key is expected at 6 below this height in the press's own
    // frame.
    const double rest = key.clip->y();
    pressDown(h, *game, 4);
    EXPECT_TRUE(key.is_touched);
    EXPECT_EQ(key.clip->y(), rest + 6);
    h.frames(5);  // frames 1 to 5: held 4, then up over 2
    EXPECT_EQ(key.clip->y(), rest);
    // Being back at rest does not free the key: the flag stays set for one more frame, and it is
    // the flag that refuses presses.
    EXPECT_TRUE(key.is_touched);
    h.frame();  // frame 6
    EXPECT_FALSE(key.is_touched);
}

// A second press of the matching key, `after` frames after the first (the first's frame is 0).
struct LockCase {
    int after;
    bool taken;
};

class ExecSupportKeyLock : public ::testing::TestWithParam<LockCase> {};

// The key is freed during frame 6. A press 6 frames after the first goes down before that frame
// runs and is refused, while one 7 frames after is taken. The first note stays current until frame
// 9, so a second press that is taken matches it again and asks for another note.
TEST_P(ExecSupportKeyLock, AKeyTakesPressesAgainFromItsSeventhFrameAndASecondMatchSkipsANote) {
    const auto c = GetParam();
    MiniGameHarness h;
    auto game = h.start<ExecSupportGame>(1, EXEC_SUPPORT);
    ASSERT_EQ(framesUntilNewNote(h, *game), 10);
    const int note = current(*game);
    const int before = pianoPlays(h);
    pressDown(h, *game, note);  // frame 0
    h.frames(c.after - 1);
    pressDown(h, *game, note);  // frame `after`
    EXPECT_EQ(pianoPlays(h) - before, c.taken ? 2 : 1);
    EXPECT_FALSE(game->gameover());
    // Long enough for the requests of both presses to be met. Of three notes one was current and
    // two waited, so one match leaves one waiting and two matches leave none.
    h.frames(20);
    // Each match asked for one more note.
    EXPECT_EQ(game->queueNotes().size(), c.taken ? 0u : 1u);
    ASSERT_TRUE(game->nextNote());
    EXPECT_FALSE(game->gameover());
}

// 6 and 7 lie on either side of the moment the key is freed. 9 is the frame on which the next note
// comes on, and a press there still counts for the old one.
INSTANTIATE_TEST_SUITE_P(Frames, ExecSupportKeyLock,
                         ::testing::Values(LockCase{1, false}, LockCase{6, false}, LockCase{7, true}, LockCase{9, true}),
                         [](const ::testing::TestParamInfo<LockCase>& c) { return "after" + std::to_string(c.param.after); });

class ExecSupportTempo : public ::testing::TestWithParam<int> {};

// The first note takes the full delay, but one asked for by a match takes one frame less when the
// press is counted as frame 0. At difficulty 1 the delay is 10, so the old note is still current
// after frame 8 and replaced after frame 9.
TEST_P(ExecSupportTempo, TheNextNoteComesOnInFrameDelayLessOneAfterAMatch) {
    const int d = GetParam();
    MiniGameHarness h;
    auto game = h.start<ExecSupportGame>(d, EXEC_SUPPORT);
    const int delay = game->delay();
    ASSERT_EQ(framesUntilNewNote(h, *game), delay);
    const auto* first = game->nextNote()->bubble.get();
    pressDown(h, *game, current(*game));  // frame 0
    h.frames(delay - 2);                  // to frame delay - 2
    EXPECT_EQ(game->nextNote()->bubble.get(), first);
    h.frame();  // frame delay - 1
    EXPECT_NE(game->nextNote()->bubble.get(), first);
    // The note that came on has taken the head of the queue's place and grows from there.
    EXPECT_EQ(game->queueNotes().size(), static_cast<std::size_t>(ExecSupportGame::noteCount(d) - 2));
    // From difficulty 3 on it is there before the key takes presses again.
    EXPECT_EQ(delay - 1 < 7, d >= 3);
}

// The delays here are 10, 8, 7 and 5, so the next note comes on frame 9, 7, 6 or 4. Difficulties 2
// and 3 therefore stand on either side of frame 7, when a key takes presses again.
INSTANTIATE_TEST_SUITE_P(Difficulties, ExecSupportTempo, ::testing::Values(1, 2, 3, 9));

// Skipping notes by double matches must not use up the song. When the queue is empty a request
// leaves the current note in place, visible and still to be matched, and only matching that one
// wins.
TEST(ExecSupportGame, AMatchAskingForMoreNotesThanAreLeftKeepsTheLastNoteToMatch) {
    MiniGameHarness h;
    auto game = h.start<ExecSupportGame>(1, EXEC_SUPPORT);
    ASSERT_EQ(framesUntilNewNote(h, *game), 10);
    pressDown(h, *game, current(*game));
    ASSERT_EQ(framesUntilNewNote(h, *game), 9);
    // The second-to-last note, matched twice: the last note comes, then a request finds none.
    ASSERT_EQ(game->queueNotes().size(), 1u);
    const int note = current(*game);
    pressDown(h, *game, note);
    // Puts the second press on frame 7, the first on which the same key is taken again and still
    // two frames before the last note replaces this one.
    h.frames(6);
    pressDown(h, *game, note);
    h.frames(20);
    ASSERT_TRUE(game->nextNote());
    EXPECT_TRUE(game->queueNotes().empty());
    const auto& last = *game->nextNote();
    EXPECT_EQ(last.bubble->alpha(), 1);
    EXPECT_EQ(last.bubble->x(), -10);
    EXPECT_FALSE(game->gameover());
    pressDown(h, *game, last.note);
    EXPECT_TRUE(game->didSucceed());
    ASSERT_TRUE(h.framesUntil([&] { return !h.results().empty(); }, 80));
    EXPECT_EQ(h.results(), (std::vector<bool>{true}));
}

TEST(ExecSupportGame, NumberKeysPressTheKeysExceptUnderThePauseMenu) {
    MiniGameHarness h;
    auto game = h.start<ExecSupportGame>(1, EXEC_SUPPORT);
    // A desktop's instruction names them; both wordings fit the instruction's box.
    auto prompt = game->sceneClip()->findAs<nubo::TextField>("txt_instruction");
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(prompt->text(), ExecSupportGame::DESKTOP_PROMPT);
    // Text is kept clear of the box by a gutter on each side, so twice the gutter is taken from
    // the width that the words may fill.
    for (const char* words : {ExecSupportGame::DESKTOP_PROMPT, "Press the key of each note!"}) {
        prompt->setText(words);
        EXPECT_LE(prompt->textWidth(), prompt->boxWidth() - 2 * nubo::TextField::kGutter) << words;
    }
    // '0' and '7' lie just outside the accepted '1' to '6'. The others are no digits at all.
    for (int code : {int{'0'}, int{'7'}, int{'a'}, 13}) h.stage->keyDown(code);
    h.frame();
    EXPECT_EQ(pianoPlays(h), 0);
    h.stage->keyDown('3');
    // No frame is run between the key and this check, as number keys act at once and do not wait
    // for the next frame.
    EXPECT_NE(h.audio->lastPlay("MG_exec_ass_piano_03"), nullptr);
    EXPECT_TRUE(game->keys()[2].is_touched);
    h.scene->is_paused = true;
    h.stage->keyDown('5');
    // Still 1, the play of key 3, so the key struck during the pause made no sound.
    EXPECT_EQ(pianoPlays(h), 1);
    h.scene->is_paused = false;
    // The whole song by keys.
    ASSERT_GE(framesUntilNewNote(h, *game), 0);
    for (int i = 0; i < 3 && !game->didSucceed(); ++i) {
        // Adding the note to '0' gives the character code of its key, for example '4' for note 4.
        h.stage->keyDown('0' + current(*game));
        if (!game->didSucceed()) {
            ASSERT_GT(framesUntilNewNote(h, *game), 0);
        }
    }
    EXPECT_TRUE(game->didSucceed());
    ASSERT_TRUE(h.framesUntil([&] { return !h.results().empty(); }, 80));
    // The game has gone; its keys with it.
    const int plays = pianoPlays(h);
    h.stage->keyDown('1');
    EXPECT_EQ(pianoPlays(h), plays);
}

struct MissingPlayout {
    const char* name;
    bool win;
    const char* playout;
};

class ExecSupportWithoutPlayout : public ::testing::TestWithParam<MissingPlayout> {};

TEST_P(ExecSupportWithoutPlayout, TheResultIsReportedAtTheDecision) {
    const auto c = GetParam();
    MiniGameHarness h;
    auto game = h.start<ExecSupportGame>(1, EXEC_SUPPORT);
    // Withheld only after the game has started, so just the play-out at the end is affected. The
    // check below matters because with the play-out present the result would come later.
    testing::MissingArt missing({c.playout});
    ASSERT_TRUE(missing.holds());
    // A losing case leaves after its first press, because a wrong key ends the game at once. A
    // winning case plays the song through, and its last wait spans the ten frames up to the
    // decision.
    while (!game->gameover() && framesUntilNewNote(h, *game) >= 0) {
        const int note = current(*game);
        pressDown(h, *game, c.win ? note : otherThan(note));
    }
    ASSERT_TRUE(h.framesUntil([&] { return game->gameover(); }, 30));
    EXPECT_EQ(h.results(), (std::vector<bool>{c.win}));
    // Its keys went with it.
    const int plays = pianoPlays(h);
    // A game that had gone but still listened to the keyboard would play the piano here.
    h.stage->keyDown('1');
    EXPECT_EQ(pianoPlays(h), plays);
}

INSTANTIATE_TEST_SUITE_P(Endings, ExecSupportWithoutPlayout,
                         ::testing::Values(MissingPlayout{"Success", true, "EA_Success"},
                                           MissingPlayout{"Failure", false, "EA_Fail"}),
                         [](const ::testing::TestParamInfo<MissingPlayout>& c) { return std::string(c.param.name); });

TEST(ExecSupportGame, Shots) {
    {
        MiniGameHarness h;
        // At difficulty 3 the next note is there after frame 6, so a press made straight away
        // falls on frame 7, just when the key is free. A repeated note is therefore not lost in
        // the loop below.
        auto game = h.start<ExecSupportGame>(3, EXEC_SUPPORT);
        framesUntilNewNote(h, *game);
        pressDown(h, *game, current(*game));
        framesUntilNewNote(h, *game);
        h.frames(3);
        pressDown(h, *game, current(*game));
        EXPECT_EQ(h.shot(MiniGameHarness::shotPath("exec_play.png")), "");
        while (!game->didSucceed() && framesUntilNewNote(h, *game) >= 0) pressDown(h, *game, current(*game));
        ASSERT_TRUE(game->didSucceed());
        // Ten frames from the last match to the decision, then twenty into the play-out.
        h.frames(10 + 20);
        EXPECT_EQ(h.shot(MiniGameHarness::shotPath("exec_success.png")), "");
    }
    MiniGameHarness h;
    auto game = h.start<ExecSupportGame>(1, EXEC_SUPPORT);
    framesUntilNewNote(h, *game);
    pressDown(h, *game, otherThan(current(*game)));
    // A wrong key is decided at once, so these frames all go into the failure's play-out.
    h.frames(25);
    EXPECT_EQ(h.shot(MiniGameHarness::shotPath("exec_fail.png")), "");
}

} // namespace
} // namespace orvane
