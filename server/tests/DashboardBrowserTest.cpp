// The dashboard as an operator sees it: opened in headless Chromium, its figures read back from
// the page and compared with the report command's. Skipped where Chromium is not installed.
#include "AnalyticsFixture.h"
#include "HttpClient.h"
#include "TestServer.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

using nlohmann::json;
using namespace analytics_fixture;

namespace {

// Returns the first candidate that this user may execute, or an empty string, which makes the test
// skip.
std::string chromium()
{
    for (const char* candidate : {"/usr/bin/chromium", "/usr/bin/chromium-browser"})
        if (::access(candidate, X_OK) == 0)
            return candidate;
    return {};
}

// Reads the bytes unchanged. A file that cannot be opened gives an empty string, not an error.
std::string slurp(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Runs the command, bounded in time; its stdout goes to `out`.
int run(const std::string& command, const std::filesystem::path& out)
{
    // The shell runs this, so callers must quote their own arguments. The result is the wait
    // status: 0 only when the command succeeded, and not 0 when `timeout` had to end it.
    return std::system(("timeout 60 " + command + " > '" + out.string() + "' 2>/dev/null").c_str());
}

// Maps each row to its last column, with all the columns before it as the key:
// "total,sessions,,,4" becomes "total,sessions,," with the value "4".
std::map<std::string, std::string> csvFigures(const std::string& csv)
{
    std::map<std::string, std::string> out;
    std::istringstream in(csv);
    std::string line;
    // The first line holds the column names and is dropped.
    std::getline(in, line);
    while (std::getline(in, line)) {
        const auto cut = line.rfind(',');
        out[line.substr(0, cut)] = line.substr(cut + 1);
    }
    return out;
}

} // namespace

// The events go in over HTTP, then the report command and the browser each read the figures back,
// so the two can be compared as text.
TEST(DashboardInBrowser, ShowsTheChartsWithTheFiguresOfTheReport)
{
    const std::string browser = chromium();
    if (browser.empty())
        GTEST_SKIP() << "chromium is not installed (scripts/setup installs Debian's chromium)";

    orvane::server::ServerSettings policy = TestServer::generousPolicy();
    policy.dashboardToken = "operator-token-0123456789";
    TestServer server({}, policy);
    using namespace std::chrono;
    const std::int64_t now = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    const std::int64_t day = 24LL * 3600 * 1000;
    // Three players on three days, the last day with two of them.
    const std::string players[] = {std::string(32, 'a'), std::string(32, 'b'), std::string(32, 'c')};
    // Batch ids must not repeat, since a batch whose id is already stored changes nothing. Each
    // call uses two, so the calls start at 1, 3, 5 and 7, well clear of the 99 used below.
    int next = 1;
    auto send = [&](std::int64_t t0, const std::string& player, const std::string& session) {
        // A failed ASSERT leaves only the lambda; the failure is recorded but the test goes on.
        for (const auto& b : twoRuns(t0, session, player, next))
            ASSERT_EQ(HttpClient::postJson(server.port(), "/api/analytics/events", b).status, 200);
        next += 2;
    };
    // A session from twoRuns lasts 120 s, so starting 200 s back keeps all its events in the past.
    send(now - 2 * day - 200000, players[0], "a1");
    send(now - 1 * day - 200000, players[1], "b1");
    send(now - 200000, players[1], "b2");
    send(now - 200000, players[2], "c1");
    // Two wins for role 8, which twoRuns only lets fail: one at difficulty 1 and one at difficulty
    // 3, where it has no other play.
    ASSERT_EQ(HttpClient::postJson(server.port(), "/api/analytics/events",
                                   batch(id(99), json::array({game("success", 8, 1, now - 1000, "c1"),
                                                              game("success", 8, 3, now - 900, "c1")}),
                                         players[2]))
                  .status,
              200);

    const auto dir = server.dir();
    // Reads the database file while the server still runs on it. Every batch was answered with 200
    // before this.
    ASSERT_EQ(run(std::string(ORVANE_SERVER_BIN) + " report '" + server.dbPath() + "' --csv", dir / "report.csv"), 0);
    const auto report = csvFigures(slurp(dir / "report.csv"));

    // The time budget lets the page's scripts and timers run before the result is taken. A profile
    // in the test's own folder keeps it apart from a browser the user has open.
    std::string flags = " --headless --disable-gpu --no-first-run --disable-background-networking"
                        " --disable-component-update --disable-sync --hide-scrollbars --virtual-time-budget=3000"
                        " --user-data-dir='" + (dir / "profile").string() + "'";
    if (::geteuid() == 0)
        flags += " --no-sandbox";  // Chromium refuses to run as root inside its sandbox
    // Quoted for the shell, to which the question mark is a wildcard.
    const std::string url =
        "'http://127.0.0.1:" + std::to_string(server.port()) + "/dashboard?token=" + policy.dashboardToken + "'";
    // Prints the document as it stands after the scripts ran, so charts drawn by them are
    // included.
    ASSERT_EQ(run(browser + flags + " --dump-dom " + url, dir / "dom.html"), 0);
    const std::string dom = slurp(dir / "dom.html");
    for (const char* chart : {"chart-funnel", "chart-success", "chart-players"})
        EXPECT_NE(dom.find(std::string("<svg id=\"") + chart + "\""), std::string::npos) << chart;

    std::map<std::string, std::string> page;
    // Captures the figure's name and its text up to the next tag. The attribute must be the last
    // of its tag, because the closing bracket has to follow its quote.
    const std::regex figure(R"re(data-figure="([^"]+)">([^<]*)<)re");
    for (auto it = std::sregex_iterator(dom.begin(), dom.end(), figure); it != std::sregex_iterator(); ++it)
        page[(*it)[1]] = (*it)[2];
    ASSERT_FALSE(page.empty()) << dom.substr(0, 500);

    // Page names on the left, report keys on the right. The trailing commas are the empty subject
    // and difficulty columns.
    const std::pair<const char*, const char*> same[] = {
        {"total.sessions", "total,sessions,,"},       {"total.players", "total,players,,"},
        {"total.runs", "total,runs,,"},               {"total.gameovers", "total,gameovers,,"},
        {"total.careers_clicks", "total,careers_clicks,,"}, {"total.average_run_seconds", "total,average_run_seconds,,"},
        {"funnel.sessions", "total,sessions,,"},      {"funnel.runs", "total,runs,,"},
        {"funnel.gameovers", "total,gameovers,,"},    {"funnel.careers_clicks", "total,careers_clicks,,"},
    };
    for (const auto& [onPage, inReport] : same) {
        // Checked first because operator[] would add a missing figure as an empty string.
        ASSERT_TRUE(page.contains(onPage)) << onPage;
        EXPECT_EQ(page[onPage], report.at(inReport)) << onPage;
    }
    // Fixed numbers, in case page and report agree on a wrong figure. Four sessions were sent, but
    // the second player played on two days and counts once.
    EXPECT_EQ(page["total.sessions"], "4");
    EXPECT_EQ(page["total.players"], "3");

    int dailyBars = 0;
    int rates = 0;
    for (const auto& [name, value] : page) {
        if (name.rfind("players.", 0) == 0) {
            ++dailyBars;
            // The 8 characters of "players." are cut off; the rest is the day, which is the
            // report's first column.
            EXPECT_EQ(value, report.at(name.substr(8) + ",players,,")) << name;
        } else if (name.rfind("success_rate.", 0) == 0) {
            ++rates;
            // "success_rate.it.1" has a prefix of 13 characters, so the role is "it", the
            // difficulty "1" and the report key "total,plays,it,1".
            const auto dot = name.rfind('.');
            const std::string role = name.substr(13, dot - 13);
            const std::string difficulty = name.substr(dot + 1);
            const double plays = std::stod(report.at("total,plays," + role + "," + difficulty));
            const double wins = std::stod(report.at("total,successes," + role + "," + difficulty));
            char expected[32];
            // Compared as text, so the rounding must match the page: one win in five plays is
            // "20.0".
            std::snprintf(expected, sizeof expected, "%.1f", 100.0 * wins / plays);
            EXPECT_EQ(value, expected) << name;
        }
    }
    // Three days, or four just after midnight, when the runs of 200 s ago fall on the day before.
    const std::set<std::int64_t> daysPlayed{(now - 2 * day - 200000) / day, (now - day - 200000) / day,
                                           (now - 200000) / day, (now - 1000) / day};
    // Dividing by a day's milliseconds numbers the UTC days, and the set keeps each number once.
    EXPECT_EQ(dailyBars, static_cast<int>(daysPlayed.size()));
    // A floor, so the loop above cannot pass on a page that shows no rates. The events cover seven
    // pairs of role and difficulty.
    EXPECT_GE(rates, 6);
    EXPECT_EQ(page["success_rate.it.1"], "20.0");  // one win against four losses
    EXPECT_EQ(page["success_rate.it.3"], "100.0");

    // A picture to look at: $ORVANE_SHOT_DIR when set, else beside the data.
    const char* shots = std::getenv("ORVANE_SHOT_DIR");
    // An empty variable counts as unset.
    const auto shot = (shots && *shots ? std::filesystem::path(shots) : dir) / "dashboard.png";
    ASSERT_EQ(run(browser + flags + " --window-size=1000,1300 --screenshot='" + shot.string() + "' " + url,
                  dir / "shot.log"),
              0);
    // Only a rough check that a picture was written; file_size throws if there is none.
    EXPECT_GT(std::filesystem::file_size(shot), 10'000u);
}
