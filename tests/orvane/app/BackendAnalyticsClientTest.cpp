// The backend analytics queue: batches that wait on disk, keep their ids and leave once taken.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "nubo/platform/host/Clock.h"
#include "orvane/app/services/BackendAnalyticsClient.h"
#include "orvane/app/services/Query.h"
#include "orvane/app/services/Settings.h"
#include "support/ScriptedTransport.h"

using nlohmann::json;
using orvane::BackendAnalyticsClient;

namespace {

// Gives each test an empty queue directory, a manual clock and a scripted transport in place of
// the network. Requests stay in `pending` until a test answers them, so it decides when and how
// the server replies.
class BackendAnalytics : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and test name keep tests that run at the same time out of each other's
        // queues.
        dir = std::filesystem::temp_directory_path() /
              ("orvane_backend_analytics_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        clock = std::make_shared<nubo::ManualClock>(1000);
        nubo::Clock::setCurrent(clock);
        transport = std::make_shared<testsupport::ScriptedTransport>();
        orvane::Query::setTransport(transport);
        // Starts from a copy of the current settings, so just the address changes.
        orvane::Settings s = orvane::Settings::current();
        s.api_url = "http://backend.test/api/";
        orvane::Settings::setCurrent(s);
    }
    void TearDown() override {
        orvane::Query::setTransport(nullptr);
        nubo::Clock::setCurrent(nullptr);
        std::filesystem::remove_all(dir);
    }
    // The body of the batch on its way.
    json inFlight() const {
        // Gives a JSON null when nothing was sent, so a comparison fails instead of reading an
        // empty list.
        if (transport->pending.empty()) return nullptr;
        return json::parse(transport->pending.back().request.body);
    }
    // A whole run: its end closes the batch and sends it.
    static void run(BackendAnalyticsClient& c) {
        // Makes three events: the begin, the failure at index 1 and the end.
        c.startTimedEvent("play_duration");
        c.logEvent("fail", {{"game", 3}, {"difficulty", 2}});
        c.endTimedEvent("play_duration");
    }

    std::filesystem::path dir;
    std::shared_ptr<nubo::ManualClock> clock;
    std::shared_ptr<testsupport::ScriptedTransport> transport;
};

TEST_F(BackendAnalytics, AnswersDecideWhetherABatchLeavesOrWaitsWithItsId) {
    struct Case {
        const char* what;
        int status;        // 0: no answer at all
        const char* body;
        bool leaves;
    };
    // A batch leaves when the server took it, had it already, or refuses it for good with 400.
    // Anything that may pass later keeps it, including 429, although that is a 4xx status too.
    const Case cases[] = {
        {"taken", 200, R"({"accepted":4})", true},
        {"a duplicate, taken before", 200, R"({"accepted":0,"duplicate":true})", true},
        {"refused for what it is", 400, R"({"error":"bad"})", true},
        {"no network", 0, "", false},
        {"server unavailable", 503, R"({"error":"try later"})", false},
        {"too many batches", 429, R"({"error":"slow down"})", false},
        {"a proxy's page", 502, "<html>bad gateway</html>", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The previous case may have left a waiting batch on disk and an unanswered retry in the
        // transport; both would upset the counts below.
        std::filesystem::remove_all(dir);
        transport->pending.clear();
        // This function stamps the events. The retry delay runs on the manual clock instead, so
        // the two can be set apart.
        BackendAnalyticsClient client(dir, [] { return 1'766'000'000'000.0; });
        run(client);
        ASSERT_EQ(transport->pending.size(), 1u);
        const json sent = inFlight();
        EXPECT_EQ(transport->pending.back().request.url, "http://backend.test/api/analytics/events");
        EXPECT_EQ(transport->pending.back().request.method, "POST");
        EXPECT_EQ(sent["player"], client.player());
        ASSERT_EQ(sent["events"].size(), 3u);
        EXPECT_EQ(sent["events"][1]["name"], "fail");
        EXPECT_EQ(sent["events"][1]["parameters"], (json{{"game", 3}, {"difficulty", 2}}));
        EXPECT_EQ(sent["events"][1]["time"], 1'766'000'000'000LL);
        if (c.status == 0) transport->fail("analytics/events");
        else transport->reply("analytics/events", c.body, c.status);
        // The queue is empty exactly when the answer let the batch go.
        EXPECT_EQ(client.waitingBatches().empty(), c.leaves);
        if (c.leaves) continue;

        // Not before the retry delay; then the same batch with the same id.
        client.logEvent("view_roles", nullptr);
        EXPECT_TRUE(transport->pending.empty());
        clock->advance(BackendAnalyticsClient::RETRY_MS);
        // No timer does the retry: the next event logged after the delay sets it off.
        client.logEvent("view_roles", nullptr);
        ASSERT_EQ(transport->pending.size(), 1u);
        // The id must survive the retry, as it is how the server can tell a batch whose answer was
        // lost from a new one. The events logged meanwhile are not added to it.
        EXPECT_EQ(inFlight()["batch"], sent["batch"]);
        EXPECT_EQ(inFlight()["events"], sent["events"]);
    }
}

TEST_F(BackendAnalytics, EventsOfAGameClosedMidBatchAreSentByTheNextOneAsTheSamePlayer) {
    std::string player;
    {
        // Scoped so that this client is gone before another one opens the same directory.
        BackendAnalyticsClient first(dir);
        player = first.player();
        first.startSession("KEY");
        transport->pending.clear();  // nothing was waiting yet
        first.logEvent("play", nullptr);
        first.logEvent("find_out_more", {{"role", "it"}});
    }
    // A write cut short by a crash.
    std::ofstream(dir / "open.jsonl", std::ios::app) << R"({"type":"event","na)";
    transport->pending.clear();

    // Picks up what the first client left: the player id and the unsent events, which already form
    // a waiting batch before sendNow is called.
    BackendAnalyticsClient second(dir);
    EXPECT_EQ(second.player(), player);
    ASSERT_EQ(second.waitingBatches().size(), 1u);
    second.sendNow();
    ASSERT_EQ(transport->pending.size(), 1u);
    const json sent = inFlight();
    // The session start and two events; the half-written line is skipped without losing those
    // before it.
    ASSERT_EQ(sent["events"].size(), 3u);
    EXPECT_EQ(sent["events"][0]["type"], "session_start");
    EXPECT_EQ(sent["events"][2]["parameters"]["role"], "it");
    // Nothing of the key goes out.
    EXPECT_EQ(transport->pending.back().request.body.find("KEY"), std::string::npos);
}

TEST_F(BackendAnalytics, AnOfflineQueueStaysUnderItsCapDroppingTheOldestButNotTheOneOnItsWay) {
    BackendAnalyticsClient client(dir);
    run(client);  // on its way, never answered
    const auto onItsWay = client.waitingBatches().front();
    // Far more than the cap can hold, and all of it logged while the first request is still
    // unanswered.
    for (int i = 0; i < 20'000; ++i)
        client.logEvent("find_out_more", {{"role", "managed_services"}});
    std::uintmax_t total = 0;
    for (const auto& b : client.waitingBatches()) total += std::filesystem::file_size(b);
    EXPECT_LE(total, BackendAnalyticsClient::MAX_QUEUE_BYTES);
    // The lower bound shows that the queue drops just what it must rather than emptying itself.
    EXPECT_GT(total, BackendAnalyticsClient::MAX_QUEUE_BYTES / 2);
    EXPECT_TRUE(std::filesystem::exists(onItsWay));
    // The oldest comes first in the list, so this batch would be the next to drop were it not on
    // its way.
    EXPECT_EQ(client.waitingBatches().front(), onItsWay);
    // One request at a time: the later batches wait for the first answer.
    EXPECT_EQ(transport->pending.size(), 1u);
}

} // namespace
