// Measures the sounds the baker wrote into build/game: every sound at its length and loudness,
// notes at their pitch, no two sounds alike, music that follows its score, and a mix of the
// loudest moment played through the real mixer without a sample at full scale.
#include "Score.h"
#include "SoundMeasure.h"
#include "WavFile.h"

#include "nubo/platform/audio/SdlAudio.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using bake::SoundMeasure;

// The tests read the built WAV files from kSounds, and bank.json and the scores from kAssets. The
// directory above kAssets must also hold src, because a later test scans it for sound names.
const fs::path kSounds = fs::path(ORVANE_BUILD_GAME_DIR) / "sounds";
const fs::path kAssets = ORVANE_SOURCE_ASSETS;
// The three limits are used differently: effects are held to their target by their loudest
// momentary window, music by its integrated loudness, and both by the same peak. 10^(-1/20) is
// about 0.8913, so a peak exactly at -1 dBFS still passes.
constexpr double kEffectTarget = -16, kMusicTarget = -20, kCeiling = 0.8915; // LUFS, LUFS, -1 dBFS

bake::WavFile::Decoded load(const std::string& name) { return bake::WavFile::decode(kSounds / (name + ".wav")); }

// Samples are interleaved, so the vector's size counts each channel separately: 88200 values at 2
// channels and 44100 Hz make 1 second. The cast comes before the divisions, so no fraction is cut
// off.
double seconds(const bake::WavFile::Decoded& w) { return double(w.samples.size()) / w.channels / w.rate; }

// Gives a fractional MIDI key, so tolerances can be stated in semitones: 440 Hz is 69, 880 Hz is
// 81 and 261.63 Hz is about 60. A frequency of 0 gives minus infinity, which fails the nearness
// checks that use it.
double keyOf(double hz) { return 69 + 12 * std::log2(hz / 440.0); }

// Every baked sound: allowed length in seconds, and the note it plays when it is one.
struct Row {
    const char* name;
    // Both bounds are inclusive. Equal bounds, as for UI_counter_loop_01, ask for an exact length
    // within the test's 1 ms slack.
    double minSeconds, maxSeconds;
    // An empty string marks a sound without a pitch check. The test reads the first character
    // directly, so this must not be null.
    const char* note;
};
// The names must equal the keys under "sounds" in bank.json, so a sound added to or removed from
// the bank needs the same change here.
const Row kTable[] = {
        {"MG_brands_fail_01", 0.76, 1.9, ""},
        {"MG_brands_success_02", 1.13, 2.8, ""},
        {"MG_corporate_affairs_fail_01", 1.05, 2.6, ""},
        {"MG_corporate_affairs_singer_right_01", 8.5, 12, "C3"},
        {"MG_corporate_affairs_singer_right_02", 8.5, 12, "G3"},
        {"MG_corporate_affairs_singer_right_03", 8.5, 12, "C4"},
        {"MG_corporate_affairs_singer_right_04", 8.5, 12, "E4"},
        {"MG_corporate_affairs_singer_right_05", 8.5, 12, "G4"},
        {"MG_corporate_affairs_success_01", 1.8, 4.5, ""},
        {"MG_customer_service_fail_01", 1, 2.5, ""},
        {"MG_digital_fail_02", 0.61, 1.5, ""},
        {"MG_digital_success_01", 1.04, 2.6, ""},
        {"MG_engineering_beam_01", 0.57, 1.4, ""},
        {"MG_engineering_operations_alien_hello_01", 0.83, 2.1, ""},
        {"MG_engineering_operations_alien_phone_01", 0.88, 2.2, ""},
        {"MG_engineering_success_01", 1.15, 2.9, ""},
        {"MG_exec_ass_piano_01", 0.8, 2.5, "C5"},
        {"MG_exec_ass_piano_02", 0.8, 2.5, "D5"},
        {"MG_exec_ass_piano_03", 0.8, 2.5, "E5"},
        {"MG_exec_ass_piano_04", 0.8, 2.5, "F5"},
        {"MG_exec_ass_piano_05", 0.8, 2.5, "G5"},
        {"MG_exec_ass_piano_06", 0.8, 2.5, "A5"},
        {"MG_exec_ass_trombone_02", 1.91, 4.8, ""},
        {"MG_exec_ass_trumpet_01", 0.3, 1.2, "C5"},
        {"MG_exec_ass_trumpet_02", 0.3, 1.2, "D5"},
        {"MG_exec_ass_trumpet_03", 0.3, 1.2, "E5"},
        {"MG_exec_ass_trumpet_04", 0.3, 1.2, "F5"},
        {"MG_exec_ass_trumpet_05", 0.3, 1.2, "G5"},
        {"MG_exec_ass_trumpet_06", 0.3, 1.2, "A5"},
        {"MG_field_fail_croc_01", 0.5, 1.3, ""},
        {"MG_field_fail_croc_02", 0.55, 1.4, ""},
        {"MG_field_fail_croc_03", 0.47, 1.2, ""},
        {"MG_field_success_clap_01", 1.03, 2.6, ""},
        {"MG_field_success_worker_01", 0.6, 1.5, ""},
        {"MG_finance_fail_01", 1.06, 2.6, ""},
        {"MG_finance_success_01", 0.94, 2.3, ""},
        {"MG_human_fail_01", 0.79, 2, ""},
        {"MG_human_success_01", 1.36, 3.4, ""},
        {"MG_it_fire_01", 0.87, 2.2, ""},
        {"MG_it_scream_01", 0.62, 1.6, ""},
        {"MG_it_strongman_01", 0.52, 1.3, ""},
        {"MG_legal_Shaolin_01", 0.29, 0.8, ""},
        {"MG_legal_Shaolin_03", 0.33, 0.9, ""},
        {"MG_legal_eat_01", 0.35, 0.9, ""},
        {"MG_legal_hit_01", 0.35, 0.9, ""},
        {"MG_legal_hit_02", 0.35, 0.9, ""},
        {"MG_legal_hit_03", 0.38, 0.9, ""},
        {"MG_legal_swipe_01", 0.09, 0.4, ""},
        {"MG_legal_swipe_03", 0.12, 0.5, ""},
        {"MG_managed_services_fail_01", 0.76, 1.9, ""},
        {"MG_procurement_fail_02", 0.75, 1.9, ""},
        {"MG_procurement_success_02", 1.11, 2.8, ""},
        {"MG_retail_fail_01", 0.76, 1.9, ""},
        {"MG_sales_fail_blinds_01", 0.6, 1.5, ""},
        {"MG_sales_fail_slap_01", 0.26, 0.7, ""},
        {"MG_services_fail_01", 0.48, 1.2, ""},
        {"MG_services_guitar_01", 1.55, 3.9, ""},
        {"MG_services_transform_01", 1.13, 2.8, ""},
        {"UI_click_01", 0.02, 0.2, ""},
        {"UI_click_02", 0.02, 0.2, ""},
        {"UI_coin_01", 0.98, 2.5, ""},
        {"UI_counter_loop_01", 0.5, 0.5, ""},
        {"UI_extra_impact", 0.65, 1.6, ""},
        {"UI_extra_impact_01", 0.65, 1.6, ""},
        {"UI_extra_impact_02", 0.77, 1.9, ""},
        {"UI_extra_impact_03", 1.36, 3.4, ""},
        {"UI_fail_01", 0.88, 2.2, ""},
        {"UI_fail_fall_01", 1.01, 2.5, ""},
        {"UI_fail_negative_01", 0.68, 1.7, ""},
        {"UI_fall_01", 0.64, 1.6, ""},
        {"UI_flip_01", 0.1, 0.5, ""},
        {"UI_flip_02", 0.08, 0.4, ""},
        {"UI_flip_land_01", 0.49, 1.2, ""},
        {"UI_jump_01", 0.29, 0.8, ""},
        {"UI_medal_01", 1.13, 2.8, ""},
        {"UI_medal_02", 1.13, 2.8, ""},
        {"UI_medal_03", 1.13, 2.8, ""},
        {"UI_medal_04", 1.13, 2.8, ""},
        {"UI_reward_01", 1.19, 3, ""},
        {"UI_reward_02", 1.19, 3, ""},
        {"UI_reward_03", 1.19, 3, ""},
        {"UI_reward_04_last", 1.53, 3.8, ""},
        {"UI_reward_extra_01", 1.13, 2.8, ""},
        {"UI_sparkle_01", 0.92, 2.3, ""},
        {"UI_sparks_01", 0.16, 0.6, ""},
        {"UI_sparks_02", 0.13, 0.5, ""},
        {"UI_sparks_03", 0.2, 0.6, ""},
        {"UI_special_01", 1.3, 3.3, ""},
        {"UI_special_02", 1.3, 3.3, ""},
        {"UI_special_03", 1.3, 3.3, ""},
        {"UI_special_04", 1.3, 3.3, ""},
        {"UI_special_05", 1.3, 3.3, ""},
        {"UI_special_06", 1.3, 3.3, ""},
        {"UI_swipe_bright_01", 0.7, 1.7, ""},
        {"UI_switch_01", 0.41, 1, ""},
        {"UI_tap_01", 0.37, 0.9, "C6"},
        {"UI_tap_02", 0.37, 0.9, "D6"},
        {"UI_tap_03", 0.37, 0.9, "E6"},
        {"UI_tap_04", 0.37, 0.9, "G6"},
        {"UI_tap_05", 0.37, 0.9, "A6"},
        {"UI_unavailable_01", 0.47, 1.2, ""},
        {"UI_unlock_01_02", 1.66, 4.1, ""},
        {"UI_whoosh_01", 0.23, 0.7, ""},
        {"UI_whoosh_02", 0.18, 0.6, ""},
        {"UI_whoosh_03", 0.29, 0.8, ""},
        {"UI_whoosh_dbl_01", 0.19, 0.6, ""},
        {"Ui_keyboard_01", 0.02, 0.2, ""},
        {"Ui_keyboard_02", 0.02, 0.2, ""},
        {"Ui_keyboard_03", 0.02, 0.2, ""},
        {"crowd_medium", 1.97, 4.9, ""},
        {"music_gameover", 30, 40, ""},
        {"music_gameplay_loop", 30, 40, ""},
        {"music_title", 30, 40, ""},
};

} // namespace

// Both sides are compared as sets, so order does not matter, and a name missing on either side
// fails.
TEST(BakedSounds, TableCoversExactlyTheBank)
{
    std::ifstream in(kAssets / "sounds" / "bank.json");
    std::stringstream text;
    text << in.rdbuf();
    std::set<std::string> bank, table;
    std::regex key("\n    \"([A-Za-z0-9_]+)\": \\{");
    const std::string all = text.str();
    // Matching starts at the "sounds" key, so entries of an earlier section are not counted. The
    // pattern relies on the file's layout: a name counts when it follows a line break and exactly
    // four spaces and opens an object. With another indentation, bank would stay empty and the
    // comparison would fail.
    const auto sounds = all.find("\"sounds\"");
    // An unreadable file leaves the text empty and stops here, before npos could be used as an
    // offset into the string.
    ASSERT_NE(sounds, std::string::npos);
    for (std::sregex_iterator it(all.begin() + static_cast<long>(sounds), all.end(), key), end; it != end; ++it)
        bank.insert((*it)[1]);
    for (const auto& r : kTable) table.insert(r.name);
    EXPECT_EQ(bank, table);
}

// Catches a misspelt or unbaked name without running the game: string literals are taken from the
// source text and looked up among the WAV files in the build directory.
TEST(BakedSounds, EveryNameTheCodePlaysIsBaked)
{
    // Names in the game's sources, whole ("UI_click_01") or as the start of a numbered series
    // ("MG_exec_ass_trumpet_0" followed by the note).
    std::set<std::string> baked;
    for (const auto& e : fs::directory_iterator(kSounds))
        if (e.path().extension() == ".wav") baked.insert(e.path().stem().string());
    // The literal must be complete in the source to be seen; a name put together wholly at run
    // time is not checked. The characters after the prefix are optional, so a bare "UI_" also
    // matches and is then judged as the start of a series.
    const std::regex quoted("\"((?:MG|UI|Ui|music|crowd)_[A-Za-z0-9_]*)\"");
    int names = 0;
    for (const auto& e : fs::recursive_directory_iterator(kAssets.parent_path() / "src")) {
        if (e.path().extension() != ".cpp" && e.path().extension() != ".h") continue;
        std::ifstream in(e.path());
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (std::sregex_iterator it(text.begin(), text.end(), quoted), end; it != end; ++it) {
            const std::string n = (*it)[1];
            ++names;
            const bool whole = baked.count(n) > 0;
            // Names sharing a prefix sort together, starting at the first name not less than the
            // prefix. So one lookup is enough: "MG_exec_ass_trumpet_0" lands on
            // "MG_exec_ass_trumpet_01", and rfind at position 0 confirms that it begins with the
            // prefix.
            const auto after = baked.lower_bound(n);
            const bool series = after != baked.end() && after->rfind(n, 0) == 0;
            EXPECT_TRUE(whole || series) << n << " in " << e.path();
        }
    }
    // Without a floor, a pattern that no longer matched anything would pass by checking nothing.
    EXPECT_GT(names, 50);
}

// The checks inside the loop do not abort, so one run lists the failures of the whole table; the
// trace tells which sound each belongs to.
TEST(BakedSounds, EachSoundHasItsLengthLoudnessAndNote)
{
    for (const auto& r : kTable) {
        SCOPED_TRACE(r.name);
        const auto w = load(r.name);
        EXPECT_EQ(w.channels, 2);
        EXPECT_EQ(w.rate, 44100);
        EXPECT_GE(seconds(w), r.minSeconds - 1e-3);
        EXPECT_LE(seconds(w), r.maxSeconds + 1e-3);
        const double peak = SoundMeasure::peak(w.samples);
        EXPECT_LE(peak, kCeiling);
        if (std::string(r.name).rfind("music_", 0) == 0) {
            // Music is judged over its whole length, with quiet stretches gated out, while the
            // branch below takes the loudest moment of an effect.
            EXPECT_NEAR(SoundMeasure::integrated(w.samples, 2), kMusicTarget, 1.0);
        } else {
            // On target, or a click too short to get there with its peak at the ceiling.
            const double loud = SoundMeasure::momentaryMax(w.samples, 2);
            // For example, a click at -18 LUFS with its peak at 0.87 counts as limited. Reaching
            // -16 LUFS would take 2 dB more, a factor of about 1.26, and push the peak to about
            // 1.1, past the ceiling.
            const bool limited = peak > kCeiling * 0.94 && loud < kEffectTarget;
            EXPECT_TRUE(std::fabs(loud - kEffectTarget) <= 1.0 || limited) << loud << " LUFS, peak " << peak;
            // The exception for limited sounds has its own floor: nothing at or below -19 LUFS
            // passes, whatever its peak.
            EXPECT_GT(loud, kEffectTarget - 3);
        }
        if (*r.note) {
            const double want = bake::Score::keyOf(r.note);
            // A trumpet note may last just 0.3 s, so short notes are measured from 50 ms in. The
            // singers last 8.5 s or more and are measured from 1 s.
            const double at = seconds(w) > 4 ? 1.0 : 0.05;
            const auto p = SoundMeasure::pitch(w.samples, 2, at, 0.1);
            // Keys are compared with their octave, so a note one octave off misses by 12 and
            // fails. The tolerance is 0.3 of a semitone.
            EXPECT_NEAR(keyOf(p.hz), want, 0.3) << p.hz << " Hz";
            EXPECT_GT(p.clarity, 0.8);
        }
    }
}

TEST(BakedSounds, TrumpetAndPianoNotesClimbOneMajorScale)
{
    // Note n of the exec support game: the trumpet plays it, the piano key n answers it.
    const double steps[] = {2, 2, 1, 2, 2};
    // Measures the steps between neighbouring notes rather than trusting the names in the table. A
    // correct set reads 72, 74, 76, 77, 79, 81, which gives the steps 2, 2, 1, 2, 2.
    for (const char* kind : {"trumpet", "piano"}) {
        std::vector<double> keys;
        for (int n = 1; n <= 6; ++n) {
            const auto w = load("MG_exec_ass_" + std::string(kind) + "_0" + std::to_string(n));
            keys.push_back(keyOf(SoundMeasure::pitch(w.samples, 2, 0.05, 0.1).hz));
        }
        for (size_t i = 0; i < 5; ++i) EXPECT_NEAR(keys[i + 1] - keys[i], steps[i], 0.25) << kind << " " << i + 1;
        // The steps alone would accept the same scale in any key, so the first note fixes where it
        // starts.
        EXPECT_NEAR(keys[0], 72, 0.3) << kind; // C5
    }
}

// Takes the five notes from the recordings and checks three things in turn: that each is held,
// that each is in tune and above the one before, and that together they form a major triad.
TEST(BakedSounds, TheFiveSingersHoldOneChordFromBassToMelody)
{
    std::vector<double> keys;
    for (int n = 1; n <= 5; ++n) {
        SCOPED_TRACE(n);
        const auto w = load("MG_corporate_affairs_singer_right_0" + std::to_string(n));
        // Sustained: the same pitch early, in the middle and late, and still sounding at 8 s.
        std::vector<double> k;
        for (double at : {1.0, 4.0, 7.5}) {
            const auto p = SoundMeasure::pitch(w.samples, 2, at, 0.1);
            EXPECT_GT(p.clarity, 0.8) << at;
            k.push_back(keyOf(p.hz));
        }
        EXPECT_NEAR(k[1], k[0], 0.3);
        EXPECT_NEAR(k[2], k[0], 0.3);
        // The slice below is computed from a stereo layout and ends at 8.4 s, so both conditions
        // must hold before its iterators are formed.
        ASSERT_EQ(w.channels, 2);
        ASSERT_GE(seconds(w), 8.5);
        // Cuts out 8.0 to 8.4 s, which is 400 ms and therefore one momentary window. Two values
        // per frame put its start at 8.0 * 44100 * 2 = 705600.
        const std::vector<float> late(w.samples.begin() + static_cast<long>(8.0 * 44100 * 2),
                                      w.samples.begin() + static_cast<long>(8.4 * 44100 * 2));
        // The late window may be at most 12 LU under the effect target, so above -28 LUFS. That
        // allows a slow decay but not a note that has died away.
        EXPECT_GT(SoundMeasure::momentaryMax(late, 2), kEffectTarget - 12);
        keys.push_back(k[0]);
    }
    // Whatever order they start in, they make one major triad: root, third and fifth only.
    std::set<int> classes;
    for (size_t i = 0; i < keys.size(); ++i) {
        EXPECT_NEAR(keys[i], std::round(keys[i]), 0.3) << "singer " << i + 1 << " is out of tune";
        // Taking the key modulo 12 drops the octave. The table's notes C3, G3, C4, E4 and G4 are
        // keys 48, 55, 60, 64 and 67, which give the classes 0, 7, 0, 4 and 7.
        classes.insert(static_cast<int>(std::lround(keys[i])) % 12);
        if (i) {
            EXPECT_GT(keys[i], keys[i - 1] + 1) << "singer " << i + 1 << " is not above singer " << i;
        }
    }
    // The lowest singer is taken as the root, so the chord must be in root position. With C3 at
    // the bottom the set has to be 0, 4 and 7.
    const int root = static_cast<int>(std::lround(keys[0])) % 12;
    EXPECT_EQ(classes, (std::set<int>{root, (root + 4) % 12, (root + 7) % 12}));
}

TEST(BakedSounds, NoTwoDifferentSoundsAreNearCopies)
{
    // Timbre likeness over the whole sound; numbered variants of one sound ("_01", "_02")
    // may be alike. Music is compared by its notes (below), not its timbre.
    const std::regex variant("(_[0-9]+|_last)+$");
    // Each spectrum is computed once and kept, since the pair loop below uses it against every
    // other sound.
    std::vector<std::pair<std::string, std::vector<double>>> spectra;
    for (const auto& r : kTable)
        if (std::string(r.name).rfind("music_", 0) != 0)
            spectra.emplace_back(r.name, SoundMeasure::spectrum(load(r.name).samples, 2));
    for (size_t i = 0; i < spectra.size(); ++i)
        for (size_t j = i + 1; j < spectra.size(); ++j) {
            const auto& [a, sa] = spectra[i];
            const auto& [b, sb] = spectra[j];
            // Trailing numbers and "_last" are stripped before comparing, so UI_reward_01 and
            // UI_reward_04_last both become UI_reward and get the looser limit.
            if (std::regex_replace(a, variant, "") == std::regex_replace(b, variant, "")) {
                // The measure ignores level: the same tone at two levels scores 1 within a
                // millionth. A variant that is merely another one made louder or quieter therefore
                // still fails.
                EXPECT_LT(SoundMeasure::similarity(sa, sb), 0.99999) << a << " is a copy of " << b;
                continue;
            }
            EXPECT_LT(SoundMeasure::similarity(sa, sb), 0.985) << a << " and " << b;
        }
}

TEST(BakedSounds, MusicFollowsItsScoreBarByBar)
{
    for (const char* name : {"music_title", "music_gameplay_loop", "music_gameover"}) {
        SCOPED_TRACE(name);
        // If the score cannot be opened the text is empty, and parsing it throws because it has no
        // parts.
        std::ifstream in(kAssets / "sounds" / "scores" / (std::string(name) + ".score"));
        std::stringstream text;
        text << in.rdbuf();
        const auto score = bake::Score::parse(text.str());
        const auto w = load(name);
        ASSERT_EQ(w.channels, 2);
        EXPECT_GE(seconds(w), 30.0);
        // Several instruments, spread across the stereo field.
        std::set<int> programs;
        // A set counts each program once, so several parts on one instrument do not make the music
        // look richer.
        for (const auto& p : score.parts)
            if (!p.drums) programs.insert(p.program);
        EXPECT_GE(programs.size(), 4u);
        double lr = 0, ll = 0, rr = 0;
        // Gathers the normalised correlation of the two channels. It is 1 when one channel is a
        // scaled copy of the other, so a mere level difference does not pass for width. A silent
        // file gives 0/0, which is not a number and fails the comparison.
        for (size_t i = 0; i + 1 < w.samples.size(); i += 2) {
            lr += w.samples[i] * w.samples[i + 1];
            ll += w.samples[i] * w.samples[i];
            rr += w.samples[i + 1] * w.samples[i + 1];
        }
        EXPECT_LT(lr / std::sqrt(ll * rr), 0.98) << "the left and right channels are the same";
        // Each bar sounds the notes the score gives it: its strongest pitch class is one of them.
        const double bar = score.meter * score.secondsPerBeat();
        std::set<std::set<int>> distinct;
        int matched = 0;
        for (int b = 0; b < score.bars; ++b) {
            // A note belongs to each bar it overlaps, not just the one it starts in. With 4 beats
            // to a bar, the second bar spans beats 4 to 8: a note at beat 3 lasting 2 counts, one
            // at beat 2 lasting 2 ends on the bar line and does not.
            std::set<int> want;
            for (const auto& p : score.parts)
                if (!p.drums)
                    for (const auto& n : p.notes)
                        if (n.start < (b + 1) * score.meter && n.start + n.length > b * score.meter) want.insert(n.key % 12);
            // The first 0.1 s of the bar is left out, where notes of the bar before may still be
            // ringing.
            const auto c = SoundMeasure::chroma(w.samples, 2, b * bar + 0.1, bar - 0.1);
            std::vector<int> order(12);
            for (int i = 0; i < 12; ++i) order[static_cast<size_t>(i)] = i;
            // Sorts the class numbers by their share of the sound, strongest first, leaving c
            // itself untouched so that order[0] can be looked up in want.
            std::sort(order.begin(), order.end(), [&](int x, int y) { return c[static_cast<size_t>(x)] > c[static_cast<size_t>(y)]; });
            EXPECT_TRUE(want.count(order[0])) << "bar " << b + 1 << " is loudest in pitch class " << order[0];
            // Each lookup adds 0 or 1, so a bar contributes up to 3.
            matched += want.count(order[0]) + want.count(order[1]) + want.count(order[2]);
            distinct.insert(std::set<int>(order.begin(), order.begin() + 3));
        }
        // Asks for an average of 2.5 out of 3 per bar: 16 bars need 40 of 48. Some bars may
        // therefore have a stray third class, caused for instance by overtones.
        EXPECT_GE(matched, score.bars * 5 / 2) << "the three strongest pitch classes stray from the score";
        // Each bar's three strongest classes are stored as a set, so the same chord with its notes
        // ranked differently counts once.
        EXPECT_GE(distinct.size(), 4u) << "the harmony does not move";
    }
}

TEST(BakedSounds, TheLoudestMomentThroughTheMixerNeverReachesFullScale)
{
    // A failure over the gameplay music with the crowd cheering, everything at once and louder
    // than the game ever asks, through SDL_mixer with the disk driver recording the output.
    const auto out = fs::temp_directory_path() / ("orvane_loudest_" + std::to_string(::getpid()) + ".raw");
    // SDL reads both variables when it opens the audio device, so they must be set before
    // SdlAudio::open. The last argument replaces values already in the environment.
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);
    {
        // The inner block matters: audio is destroyed at its end, before the recording is read, so
        // the disk driver has finished with the file by then.
        auto audio = nubo::SdlAudio::open(kSounds);
        ASSERT_NE(audio, nullptr);
        std::vector<std::shared_ptr<nubo::SoundChannel>> playing;
        // The channels are kept in playing until the block ends. An assertion inside the lambda
        // leaves only the lambda, so a missing sound fails the test while the others still play.
        auto play = [&](const char* name, double gain, int loops) {
            auto sound = audio->load(name);
            ASSERT_NE(sound, nullptr) << name;
            playing.push_back(audio->play(sound, gain, loops, name));
        };
        // The music starts 300 ms ahead of the rest, so the burst of effects lands on a mix that
        // is already sounding.
        play("music_gameplay_loop", 0.5, 65535);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        play("crowd_medium", 1.0, 0);
        for (const char* fail : {"MG_retail_fail_01", "MG_it_fire_01", "MG_it_scream_01", "UI_fail_01",
                                 "UI_extra_impact_03", "MG_finance_fail_01", "MG_sales_fail_slap_01"})
            play(fail, 1.0, 0);
        // Leaves time for the effects to overlap in the recording; together with the 300 ms above
        // it also covers the minimum length checked below.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    }
    std::ifstream in(out, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    fs::remove(out);
    // A stereo frame of 16-bit samples takes 4 bytes, so one second is 176400 bytes.
    ASSERT_GT(bytes.size(), 44100u * 4); // more than a second of stereo
    int peak = 0;
    long full = 0;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        // Joins two bytes, low one first. Going through uint8_t stops a negative char from
        // spreading its sign over the high byte. The value is widened to int before abs, so 00 80
        // becomes -32768 and then 32768 without overflow.
        const int s = std::abs(static_cast<int>(static_cast<std::int16_t>(
            static_cast<std::uint8_t>(bytes[i]) | (static_cast<std::uint8_t>(bytes[i + 1]) << 8))));
        peak = std::max(peak, s);
        // Counts samples at either end of the range, which is where a clipped mix would sit.
        full += s >= 32767;
    }
    EXPECT_EQ(full, 0);
    // -1 dBFS is about 29204 of 32767, so the limit leaves a small margin of about 0.03 dB.
    EXPECT_LE(peak, 29300); // -1 dBFS
    // Keeps a silent or nearly silent recording from passing the two checks above; 20000 is about
    // -4.3 dBFS.
    EXPECT_GT(peak, 20000); // and it was loud
}
