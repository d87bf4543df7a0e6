#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_mixer.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "nubo/platform/audio/SdlAudio.h"

using namespace nubo;

namespace {

std::atomic<int> output_peak{0};
std::atomic<int> mixes{0};

// Sees every mixed buffer the device gets.
void capture(void*, Uint8* stream, int len) {
    const auto* s = reinterpret_cast<const Sint16*>(stream);
    int peak = 0;
    for (int i = 0; i < len / 2; ++i) peak = std::max(peak, std::abs(static_cast<int>(s[i])));
    output_peak = std::max(output_peak.load(), peak);
    ++mixes;
}

// Mixes enough buffers for a fresh reading of the output.
void waitMixes(int n) {
    const int target = mixes + n;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (mixes < target && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

class SdlAudioTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The disk driver mixes like a real device but writes the samples to a file.
        out_ = std::filesystem::temp_directory_path() / ("orvane_audio_" + std::to_string(::getpid()) + ".raw");
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", out_.c_str(), 1);
        setenv("SDL_DISKAUDIODELAY", "2", 1);
        audio_ = SdlAudio::open(std::string(ORVANE_TEST_FIXTURES) + "/sounds");
        ASSERT_NE(audio_, nullptr);
        Mix_SetPostMix(capture, nullptr);
    }
    void TearDown() override {
        Mix_SetPostMix(nullptr, nullptr);
        audio_.reset();
        std::filesystem::remove(out_);
    }
    // Loudest output sample while the sound plays at the gain.
    int peakAt(double gain) {
        auto sound = audio_->load("UI_test_tone");
        // Looping: the disk driver mixes faster than real time, so a single pass could end
        // before a busy machine gets round to reading the output.
        auto ch = audio_->play(sound, gain, 65535, "tone");
        waitMixes(2);
        output_peak = 0;
        waitMixes(4);
        const int peak = output_peak;
        ch->stop();
        return peak;
    }

    std::filesystem::path out_;
    std::shared_ptr<SdlAudio> audio_;
};

// Polls until the channel reports it finished (through update, as the frame loop does).
bool finishesWithin(SdlAudio& audio, const SoundChannel& ch, int ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
        audio.update();
        if (ch.finished()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

} // namespace

TEST_F(SdlAudioTest, GainScalesTheMixedOutputAboveOneToo) {
    const int unit = peakAt(1.0);
    ASSERT_GT(unit, 5000); // the fixture tone peaks near a quarter of full scale
    struct Case {
        double gain, ratio;
    };
    for (const Case c : {Case{0.5, 0.5}, Case{2.0, 2.0}, Case{0.0, 0.0}}) {
        const int peak = peakAt(c.gain);
        EXPECT_NEAR(static_cast<double>(peak) / unit, c.ratio, 0.1) << "gain " << c.gain;
    }
}

TEST_F(SdlAudioTest, VolumeChangesOnAPlayingChannel) {
    auto ch = audio_->play(audio_->load("UI_test_tone"), 2.0, 65535, "tone");
    waitMixes(2);
    output_peak = 0;
    waitMixes(3);
    const int loud = output_peak;
    ch->setVolume(0.5);
    waitMixes(2);
    output_peak = 0;
    waitMixes(3);
    EXPECT_NEAR(static_cast<double>(output_peak) / loud, 0.25, 0.05);
    EXPECT_DOUBLE_EQ(ch->volume(), 0.5);
}

TEST_F(SdlAudioTest, OnceFinishesLoopsKeepPlayingStopEnds) {
    auto blip = audio_->load("UI_test_blip");
    ASSERT_NE(blip, nullptr);
    auto once = audio_->play(blip, 1.0, 0, "once");
    auto looping = audio_->play(blip, 1.0, 65535, "looping");
    EXPECT_TRUE(finishesWithin(*audio_, *once, 3000));
    audio_->update();
    EXPECT_FALSE(looping->finished());
    looping->stop();
    EXPECT_TRUE(looping->finished());
    looping->stop(); // twice is harmless
}

TEST_F(SdlAudioTest, ANewSoundOnAKeyLeavesTheOldHandleStale) {
    auto first = audio_->play(audio_->load("UI_test_tone"), 1.0, 65535, "click");
    auto second = audio_->play(audio_->load("UI_test_tone"), 1.0, 65535, "click");
    EXPECT_TRUE(first->finished());
    first->stop(); // must not cut the newer sound on the same mixer channel
    first->setVolume(0);
    waitMixes(3);
    audio_->update();
    EXPECT_FALSE(second->finished());
    output_peak = 0;
    waitMixes(3);
    EXPECT_GT(output_peak, 5000);
}

TEST_F(SdlAudioTest, ManyKeysPlayAtOnce) {
    auto blip = audio_->load("UI_test_tone");
    std::vector<std::shared_ptr<SoundChannel>> channels;
    for (int i = 0; i < 40; ++i) channels.push_back(audio_->play(blip, 0.01, 65535, "key" + std::to_string(i)));
    EXPECT_GE(audio_->mixerChannels(), 40);
    waitMixes(2);
    audio_->update();
    for (auto& c : channels) EXPECT_FALSE(c->finished());
    EXPECT_EQ(Mix_Playing(-1), 40);
}

TEST_F(SdlAudioTest, MissingOrUnsafeNamesLoadNothing) {
    for (const char* name : {"UI_not_there", "../sounds/UI_test_tone", "", ".hidden", "sub/UI_test_tone"})
        EXPECT_EQ(audio_->load(name), nullptr) << name;
    EXPECT_NE(audio_->loadStream(std::string(ORVANE_TEST_FIXTURES) + "/sounds/music_test_loop.wav"), nullptr);
    EXPECT_EQ(audio_->loadStream("http://127.0.0.1:1/x.wav"), nullptr);
}

TEST_F(SdlAudioTest, APileOfLoudSoundsIsLimitedBelowFullScale) {
    // Eight copies of the quarter-scale tone at gain 2 add up to four times full scale.
    auto tone = audio_->load("UI_test_tone");
    const int alone = peakAt(2.0);
    std::vector<std::shared_ptr<SoundChannel>> channels;
    for (int i = 0; i < 8; ++i) channels.push_back(audio_->play(tone, 2.0, 65535, "pile" + std::to_string(i)));
    waitMixes(2);
    output_peak = 0;
    waitMixes(6);
    EXPECT_LT(output_peak, 32767);
    EXPECT_LE(output_peak, 29300); // the ceiling, -1 dBFS
    EXPECT_GT(output_peak, 25000); // limited, not silenced
    EXPECT_GT(output_peak, alone);
    for (auto& c : channels) c->stop();
    // Once the pile is gone the level comes back to the tone's own.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_NEAR(static_cast<double>(peakAt(2.0)) / alone, 1.0, 0.1);
}

TEST(SdlAudioFiles, CorruptSoundFileIsReportedNotFatal) {
    const auto dir = std::filesystem::temp_directory_path() / ("orvane_badsounds_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    { std::FILE* f = std::fopen((dir / "UI_broken.wav").c_str(), "wb"); std::fputs("RIFF nonsense", f); std::fclose(f); }
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    auto audio = SdlAudio::open(dir);
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(audio->load("UI_broken"), nullptr);
    audio.reset();
    std::filesystem::remove_all(dir);
}
