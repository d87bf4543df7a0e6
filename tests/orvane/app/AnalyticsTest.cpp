/*
 * Checks the path from the Analytics door to the client behind it. A recording client captures
 * which operations arrive and in what order, and can be made to throw to show that failures stop
 * at the door. The desktop client is tested on its own by reading back the JSON lines it wrote.
 * The Analytics object, its client and the current settings are shared by the whole process, so
 * each test installs its own client and removes it at the end.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "orvane/app/services/Analytics.h"
#include "orvane/app/services/JsonLinesAnalyticsClient.h"
#include "orvane/app/services/Settings.h"

using nlohmann::json;
using orvane::Analytics;

namespace {
class Recording final : public orvane::AnalyticsClient {
public:
    std::vector<std::string> calls;
    bool fail = false;
    // Called first in each operation, so a failing one throws before it is recorded.
    void check() {
        if (fail) throw std::runtime_error("service down");
    }
    void startSession(const std::string& key) override { check(); calls.push_back("session " + key); }
    void endSession() override { check(); calls.push_back("end session"); }
    void logEvent(const std::string& name, const json& p) override {
        check();
        // Null parameters leave just the name. The JSON library keeps object keys sorted, so
        // {game, difficulty} is dumped with difficulty first.
        calls.push_back(name + (p.is_null() ? "" : " " + p.dump()));
    }
    void startTimedEvent(const std::string& name) override { check(); calls.push_back("begin " + name); }
    void endTimedEvent(const std::string& name) override { check(); calls.push_back("end " + name); }
};
} // namespace

TEST(Analytics, PassesOperationsToTheServiceAndSwallowsItsFailures) {
    orvane::Settings s;
    s.analytics_key = "KEY45678901234567890";
    // Must precede foreground(), which takes the session key from the current settings.
    orvane::Settings::setCurrent(s);
    auto rec = std::make_shared<Recording>();
    Analytics::setClient(rec);
    auto& a = Analytics::sharedInstance();
    a.foreground();
    a.begin_game();
    a.event("fail", {{"game", 3}, {"difficulty", 2}});
    a.end_game();
    a.event("quit");
    a.background();
    EXPECT_EQ(rec->calls, (std::vector<std::string>{"session KEY45678901234567890", "begin play_duration",
                                                    R"(fail {"difficulty":2,"game":3})", "end play_duration",
                                                    "quit", "end session"}));
    // Set after the comparison, so the calls so far were made on a working service.
    rec->fail = true;
    EXPECT_NO_THROW(a.event("play"));
    EXPECT_NO_THROW(a.foreground());
    Analytics::setClient(nullptr); // no service at all
    EXPECT_NO_THROW(a.end_game());
}

TEST(Analytics, DesktopLogHoldsSessionsEventsAndDurationButNoKey) {
    // A writable array, because mkdtemp replaces the six X characters in place.
    char tmpl[] = "/tmp/analytics-XXXXXX";
    std::string dir = mkdtemp(tmpl);
    double now = 1000;
    // The time source reads `now` by reference, so changing the variable moves the client's clock.
    orvane::JsonLinesAnalyticsClient client(dir + "/analytics.jsonl", [&] { return now; });
    client.startSession("SECRET67890123456789");
    client.startTimedEvent("play_duration");
    client.logEvent("find_out_more", {{"role", "it"}});
    now = 4500;
    client.endTimedEvent("play_duration");
    client.endSession();

    std::ifstream in(dir + "/analytics.jsonl");
    std::vector<json> lines;
    for (std::string line; std::getline(in, line);) {
        // Checked on each raw line, so the key would be found under any field name.
        EXPECT_EQ(line.find("SECRET"), std::string::npos);
        lines.push_back(json::parse(line));
    }
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0]["type"], "session_start");
    EXPECT_EQ(lines[2]["name"], "find_out_more");
    EXPECT_EQ(lines[2]["parameters"]["role"], "it");
    EXPECT_EQ(lines[3]["type"], "timed_end");
    // 4500 - 1000: the client remembers when the timed event began and writes the difference.
    EXPECT_EQ(lines[3]["duration_ms"], 3500);
    EXPECT_EQ(lines[4]["type"], "session_end");
    std::remove((dir + "/analytics.jsonl").c_str());

    // A log that cannot be written is a failure the door above swallows.
    orvane::JsonLinesAnalyticsClient broken(dir + "/missing/dir/a.jsonl");
    // The constructor above must accept the bad path; it is the write that throws.
    EXPECT_ANY_THROW(broken.endSession());
    Analytics::setClient(std::make_shared<orvane::JsonLinesAnalyticsClient>(dir + "/missing/dir/a.jsonl"));
    EXPECT_NO_THROW(Analytics::sharedInstance().event("play"));
    Analytics::setClient(nullptr);
    // The directory can be removed this way because its one file is already gone.
    std::remove(dir.c_str());
}

TEST(Analytics, ClosingEndsOnlyWhatIsOpen) {
    orvane::Settings::setCurrent(orvane::Settings{});
    auto rec = std::make_shared<Recording>();
    Analytics::setClient(rec);
    auto& a = Analytics::sharedInstance();
    struct Case {
        bool run, background;
        std::vector<std::string> closing;
    };
    // Going to the background ends the session but leaves a run open, hence the last case. When
    // both are open, the run ends before the session that holds it.
    const Case cases[] = {
        {true, false, {"end play_duration", "end session"}},
        {false, false, {"end session"}},
        {false, true, {}},  // already in the background: nothing left open
        {true, true, {"end play_duration"}},
    };
    for (const auto& c : cases) {
        a.foreground();
        if (c.run) a.begin_game();
        if (c.background) a.background();
        // Forgets the calls of the set-up, so what remains comes from close() alone.
        rec->calls.clear();
        a.close();
        EXPECT_EQ(rec->calls, c.closing);
        rec->calls.clear();
        a.close();
        EXPECT_TRUE(rec->calls.empty()) << "a second close repeats nothing";
    }
    Analytics::setClient(nullptr);
}
