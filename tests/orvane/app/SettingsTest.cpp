/*
 * Exercises how settings are layered: built-in defaults, then a JSON file, then environment
 * values, with a refused value leaving the layer beneath in place. The environment is passed in as
 * a lookup function, so the tests never depend on the real one. Tests that expect complaints swap
 * in a recording diagnostic output around the load and put it back with a null before they judge
 * the result.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>

#include "nubo/platform/host/DiagnosticOutput.h"
#include "orvane/app/services/Settings.h"

using orvane::Settings;

namespace {
// The lambda keeps its own copy of the map, so the lookup outlives the argument. A name that is
// absent gives nullopt, which is distinct from a variable set to an empty string.
Settings::Environment envOf(std::map<std::string, std::string> values) {
    return [values](const std::string& name) -> std::optional<std::string> {
        auto it = values.find(name);
        if (it == values.end()) return std::nullopt;
        return it->second;
    };
}
} // namespace

TEST(Settings, TheShippedFileMatchesTheBuiltInDefaults) {
    Settings builtIn;
    // An empty environment keeps an override from hiding a difference between the file and the
    // defaults.
    Settings fromFile = Settings::load(Settings::configDirectory() / "settings.json", envOf({}));
    EXPECT_EQ(fromFile.api_url, builtIn.api_url);
    EXPECT_EQ(fromFile.analytics_key, builtIn.analytics_key);
    EXPECT_EQ(fromFile.careers_site, builtIn.careers_site);
    EXPECT_EQ(fromFile.game_url, builtIn.game_url);
    EXPECT_EQ(fromFile.signature_divisor, builtIn.signature_divisor);
    EXPECT_EQ(fromFile.feedback_address, builtIn.feedback_address);
    EXPECT_EQ(fromFile.request_log, builtIn.request_log);
    EXPECT_EQ(fromFile.browser_share, builtIn.browser_share);
    EXPECT_EQ(builtIn.analytics_key.size(), 20u);
}

TEST(Settings, EnvironmentOverridesFileAndBadValuesAreRefusedWithoutTheirText) {
    char tmpl[] = "/tmp/settings-XXXXXX";
    // mkdtemp writes the unique name over the X characters, which is why the template is a
    // writable array and not a string literal.
    std::string dir = mkdtemp(tmpl);
    std::string file = dir + "/settings.json";
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // load opens the file.
    std::ofstream(file) << R"({"api_url":"http://file.test/api","signature_divisor":5,"request_log":false,
                              "analytics_key":42})";
    auto log = std::make_shared<nubo::RecordingOutput>();
    nubo::DiagnosticOutput::setCurrent(log);
    Settings s = Settings::load(file, envOf({{"ORVANE_GAME_URL", "https://g.test"},
                                             {"ORVANE_SIGNATURE_DIVISOR", "1"},
                                             {"ORVANE_ANALYTICS_KEY", "SECRETKEY00000000000X"},
                                             {"ORVANE_BROWSER_SHARE", "off"}}));
    nubo::DiagnosticOutput::setCurrent(nullptr);
    std::remove(file.c_str());
    // The directory can be removed only once it is empty, hence after the file.
    std::remove(dir.c_str());

    EXPECT_EQ(s.api_url, "http://file.test/api/"); // the base always ends in "/"
    EXPECT_EQ(s.game_url, "https://g.test");
    EXPECT_EQ(s.signature_divisor, 5); // 1 would never end the signature's division chain
    EXPECT_FALSE(s.request_log);
    EXPECT_FALSE(s.browser_share);
    // The file's number was refused for its type, yet the valid environment string still gets
    // through.
    EXPECT_EQ(s.analytics_key, "SECRETKEY00000000000X");
    EXPECT_EQ(log->lines.size(), 2u); // analytics_key of the wrong type, divisor 1
    for (const auto& line : log->lines) EXPECT_EQ(line.find("SECRETKEY"), std::string::npos);
}

TEST(Settings, UnreadableFileKeepsDefaults) {
    auto log = std::make_shared<nubo::RecordingOutput>();
    nubo::DiagnosticOutput::setCurrent(log);
    Settings missing = Settings::load("/nonexistent/settings.json", envOf({}));
    char tmpl[] = "/tmp/settings-XXXXXX";
    std::string dir = mkdtemp(tmpl);
    std::ofstream(dir + "/s.json") << "{ not json";
    Settings broken = Settings::load(dir + "/s.json", envOf({}));
    std::remove((dir + "/s.json").c_str());
    std::remove(dir.c_str());
    nubo::DiagnosticOutput::setCurrent(nullptr);
    EXPECT_EQ(missing.api_url, Settings().api_url);
    EXPECT_EQ(broken.signature_divisor, 3);
    // Two loads but a single line: only one of the two cases is reported.
    EXPECT_EQ(log->lines.size(), 1u);
}

TEST(Settings, ExpandsConfigurationPlaceholders) {
    Settings s;
    s.careers_site = "https://c.test";
    s.game_url = "https://g.test";
    // The repeated placeholder shows that every occurrence is replaced, not just the first.
    EXPECT_EQ(s.expand("{careers_site}/Career-Paths/IT and {game_url} {game_url}"),
              "https://c.test/Career-Paths/IT and https://g.test https://g.test");
}
