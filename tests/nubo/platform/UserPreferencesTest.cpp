/*
 * Exercises a preferences store on a real directory: values go in through the shared instance, are
 * reloaded from disk and then read with a fallback. The fixture redirects the store to a temporary
 * directory and records diagnostics; both settings are process-wide, so teardown undoes them. The
 * last test needs no fixture, as it only asks which directory the environment selects.
 */
#include "nubo/platform/io/UserPreferences.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "nubo/platform/host/DiagnosticOutput.h"

namespace nubo {
namespace {

class UserPreferencesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running side by side out of each other's directory.
        dir = std::filesystem::temp_directory_path() / ("orvane_prefs_test_" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        UserPreferences::setDirectoryOverride(dir);
        out = std::make_shared<RecordingOutput>();
        DiagnosticOutput::setCurrent(out);
    }
    void TearDown() override {
        UserPreferences::setDirectoryOverride({});
        DiagnosticOutput::setCurrent(nullptr);
        std::filesystem::remove_all(dir);
    }
    std::filesystem::path dir;
    std::shared_ptr<RecordingOutput> out;
};

TEST_F(UserPreferencesTest, ValuesSurviveAReadAndWrongTypesGiveTheFallback) {
    auto& p = UserPreferences::shared();
    EXPECT_DOUBLE_EQ(p.number("volume_music", 1), 1);
    p.set("volume_music", 0.3);
    p.set("fullscreen", true);
    p.set("window_width", 1280);
    p.set("window_x", "left");
    p.reload();
    EXPECT_DOUBLE_EQ(p.number("volume_music", 1), 0.3);
    EXPECT_TRUE(p.flag("fullscreen", false));
    EXPECT_EQ(p.whole("window_width"), 1280);
    // A stored value of another type counts as absent: the string gives nullopt here, and the
    // number 0.3 read as a flag below gives the fallback.
    EXPECT_EQ(p.whole("window_x"), std::nullopt);
    EXPECT_FALSE(p.flag("volume_music", false));
    EXPECT_FALSE(std::filesystem::exists(dir / "preferences.json.new"));
}

TEST_F(UserPreferencesTest, ABrokenFileGivesTheDefaultsSaysSoAndIsReplacedOnTheNextChange) {
    // The first text is cut off in mid-number; the second is valid JSON, but an array instead of
    // an object.
    for (const char* text : {"{\"volume_music\": 0.", "[1, 2]"}) {
        SCOPED_TRACE(text);
        std::filesystem::create_directories(dir);
        std::ofstream(dir / "preferences.json") << text;
        auto& p = UserPreferences::shared();
        p.reload();
        EXPECT_DOUBLE_EQ(p.number("volume_music", 0.7), 0.7);
        ASSERT_FALSE(out->lines.empty());
        EXPECT_NE(out->lines.back().find("using the defaults"), std::string::npos);
        p.set("volume_effects", 0.5);
        p.reload();
        EXPECT_DOUBLE_EQ(p.number("volume_effects", 1), 0.5);
    }
}

TEST(UserPreferencesPlace, FollowsAnAbsoluteXdgConfigHomeElseHome) {
    // The value is copied because setenv may invalidate the pointer from getenv; afterwards
    // old_xdg only tells whether the variable was set.
    const char* old_xdg = std::getenv("XDG_CONFIG_HOME");
    const std::string keep = old_xdg ? old_xdg : "";
    setenv("XDG_CONFIG_HOME", "/somewhere/config", 1);
    EXPECT_EQ(UserPreferences::directory(), std::filesystem::path("/somewhere/config/orvane"));
    setenv("XDG_CONFIG_HOME", "relative/config", 1);
    EXPECT_EQ(UserPreferences::directory(), std::filesystem::path(std::getenv("HOME")) / ".config" / "orvane");
    if (old_xdg) setenv("XDG_CONFIG_HOME", keep.c_str(), 1);
    else unsetenv("XDG_CONFIG_HOME");
}

} // namespace
} // namespace nubo
