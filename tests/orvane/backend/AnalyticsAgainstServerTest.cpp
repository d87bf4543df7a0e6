// A whole headless run's analytics against a real orvane-server on loopback: what the game
// logged is what the report counts, also when the backend was away during the run.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <thread>

#include "ServerProcess.h"
#include "nubo/platform/io/CurlHttpTransport.h"
#include "orvane/app/services/BackendAnalyticsClient.h"
#include "orvane/app/services/FanOutAnalyticsClient.h"
#include "support/WholeRunFixture.h"

using nlohmann::json;

namespace {

// What the game logged, tallied as the report counts it.
class Tally final : public orvane::AnalyticsClient {
public:
    // Each key is a report line up to its last comma, in the order scope, figure, name or role,
    // difficulty. Unused columns stay empty, so the keys can be looked up in report() unchanged.
    void startSession(const std::string&) override { ++figures["total,sessions,,"]; }
    void endSession() override {}
    void logEvent(const std::string& name, const json& p) override {
        ++figures["total,events," + name + ","];
        if (name == "fail" || name == "success") {
            // The event carries the job as an index into allJobs, whereas the report names it by
            // its code.
            const std::string role = orvane::Job::allJobs()[p["game"].get<int>()]->code;
            const std::string difficulty = std::to_string(p["difficulty"].get<int>());
            const std::string outcome = name == "fail" ? "failures" : "successes";
            // A play counts by role, by difficulty and by both. For role "it" at difficulty 2 the
            // endings are "it,", ",2" and "it,2".
            for (const auto& key : {role + ",", "," + difficulty, role + "," + difficulty}) {
                ++figures["total,plays," + key];
                ++figures["total," + outcome + "," + key];
            }
            // The count goes up on failures alone, because the name is tested first. The third one
            // ends the run, and its role is kept for the careers click that comes later.
            if (name == "fail" && ++fails == 3) {
                ++figures["total,run_ends," + role + ","];
                ++figures["total,gameovers,,"];
                endRole = role;
            }
        }
        if (name == "view_crm") {
            // A click counts once overall and once under the role that ended the run.
            ++figures["total,careers_clicks,,"];
            ++figures["total,careers_clicks," + endRole + ","];
        }
    }
    void startTimedEvent(const std::string&) override {
        // Every timed event is taken for a run, whatever its name. The failures start from zero
        // again, so a later run can reach its own third one.
        ++figures["total,runs,,"];
        fails = 0;
        started = nubo::Clock::now();
    }
    void endTimedEvent(const std::string&) override {
        // Each run is cut to whole milliseconds before it is added to the sum.
        runMs += static_cast<long long>(nubo::Clock::now() - started);
        ++timedRuns;
    }
    std::string averageRunSeconds() const {
        char text[32];
        // Formatted to one decimal because the comparison with the report is made on text: one run
        // of 12345 ms gives "12.3". With no finished run it gives "0.0" and avoids a division by
        // zero.
        std::snprintf(text, sizeof text, "%.1f", timedRuns ? runMs / double(timedRuns) / 1000.0 : 0.0);
        return text;
    }

    std::map<std::string, long long> figures;
    int fails = 0;
    std::string endRole;
    double started = 0;
    long long runMs = 0;
    int timedRuns = 0;
};

class AnalyticsAgainstServer : public testsupport::WholeRunFixture {
protected:
    AnalyticsAgainstServer() : WholeRunFixture("analytics_run", 11) {}

    void SetUp() override {
        WholeRunFixture::SetUp();
        // A skip in the base's SetUp returns from that method only, so it has to be noticed here
        // before going on.
        if (IsSkipped()) return;
        db = (dir / "server.sqlite").string();
        orvane::Query::setTransport(std::make_shared<nubo::CurlHttpTransport>());
        tally = std::make_shared<Tally>();
    }
    void TearDown() override {
        // The fan-out client shares ownership of the queue, so Analytics has to let go of it
        // first; resetting the member alone would not end the queue. The server stops before the
        // base tears down, since its database lies in the fixture's directory.
        orvane::Analytics::setClient(nullptr);
        queue.reset();
        server.reset();
        WholeRunFixture::TearDown();
    }

    std::uint16_t startServer(std::uint16_t port = 0) {
        // Port 0 lets the system pick a free one, which is read back from the process. The
        // database path stays the same, so a restarted server goes on with the earlier data.
        server.emplace(std::vector<std::string>{"--port", std::to_string(port), "--db", db, "--log-level", "error"});
        const auto p = server->waitForPort();
        EXPECT_NE(p, 0) << server->errors();
        return p;
    }
    void pointGameAt(std::uint16_t port) {
        orvane::Settings s = orvane::Settings::current();
        s.api_url = "http://127.0.0.1:" + std::to_string(port) + "/api/";
        orvane::Settings::setCurrent(s);
        queue = std::make_shared<orvane::BackendAnalyticsClient>(dir / "queue");
        // Both clients receive the same calls: one carries them to the server, the other counts
        // them locally for the comparison.
        orvane::Analytics::setClient(std::make_shared<orvane::FanOutAnalyticsClient>(
            std::vector<std::shared_ptr<orvane::AnalyticsClient>>{queue, tally}));
        // The app started before the client was chosen: as if it came to the foreground.
        orvane::Analytics::sharedInstance().foreground();
    }

    // Play to game over (three lost mini games), click the careers link, back to the title.
    void playARun() {
        ASSERT_TRUE(playPastInstructions());
        // Five wins and three losses, with the third loss at the very end, since that one finishes
        // the run.
        const std::string plan = "WWWLWWLL";
        for (std::size_t i = 0; i < plan.size(); ++i) {
            ASSERT_TRUE(until([&] { return find("btn_succeed") != nullptr; }, 1500)) << "no mini game " << i;
            run(10);
            // A win is a tap. A loss is made by doing nothing until the button goes away on its
            // own.
            if (plan[i] == 'W') ASSERT_TRUE(tap("btn_succeed"));
            else ASSERT_TRUE(until([&] { return find("btn_succeed") == nullptr; }, 400));
        }
        ASSERT_TRUE(until([&] { return game()->waveSequence()->gameover(); }, 60));
        ASSERT_TRUE(until([&] { return find("txt_initials") != nullptr; }, 120));
        run(10);
        ASSERT_TRUE(tap("btn_continue"));
        ASSERT_TRUE(until([&] { return find("btn_crm") != nullptr; }, 60));
        run(20);
        ASSERT_TRUE(tap("btn_crm"));
        ASSERT_TRUE(tap("btn_continue"));
        ASSERT_TRUE(until([&] { return find("btn_play") != nullptr; }, 200));
        orvane::Analytics::sharedInstance().background();
    }

    // Lets the transfers run in real time until the queue is empty, bounded.
    bool drained() {
        // The limit is in real time because real transfers are under way; game frames play no part
        // here.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Both conditions are needed: a batch may be waiting with no transfer started, or a
        // transfer may still be running.
        while (!queue->waitingBatches().empty() || queue->sending()) {
            if (std::chrono::steady_clock::now() > end) return false;
            orvane::Query::pollAll();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    std::map<std::string, std::string> report() {
        // The report reads the database file directly, not through the running server. The quotes
        // keep a path with spaces in one piece for the shell.
        const std::string command = std::string(ORVANE_SERVER_BIN) + " report '" + db + "' --csv";
        std::map<std::string, std::string> out;
        FILE* p = ::popen(command.c_str(), "r");
        // The empty map is caught by the caller's assertion.
        if (!p) return out;
        std::string text;
        char buffer[4096];
        while (std::size_t n = std::fread(buffer, 1, sizeof buffer, p)) text.append(buffer, n);
        EXPECT_EQ(::pclose(p), 0);
        std::istringstream in(text);
        std::string line;
        while (std::getline(in, line)) {
            // The value follows the last comma and the key keeps its own: "total,events,fail,,3"
            // splits into "total,events,fail," and "3".
            const auto cut = line.rfind(',');
            out[line.substr(0, cut)] = line.substr(cut + 1);
        }
        return out;
    }

    void expectReportMatchesTheGame() {
        const auto r = report();
        ASSERT_FALSE(r.empty());
        // Fixed numbers come first, so that a tally and a report that were both wrong in the same
        // way would not pass.
        EXPECT_EQ(r.at("total,players,,"), "1");
        EXPECT_EQ(r.at("total,runs,,"), "1");
        EXPECT_EQ(r.at("total,gameovers,,"), "1");
        EXPECT_EQ(r.at("total,careers_clicks,,"), "1");
        EXPECT_EQ(r.at("total,average_run_seconds,,"), tally->averageRunSeconds());
        EXPECT_GE(tally->figures["total,events,fail,"], 3);
        EXPECT_GE(tally->figures["total,events,success,"], 5);
        for (const auto& [key, n] : tally->figures) {
            ASSERT_TRUE(r.contains(key)) << key;
            EXPECT_EQ(r.at(key), std::to_string(n)) << key;
        }
        // Nothing counted that the game did not log.
        for (const auto& [key, value] : r) {
            // The reverse check covers events alone, because the report also has figures the tally
            // does not keep, such as the players.
            if (key.rfind("total,events,", 0) == 0) {
                EXPECT_TRUE(tally->figures.contains(key)) << key;
            }
        }
    }

    std::string db;
    std::optional<ServerProcess> server;
    std::shared_ptr<orvane::BackendAnalyticsClient> queue;
    std::shared_ptr<Tally> tally;
};

TEST_F(AnalyticsAgainstServer, EveryEventOfAWholeRunIsCountedByTheReport) {
    pointGameAt(startServer());
    playARun();
    ASSERT_TRUE(drained());
    expectReportMatchesTheGame();
}

TEST_F(AnalyticsAgainstServer, ARunPlayedOfflineArrivesOnceTheBackendIsBack) {
    // A port that nothing listens on any more.
    const auto port = startServer();
    // The server ran just long enough to obtain a port. Waiting for its exit makes sure that it no
    // longer listens when the game starts to send.
    server->kill(SIGTERM);
    ASSERT_NE(server->wait(), -1);
    server.reset();
    pointGameAt(port);
    playARun();
    const auto waiting = queue->waitingBatches();
    ASSERT_FALSE(waiting.empty());
    // Keep a copy of the first batch, to send it again as a client whose answer was lost would.
    const auto copy = dir / "copy.json";
    std::filesystem::copy_file(waiting.front(), copy);

    // The client's address was fixed before the run, so the server must come back on the same
    // port.
    ASSERT_EQ(startServer(port), port);
    orvane::Analytics::sharedInstance().foreground();
    ASSERT_TRUE(drained());
    orvane::Analytics::sharedInstance().background();
    ASSERT_TRUE(drained());
    // Puts the batch back under its old name, where the queue looks for it. The name is free
    // because the queue was drained, and copy_file would refuse an existing target. The figures
    // must stay the same afterwards, so the server has to count a repeated batch once.
    std::filesystem::copy_file(copy, waiting.front());
    queue->sendNow();
    ASSERT_TRUE(drained());
    // The return to the foreground is a session of its own, for the tally as for the server.
    expectReportMatchesTheGame();
}

} // namespace
