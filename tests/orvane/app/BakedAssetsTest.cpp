// Checks the files the baker wrote into build/game: what the game loads by name must be there, at
// every resolution, and the sounds must decode and be audible.
#include "SoundMeasure.h"

#include <cairo.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const fs::path kGame = ORVANE_BUILD_GAME_DIR;
// Each name stands for one region table, name.json, and three pictures, namex1.png, namex2.png and
// namex4.png.
const char* const kSheets[] = {"background1", "background2", "title1", "title2", "effects", "field", "characters"};

// Pads to two digits as the region names do: 7 gives "07" and 12 gives "12". The buffer has room
// for any 32-bit int.
std::string two(int n)
{
    char b[16];
    std::snprintf(b, sizeof b, "%02d", n);
    return b;
}

json readJson(const fs::path& p)
{
    std::ifstream in(p);
    // Throwing here names the missing file, where the parser would just complain of empty input.
    if (!in) throw std::runtime_error("missing " + p.string());
    return json::parse(in);
}

// Runs of (frame, count), as the people's frame table is written down.
std::vector<int> runs(std::initializer_list<std::pair<int, int>> parts)
{
    std::vector<int> out;
    // Each pair adds its frame that many times: {1, 3}, {2, 2} becomes 1, 1, 1, 2, 2.
    for (auto [f, k] : parts) out.insert(out.end(), static_cast<size_t>(k), f);
    return out;
}

// The frame shown at each tick, under the animation's name and the body part. Legs and body play
// together, so both lists of an animation have the same length: 26 for Idle01 (3 + 3 + 14 + 3 + 3
// for the body) and 44 for Idle02. Keep them equal when changing a run.
const std::map<std::string, std::vector<int>>& expectedAnimation()
{
    // Built on the first call and kept for the whole run, so the returned reference stays valid.
    static const std::map<std::string, std::vector<int>> table = {
        {"Walk_legs", runs({{1, 2}, {2, 2}, {3, 2}, {4, 2}, {5, 2}, {6, 2}, {7, 2}, {8, 2}})},
        {"Walk_body", runs({{1, 2}, {2, 2}, {3, 2}, {4, 2}, {5, 2}, {6, 2}, {7, 2}, {8, 2}})},
        {"Happy_legs", runs({{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 1}, {8, 1}, {9, 1}, {10, 1}})},
        {"Happy_body", runs({{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 1}, {8, 1}, {9, 1}, {10, 1}})},
        {"Sad_legs", runs({{1, 3}, {2, 3}, {3, 3}, {4, 3}, {5, 3}, {6, 3}, {7, 3}, {8, 3}})},
        {"Sad_body", runs({{1, 3}, {2, 3}, {3, 3}, {4, 3}, {5, 3}, {6, 3}, {7, 3}, {8, 3}})},
        {"Idle01_legs", runs({{1, 26}})},
        {"Idle01_body", runs({{1, 3}, {2, 3}, {3, 14}, {2, 3}, {1, 3}})},
        {"Idle02_legs", runs({{1, 12}, {2, 3}, {3, 3}, {2, 3}, {3, 3}, {2, 3}, {3, 3}, {2, 5}, {1, 9}})},
        {"Idle02_body",
         runs({{1, 3}, {2, 2}, {3, 2}, {4, 2}, {5, 2}, {6, 24}, {5, 2}, {4, 2}, {3, 2}, {2, 2}, {1, 1}})},
    };
    return table;
}

// Both lists hold left, top, right, bottom: `xy` in points around the image's own origin, `uv` as
// fractions of the atlas.
struct Region {
    std::string sheet;
    std::vector<double> xy, uv;
};

std::map<std::string, Region> allRegions()
{
    std::map<std::string, Region> out;
    // Regions of all sheets share one map, so a name found in two sheets keeps the entry of the
    // later one in kSheets.
    for (const char* sheet : kSheets)
        for (const auto& r : readJson(kGame / (std::string(sheet) + ".json")))
            out[r.at("name").get<std::string>()] =
                Region{sheet, r.at("xy").get<std::vector<double>>(), r.at("uv").get<std::vector<double>>()};
    return out;
}

// Every region the field, the title field and the desks ask for, with the sheet that must hold it
// (empty: any sheet).
std::map<std::string, std::string> requiredRegions()
{
    std::map<std::string, std::string> need = {
        {"background_right", "background1"}, {"Field_text01", "background1"}, {"Field_text02", "background1"},
        {"Field_text03", "background1"}, {"background_left", "background2"}, {"street", "background2"},
        {"title_background", "title1"}, {"title_background_left", "title2"}, {"title_background_right", "title2"},
        {"title_foreground_trees", "title2"}, {"title_cloud", "title2"}, {"doorway", "title2"},
        {"Glow_01", "effects"}, {"Highlight_01", "effects"}, {"WhiteFlash", "effects"},
        {"DeskShadow_01", "effects"}, {"shadow_character", "effects"}, {"shadow_building", "effects"},
        {"building", ""}, {"bin", ""}, {"tree", ""}, {"duck", ""},
    };
    // Confetti numbers are not padded, unlike the explosions and desks: Confetti1, but
    // Explosion_01.
    for (int i = 1; i <= 8; ++i) need["Confetti" + std::to_string(i)] = "effects";
    for (int i = 1; i <= 17; ++i) need["Explosion_" + two(i)] = "effects";
    for (int i = 1; i <= 15; ++i) need["Desk_" + two(i)] = "";
    for (const auto& [key, frames] : expectedAnimation()) {
        // Cuts at the last underscore: "Idle01_body" gives the animation "Idle01" and the part
        // "body".
        const auto cut = key.rfind('_');
        const std::string anim = key.substr(0, cut);
        const bool legs = key.substr(cut + 1) == "legs";
        // Frames repeat in these lists; a repeated one just writes the same map entry again.
        for (int f : frames) {
            // One set of legs serves all the characters, so its names carry no character number:
            // Walk_legs_03.
            if (legs) {
                need[anim + "_legs_" + two(f)] = "";
                continue;
            }
            // Bodies are drawn per character, as in Walk_07body_03. Characters 6 to 10 must be in
            // the field sheet and the other ten in the characters sheet.
            for (int c = 1; c <= 15; ++c)
                need[anim + "_" + two(c) + "body_" + two(f)] = (c >= 6 && c <= 10) ? "field" : "characters";
        }
    }
    // The first frames a new person shows before its walk starts.
    need["Happy_legs_01"] = "";
    need["Happy_01body_09"] = "characters";
    return need;
}

// Loads a PNG and owns its cairo surface until the object goes. Use it in place rather than
// copying it, since the destructor releases the surface.
struct Atlas {
    cairo_surface_t* surface = nullptr;
    int width = 0, height = 0, stride = 0;
    const unsigned char* data = nullptr;
    explicit Atlas(const fs::path& p)
    {
        surface = cairo_image_surface_create_from_png(p.c_str());
        // On failure cairo returns a surface in an error state, not null, so the destructor can
        // still release it. `data` stays null, which is what ok() reports.
        if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) return;
        width = cairo_image_surface_get_width(surface);
        height = cairo_image_surface_get_height(surface);
        // Bytes from one row to the next, which can be more than four times the width; rows must
        // be found with it.
        stride = cairo_image_surface_get_stride(surface);
        data = cairo_image_surface_get_data(surface);
    }
    ~Atlas() { cairo_surface_destroy(surface); }
    bool ok() const { return data != nullptr; }
    // Visible pixels inside a pixel rectangle.
    long opaque(int x0, int y0, int x1, int y1) const
    {
        long n = 0;
        // The rectangle is clipped to the picture, and its right and bottom edges are excluded. An
        // empty rectangle or one wholly outside counts 0.
        for (int y = std::max(0, y0); y < std::min(height, y1); ++y) {
            const auto* row = reinterpret_cast<const std::uint32_t*>(data + y * stride);
            // Alpha is the top byte of a cairo ARGB pixel. Values up to 16 of 255 count as
            // invisible, so a faint fringe does not pass for a drawn image.
            for (int x = std::max(0, x0); x < std::min(width, x1); ++x) n += (row[x] >> 24) > 16;
        }
        return n;
    }
};

TEST(BakedAssets, EveryRequiredRegionIsInItsSheet)
{
    const auto regions = allRegions();
    for (const auto& [name, sheet] : requiredRegions()) {
        auto it = regions.find(name);
        // Stops the test, because the next check reads through the iterator. A wrong sheet is
        // merely noted, and the loop goes on to the other regions.
        ASSERT_NE(it, regions.end()) << name;
        if (!sheet.empty()) {
            EXPECT_EQ(it->second.sheet, sheet) << name;
        }
    }
}

TEST(BakedAssets, AtlasesAreOnePictureAtThreeScalesWithEveryRegionDrawn)
{
    for (const char* sheet : kSheets) {
        const auto table = readJson(kGame / (std::string(sheet) + ".json"));
        ASSERT_FALSE(table.empty()) << sheet;
        // The reference for size: the larger pictures must be exactly two and four times as wide
        // and high. The uv values are fractions, so one table then fits all three.
        Atlas x1(kGame / (std::string(sheet) + "x1.png"));
        ASSERT_TRUE(x1.ok()) << sheet;
        for (int scale : {1, 2, 4}) {
            Atlas atlas(kGame / (std::string(sheet) + "x" + std::to_string(scale) + ".png"));
            ASSERT_TRUE(atlas.ok()) << sheet << " x" << scale;
            ASSERT_EQ(atlas.width, x1.width * scale) << sheet;
            ASSERT_EQ(atlas.height, x1.height * scale) << sheet;
            for (const auto& r : table) {
                const auto xy = r.at("xy").get<std::vector<double>>();
                const auto uv = r.at("uv").get<std::vector<double>>();
                const std::string name = r.at("name");
                // The sizes are settled first, as the checks below index up to 3.
                ASSERT_EQ(xy.size(), 4u) << name;
                ASSERT_EQ(uv.size(), 4u) << name;
                // Strictly less between the two edges, so a region without area fails, while one
                // touching the border of the atlas is allowed.
                ASSERT_TRUE(0 <= uv[0] && uv[0] < uv[2] && uv[2] <= 1) << name;
                ASSERT_TRUE(0 <= uv[1] && uv[1] < uv[3] && uv[3] <= 1) << name;
                // The atlas rectangle in points is the frame's size: images are never stretched.
                EXPECT_NEAR((uv[2] - uv[0]) * x1.width, xy[2] - xy[0], 1e-6) << name;
                EXPECT_NEAR((uv[3] - uv[1]) * x1.height, xy[3] - xy[1], 1e-6) << name;
                // Rounded, not cut: a fraction times the width may come out as 255.9999, which has
                // to mean pixel 256.
                const int px0 = static_cast<int>(std::lround(uv[0] * atlas.width));
                const int py0 = static_cast<int>(std::lround(uv[1] * atlas.height));
                const int px1 = static_cast<int>(std::lround(uv[2] * atlas.width));
                const int py1 = static_cast<int>(std::lround(uv[3] * atlas.height));
                // One visible pixel is enough. This catches a region that has its place in the
                // table but was never painted at this scale.
                EXPECT_GT(atlas.opaque(px0, py0, px1, py1), 0) << name << " is empty at x" << scale;
            }
        }
    }
}

TEST(BakedAssets, RegionsThatOtherCodePlacesByNumber)
{
    const auto regions = allRegions();
    struct Case {
        const char* name;
        std::vector<double> xy;
    };
    // Compared exactly, which works because these quarters and whole numbers have exact binary
    // values. Code that places these images counts on their origin too, so a shift fails even when
    // the size is right.
    const Case cases[] = {
        {"title_background", {0, 0, 512, 384}},
        {"doorway", {228, 148, 253, 173}},
        {"Confetti6", {-3, -2.75, 3, 3.25}},
        {"WhiteFlash", {-5, -5, 5, 5}},
    };
    // at() throws for a name that is absent, which also fails the test.
    for (const auto& c : cases) EXPECT_EQ(regions.at(c.name).xy, c.xy) << c.name;
    // The picture is 512 x 384 points and fills the full width but three quarters of the height,
    // so its atlas is 512 points square (384 / 0.75).
    EXPECT_EQ(regions.at("title_background").uv, (std::vector<double>{0, 0, 1, 0.75}));
    // The town field is 384 tall and its two halves (overlapping by 2) span the widest stage.
    const auto& left = regions.at("background_left").xy;
    const auto& right = regions.at("background_right").xy;
    EXPECT_EQ(left[3] - left[1], 384);
    EXPECT_EQ(right[3] - right[1], 384);
    // The shared 2 points are subtracted once, so the halves must add up to at least 570 for the
    // 568 needed.
    EXPECT_GE(left[2] - left[0] + right[2] - right[0] - 2, 568);
}

TEST(BakedAssets, AnimationTableIsExactlyThePeoplesTable)
{
    const auto table = readJson(kGame / "animation.json");
    ASSERT_TRUE(table.is_object());
    std::set<std::string> keys;
    for (auto& [k, v] : table.items()) keys.insert(k);
    std::set<std::string> expectedKeys;
    for (const auto& [k, v] : expectedAnimation()) expectedKeys.insert(k);
    // Comparing the names as sets also catches an extra animation in the file, which the loop
    // below would not visit.
    EXPECT_EQ(keys, expectedKeys);
    for (const auto& [k, frames] : expectedAnimation()) EXPECT_EQ(table.at(k).get<std::vector<int>>(), frames) << k;
}

// What readWav found. An empty `error` means the file was read in full; otherwise the other fields
// may be partly filled.
struct Wav {
    int channels = 0, rate = 0, bits = 0;
    std::vector<double> samples; // first channel, in [-1, 1]
    std::string error;
};

// Reads a little-endian number of up to four bytes: 44 AC 00 00 in hex gives 0xAC44, or 44100. It
// checks no bounds, so the caller must know that the bytes are there.
std::uint32_t le(const std::vector<unsigned char>& b, size_t at, int bytes)
{
    std::uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= std::uint32_t(b[at + i]) << (8 * i);
    return v;
}

// Walks the chunks of a RIFF file and reports trouble through `error` instead of throwing, so the
// test can print it beside the sound's name.
Wav readWav(const fs::path& p)
{
    Wav w;
    std::ifstream in(p, std::ios::binary);
    std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // 44 bytes is the least a plain file needs: 12 of header, 24 for the fmt chunk and 8 to open
    // the data. A missing file reads as empty and ends here too.
    if (b.size() < 44 || std::string(b.begin(), b.begin() + 4) != "RIFF" ||
        std::string(b.begin() + 8, b.begin() + 12) != "WAVE") {
        w.error = "not a RIFF WAVE file";
        return w;
    }
    // The stored size leaves out the first 8 bytes. The error is noted but reading goes on, so a
    // later one may replace it.
    if (le(b, 4, 4) + 8 != b.size()) w.error = "RIFF size does not match the file";
    size_t at = 12;
    bool fmt = false;
    while (at + 8 <= b.size()) {
        const std::string id(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at + 4));
        const size_t size = le(b, at + 4, 4);
        // Has to come before the chunk is read, as le() trusts its offsets.
        if (at + 8 + size > b.size()) {
            w.error = "chunk " + id + " runs past the end";
            return w;
        }
        if (id == "fmt ") {
            // Format 1 is plain PCM. The offsets count from the chunk's start, whose first 8 bytes
            // are its id and size.
            if (le(b, at + 8, 2) != 1) w.error = "not PCM";
            w.channels = static_cast<int>(le(b, at + 10, 2));
            w.rate = static_cast<int>(le(b, at + 12, 4));
            w.bits = static_cast<int>(le(b, at + 22, 2));
            fmt = true;
        } else if (id == "data") {
            // The frame size depends on the channel count and sample width, so the format must be
            // known before the data.
            if (!fmt || w.bits != 16 || w.channels < 1) {
                w.error = "data before a 16-bit fmt chunk";
                return w;
            }
            // Bytes for one sample of each channel: 2 for mono, 4 for stereo.
            const size_t frame = 2 * static_cast<size_t>(w.channels);
            if (size % frame) w.error = "data is not whole frames";
            // Steps over whole frames and takes the first channel of each. The condition keeps an
            // incomplete last frame from being read.
            for (size_t i = 0; i + frame <= size; i += frame)
                w.samples.push_back(static_cast<std::int16_t>(le(b, at + 8 + i, 2)) / 32768.0);
        }
        // Chunks start at even offsets: one of 5 bytes takes 8 + 5 + 1 = 14. Chunks with other ids
        // are skipped by the same step.
        at += 8 + size + (size & 1);
    }
    // Keeps an earlier error, which says more than the lack of samples does.
    if (w.samples.empty() && w.error.empty()) w.error = "no samples";
    return w;
}

// The sounds that must exist by exact name, case included: the keyboard ones begin with "Ui_", not
// "UI_".
std::vector<std::string> requiredSounds()
{
    std::vector<std::string> names = {
        "MG_brands_fail_01", "MG_brands_success_02", "MG_corporate_affairs_fail_01",
        "MG_corporate_affairs_success_01", "MG_customer_service_fail_01", "MG_digital_fail_02",
        "MG_digital_success_01", "MG_engineering_beam_01", "MG_engineering_operations_alien_hello_01",
        "MG_engineering_operations_alien_phone_01", "MG_engineering_success_01", "MG_exec_ass_trombone_02",
        "MG_field_fail_croc_01", "MG_field_fail_croc_02", "MG_field_fail_croc_03", "MG_field_success_clap_01",
        "MG_field_success_worker_01", "MG_finance_fail_01", "MG_finance_success_01", "MG_human_fail_01",
        "MG_human_success_01", "MG_it_fire_01", "MG_it_scream_01", "MG_it_strongman_01", "MG_legal_Shaolin_01",
        "MG_legal_Shaolin_03", "MG_legal_eat_01", "MG_legal_hit_01", "MG_legal_hit_02", "MG_legal_hit_03",
        "MG_legal_swipe_01", "MG_legal_swipe_03", "MG_managed_services_fail_01", "MG_procurement_fail_02",
        "MG_procurement_success_02", "MG_retail_fail_01", "MG_sales_fail_blinds_01", "MG_sales_fail_slap_01",
        "MG_services_fail_01", "MG_services_guitar_01", "MG_services_transform_01", "UI_click_01", "UI_click_02",
        "UI_coin_01", "UI_counter_loop_01", "UI_extra_impact", "UI_extra_impact_01", "UI_extra_impact_02",
        "UI_extra_impact_03", "UI_fail_01", "UI_fail_fall_01", "UI_fail_negative_01", "UI_fall_01", "UI_flip_01",
        "UI_flip_02", "UI_flip_land_01", "UI_jump_01", "UI_medal_01", "UI_medal_02", "UI_medal_03", "UI_medal_04",
        "UI_reward_01", "UI_reward_02", "UI_reward_03", "UI_reward_04_last", "UI_reward_extra_01",
        "UI_sparkle_01", "UI_sparks_01", "UI_sparks_02", "UI_sparks_03", "UI_special_01", "UI_special_02",
        "UI_special_03", "UI_special_04", "UI_special_05", "UI_special_06", "UI_swipe_bright_01", "UI_switch_01",
        "UI_tap_01", "UI_tap_02", "UI_tap_03", "UI_tap_04", "UI_tap_05", "UI_unavailable_01", "UI_unlock_01_02",
        "UI_whoosh_01", "UI_whoosh_02", "UI_whoosh_03", "UI_whoosh_dbl_01", "Ui_keyboard_01", "Ui_keyboard_02",
        "Ui_keyboard_03", "crowd_medium", "music_gameover", "music_gameplay_loop", "music_title",
    };
    // Numbered series: six trumpet notes with six matching piano notes, then five singers. A
    // single digit follows the written 0, so a series past 9 would need other padding.
    for (int i = 1; i <= 6; ++i) {
        names.push_back("MG_exec_ass_trumpet_0" + std::to_string(i));
        names.push_back("MG_exec_ass_piano_0" + std::to_string(i));
    }
    for (int i = 1; i <= 5; ++i) names.push_back("MG_corporate_affairs_singer_right_0" + std::to_string(i));
    return names;
}

TEST(BakedAssets, EverySoundDecodesAndIsAudible)
{
    for (const auto& name : requiredSounds()) {
        const Wav w = readWav(kGame / "sounds" / (name + ".wav"));
        // An unreadable file stops the test here, which also keeps the division below from meeting
        // an empty list.
        ASSERT_EQ(w.error, "") << name;
        EXPECT_EQ(w.rate, 44100) << name;
        EXPECT_TRUE(w.channels == 1 || w.channels == 2) << name;
        double sum = 0;
        for (double s : w.samples) sum += s * s;
        // Root mean square over the whole sound, so long silence counts against it. A steady sine
        // wave needs a peak of about 0.028 to reach 0.02.
        EXPECT_GT(std::sqrt(sum / double(w.samples.size())), 0.02) << name << " is too quiet";
    }
}

TEST(BakedAssets, LoopsHoldWholeBarsAndJoinWithoutAJump)
{
    // Tempo and bars come from the source recipes, so the baked length is checked against what was
    // asked for, not against itself.
    const auto bank = readJson(fs::path(ORVANE_SOURCE_ASSETS) / "sounds" / "bank.json").at("sounds");
    for (const char* name : {"music_title", "music_gameplay_loop", "music_gameover", "UI_counter_loop_01"}) {
        const auto& recipe = bank.at(name);
        ASSERT_TRUE(recipe.value("loop", false)) << name;
        const Wav w = readWav(kGame / "sounds" / (std::string(name) + ".wav"));
        ASSERT_EQ(w.error, "") << name;
        const double beats = recipe.at("bars").get<double>() * recipe.at("beats_per_bar").get<double>();
        // Eight bars of four beats at 120 bpm are 32 beats, 16 seconds, 705600 samples. The
        // comparison is exact, so a loop's tempo must give a whole number of samples. Stereo makes
        // no difference, as one sample is kept per frame.
        EXPECT_EQ(double(w.samples.size()), beats * 60.0 / recipe.at("bpm").get<double>() * 44100.0) << name;
        // The step from the last sample back to the first is no bigger than the loop's usual steps.
        double mean = 0;
        for (size_t i = 1; i < w.samples.size(); ++i) mean += std::fabs(w.samples[i] - w.samples[i - 1]);
        mean /= double(w.samples.size() - 1);
        // The seam may be three times the average step: a mean of 0.01 allows 0.03. The floor of
        // 0.01 keeps a very smooth loop, say with a mean of 0.001, from failing over a step nobody
        // hears.
        EXPECT_LE(std::fabs(w.samples.front() - w.samples.back()), std::max(3 * mean, 0.01)) << name;
    }
}

// Fundamental frequency over a stretch after the attack (the baker's own pitch measure: real
// instruments have strong upper partials that a plain autocorrelation peak mistakes).
double pitch(const std::vector<double>& s)
{
    // The samples are one channel already, as readWav keeps just the first; here they are only
    // converted to float.
    const std::vector<float> mono(s.begin(), s.end());
    return bake::SoundMeasure::pitch(mono, 1, 0.05, 0.1).hz;
}

TEST(BakedAssets, TrumpetAndPianoPlayTheSameMajorScale)
{
    // Note n of the exec support game is one step of C major from C5: the trumpet plays it, the
    // matching piano key answers with the same pitch.
    const double c5 = 523.25;
    // Semitones above C5 for the notes C, D, E, F, G and A.
    const int steps[] = {0, 2, 4, 5, 7, 9};
    for (int n = 1; n <= 6; ++n) {
        // Equal temperament, 12 semitones to a doubling: note 6 is 523.25 * 2^(9/12), about 880
        // Hz.
        const double want = c5 * std::pow(2.0, steps[n - 1] / 12.0);
        for (const char* kind : {"trumpet", "piano"}) {
            const Wav w = readWav(kGame / "sounds" / ("MG_exec_ass_" + std::string(kind) + "_0" + std::to_string(n) + ".wav"));
            ASSERT_EQ(w.error, "");
            const double got = pitch(w.samples);
            // The error is measured in semitones, so the tolerance is the same for high and low
            // notes. At 880 Hz, 0.35 allows about 862 to 898 Hz, less than the way to a
            // neighbouring note; an octave slip would read as 12.
            EXPECT_NEAR(12 * std::log2(got / want), 0, 0.35) << kind << " " << n << ": " << got << " Hz";
        }
    }
}

TEST(BakedAssets, FontsAreBundled)
{
    // file_size throws when the font is missing, and the lower limit catches one that was copied
    // empty or cut short.
    for (const char* f : {"Comfortaa-Bold.ttf", "Comfortaa-Regular.ttf", "Lato-Regular.ttf", "Lato-Bold.ttf"})
        EXPECT_GT(fs::file_size(kGame / "fonts" / f), 10000u) << f;
}

} // namespace
