/*
 * Checks the rules Sounds keeps on top of the audio backend: one sound per key, cached loading,
 * remembered background music, and volumes made of a sound's own level times the player's setting.
 * Calls go to the shared Sounds instance, and a headless backend records each play with its
 * volume, loop count and stopped state for the tests to inspect. Log lines are captured by a
 * recording output. Switching sounds off or pausing stops whatever is playing, and only the music
 * comes back afterwards.
 */
#include "nubo/utils/Sounds.h"

#include <gtest/gtest.h>

#include "nubo/platform/host/DiagnosticOutput.h"
#include "nubo/platform/audio/HeadlessAudio.h"
#include "nubo/utils/FrameDispatch.h"

namespace nubo {
namespace {

class SoundsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The backend knows just these names; loading another one fails, which the missing symbol
        // test relies on.
        audio = std::make_shared<HeadlessAudio>(std::set<std::string>{
            "UI_click_01", "UI_click_02", "music_title", "music_gameplay_loop", "MG_a", "MG_b"});
        AudioBackend::setCurrent(audio);
        out = std::make_shared<RecordingOutput>();
        DiagnosticOutput::setCurrent(out);
        Sounds::resetShared();
    }
    void TearDown() override {
        // Reset while the backend and the output are still installed.
        Sounds::resetShared();
        AudioBackend::setCurrent(nullptr);
        DiagnosticOutput::setCurrent(nullptr);
    }
    Sounds& s() { return Sounds::sharedInstance(); }
    std::shared_ptr<HeadlessAudio> audio;
    std::shared_ptr<RecordingOutput> out;
};

TEST_F(SoundsTest, ASoundOnAKeyCutsOffTheOneBefore) {
    s().playSound("UI_click_01", "click", 0.2);
    s().playSound("MG_a");
    s().playSound("UI_click_02", "click", 0.1);
    auto first = audio->lastPlay("UI_click_01");
    auto second = audio->lastPlay("UI_click_02");
    EXPECT_TRUE(first->stopped);
    EXPECT_FALSE(second->finished);
    EXPECT_EQ(second->key, "click");
    EXPECT_DOUBLE_EQ(second->volume, 0.1);
    EXPECT_FALSE(audio->lastPlay("MG_a")->stopped);  // its own key
    EXPECT_EQ(audio->loadCount("UI_click_01"), 1);
    s().playSound("UI_click_01", "click");
    EXPECT_EQ(audio->loadCount("UI_click_01"), 1);  // cached
}

TEST_F(SoundsTest, DisabledEffectsReturnNoneButStillStopTheKey) {
    auto ch = s().playSound("MG_a", "k");
    ASSERT_TRUE(ch);
    s().setEnabled(false);
    auto before = audio->plays().size();
    EXPECT_EQ(s().playSound("MG_b", "k"), nullptr);
    // An unchanged count shows that the refused sound did not reach the backend at all.
    EXPECT_EQ(audio->plays().size(), before);
    EXPECT_TRUE(audio->lastPlay("MG_a")->stopped);
}

TEST_F(SoundsTest, MissingSymbolLogsAndRetriesNextTime) {
    EXPECT_EQ(s().playSound("MG_missing"), nullptr);
    EXPECT_EQ(s().playSound("MG_missing"), nullptr);
    // Two lines for two calls: a failed load is not cached, so a symbol that turns up later could
    // still be played.
    EXPECT_EQ(out->lines, (std::vector<std::string>{"failed to load sound MG_missing",
                                                    "failed to load sound MG_missing"}));
}

TEST_F(SoundsTest, PlayUsesOnlyCachedSoundsAndPlayAnyOfOne) {
    // Not loaded yet, so play does nothing; unlike playSound and playAny it does not load by
    // itself.
    s().play("MG_a");
    EXPECT_TRUE(audio->plays().empty());
    s().load("MG_a");
    s().play("MG_a", 0.7);
    ASSERT_EQ(audio->plays().size(), 1u);
    EXPECT_DOUBLE_EQ(audio->plays()[0]->volume, 0.7);
    // A list of one leaves no choice, which makes the result predictable.
    for (int i = 0; i < 3; ++i) s().playAny({"MG_b"});
    EXPECT_EQ(audio->playedNames(), (std::vector<std::string>{"MG_a", "MG_b", "MG_b", "MG_b"}));
}

TEST_F(SoundsTest, LoopedEffectsLoop65535Times) {
    s().playSound("MG_a", "counter", 1, true);
    EXPECT_EQ(audio->lastPlay("MG_a")->loops, 65535);
}

TEST_F(SoundsTest, SameBackgroundMusicIsNotRestarted) {
    auto ch = s().setBackgroundMusic("music_title", 0.5);
    ASSERT_TRUE(ch);
    // Asking for the music already playing returns its channel and ignores the new volume, so it
    // stays at 0.5.
    EXPECT_EQ(s().setBackgroundMusic("music_title", 0.9), ch);
    ASSERT_EQ(audio->plays().size(), 1u);
    EXPECT_DOUBLE_EQ(audio->plays()[0]->volume, 0.5);
    EXPECT_EQ(audio->plays()[0]->loops, 65535);

    s().setBackgroundMusic("music_gameplay_loop", 0.4);
    EXPECT_TRUE(audio->lastPlay("music_title")->stopped);
    // An empty Music means none: the current piece stops and there is no channel to return.
    EXPECT_EQ(s().setBackgroundMusic(Sounds::Music{}), nullptr);
    EXPECT_TRUE(audio->lastPlay("music_gameplay_loop")->stopped);
}

TEST_F(SoundsTest, EnableRestartsRememberedMusicAtHalfVolume) {
    s().setBackgroundMusic("music_gameplay_loop", 0.4);
    s().playSound("MG_a");
    s().setEnabled(false);
    EXPECT_TRUE(audio->playing().empty());
    EXPECT_EQ(s().backgroundMusicChannel(), nullptr);
    s().setEnabled(true);
    auto again = audio->playing();
    ASSERT_EQ(again.size(), 1u);  // stopped effects are not resumed
    EXPECT_EQ(again[0]->name, "music_gameplay_loop");
    // The piece is remembered but not its volume: it was started at 0.4 and comes back at 0.5.
    EXPECT_DOUBLE_EQ(again[0]->volume, 0.5);
    // Music, effect and the restarted music make three; the restart is a new play.
    EXPECT_EQ(audio->plays().size(), 3u);
}

TEST_F(SoundsTest, MusicChosenWhileDisabledPlaysOnEnable) {
    s().setEnabled(false);
    EXPECT_EQ(s().setBackgroundMusic("music_title"), nullptr);
    EXPECT_TRUE(audio->plays().empty());
    s().setEnabled(true);
    // The request returned no channel but was still remembered, so enabling starts it.
    EXPECT_EQ(audio->playedNames(), std::vector<std::string>{"music_title"});
}

TEST_F(SoundsTest, PauseStopsEverythingAndResumesOnlyEnabledMusic) {
    s().setBackgroundMusic("music_title");
    s().playSound("MG_a");
    s().pauseSounds(true);
    EXPECT_TRUE(audio->playing().empty());
    s().pauseSounds(false);
    ASSERT_EQ(audio->playing().size(), 1u);
    EXPECT_EQ(audio->playing()[0]->name, "music_title");

    s().setEnabled(false);
    s().pauseSounds(true);
    // Ending a pause must not switch sounds back on for a player who had them off.
    s().pauseSounds(false);
    EXPECT_TRUE(audio->playing().empty());
    EXPECT_FALSE(s().soundsEnabled());
}

TEST_F(SoundsTest, FadeSetsQuadraticVolumesThenStops) {
    FrameDispatch d;
    auto ch = s().playSound("MG_a", "k", 1);
    // The fade is driven by the dispatcher's ticks, so nothing changes until d.tick() is called.
    s().fadeSoundOnDispatch("k", 10, d);
    auto p = audio->lastPlay("MG_a");
    for (int i = 0; i < 9; ++i) d.tick();
    EXPECT_FALSE(p->finished);
    d.tick();
    EXPECT_TRUE(p->stopped);
    // After tick i of 10 the volume is ((10 - i) / 10) squared: 0.81 after the first, 0.25 after
    // the fifth. The leading 1 is the volume at the start of play, and tick 10 both sets 0 and
    // stops the sound.
    std::vector<double> expected{1, 0.81, 0.64, 0.49, 0.36, 0.25, 0.16, 0.09, 0.04, 0.01, 0};
    ASSERT_EQ(p->volumes.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(p->volumes[i], expected[i], 1e-12);
    s().fadeSoundOnDispatch("nothing here", 5, d);
    // An unknown key leaves nothing scheduled, and the finished fade has left nothing behind
    // either.
    EXPECT_EQ(d.pendingCount(), 0);
}

TEST_F(SoundsTest, ClearChannelAndSetVolumeByKey) {
    s().playSound("MG_a", "k");
    s().setVolume("k", 0.3);
    // No sound has this key, so the call has no effect.
    s().setVolume("none", 0.3);
    EXPECT_DOUBLE_EQ(audio->lastPlay("MG_a")->volume, 0.3);
    s().clearChannel("k");
    EXPECT_TRUE(audio->lastPlay("MG_a")->stopped);
    EXPECT_EQ(s().channel("k"), nullptr);
}

TEST_F(SoundsTest, PlayerVolumesScaleMusicAndEffectsApartPlayingOnesAtOnce) {
    s().setBackgroundMusic("music_title", 0.5);
    s().playSound("MG_a", "loop", 0.8, true);
    auto music = audio->lastPlay("music_title");
    auto effect = audio->lastPlay("MG_a");
    s().setMusicVolume(0.5);
    // The sound's own 0.5 times the player's 0.5. The effect keeps 0.8, as the two settings are
    // separate.
    EXPECT_DOUBLE_EQ(music->volume, 0.25);
    EXPECT_DOUBLE_EQ(effect->volume, 0.8);
    s().setEffectsVolume(0.25);
    EXPECT_DOUBLE_EQ(effect->volume, 0.2);
    EXPECT_DOUBLE_EQ(music->volume, 0.25);
    // New sounds and a sound's own volume change keep the player's volume on top.
    s().playSound("UI_click_01", "click", 0.4);
    EXPECT_DOUBLE_EQ(audio->lastPlay("UI_click_01")->volume, 0.1);
    s().setVolume("loop", 0.4);
    // The new own volume replaces 0.8 and is scaled again: 0.4 * 0.25 = 0.1. Scaling the earlier
    // product instead would make the level drift with each change.
    EXPECT_DOUBLE_EQ(effect->volume, 0.1);
    // Out of range is held to 0..1; nothing is louder than the sound itself.
    s().setEffectsVolume(3);
    EXPECT_DOUBLE_EQ(s().effectsVolume(), 1);
    s().setMusicVolume(-1);
    EXPECT_DOUBLE_EQ(music->volume, 0);
}

} // namespace
} // namespace nubo
