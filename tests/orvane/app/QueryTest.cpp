/*
 * Checks how Query builds requests, judges replies and reports back, mostly over real HTTP to a
 * loopback server. The server's handlers record the request in `last` and answer with `reply`, so
 * a test sets `reply` first, runs finish(), then reads both ends. Nothing arrives by itself:
 * callbacks come out of Query::pollAll(), which finish() calls repeatedly. The last test uses a
 * scripted transport instead, to fire events in an order a real server could not be made to
 * produce on demand. Transport, settings and diagnostic output are set globally, so a test has to
 * put its own in place before it queries.
 */
#include <gtest/gtest.h>

#include "nubo/platform/io/CurlHttpTransport.h"
#include "nubo/platform/host/DiagnosticOutput.h"
#include "orvane/app/services/Query.h"
#include "orvane/app/services/Settings.h"
#include "support/LoopbackServer.h"
#include "support/ScriptedTransport.h"

using namespace std::chrono_literals;
using orvane::Query;

namespace {

class QueryAgainstServer : public ::testing::Test {
protected:
    void SetUp() override {
        server.http.Post("/api/leaderboard", [this](const httplib::Request& req, httplib::Response& res) {
            // Stored before the response goes out, so `last` is already filled when the query's
            // callback runs.
            last = req;
            res.set_content(reply, "application/json");
        });
        // The pattern takes a single path segment such as "web"; a further slash would not match.
        server.http.Get(R"(/api/configuration/values/(\w+))", [this](const httplib::Request& req, httplib::Response& res) {
            last = req;
            res.set_content(reply, "application/json");
        });
        server.start();
        orvane::Settings s;
        s.api_url = server.url("/api/");
        // Some tests look for "<- " lines in the recorded output, which need request logging.
        s.request_log = true;
        orvane::Settings::setCurrent(s);
        Query::setTransport(std::make_shared<nubo::CurlHttpTransport>());
        log = std::make_shared<nubo::RecordingOutput>();
        nubo::DiagnosticOutput::setCurrent(log);
    }
    void TearDown() override {
        nubo::DiagnosticOutput::setCurrent(nullptr);
        Query::setTransport(nullptr);
    }

    // Runs the query to its callback through the per-frame poll.
    Query* finish(std::optional<nlohmann::json> variables, const std::string& path) {
        done = nullptr;
        calls = 0;
        auto q = Query::api(path, std::move(variables), [this](Query& query) {
            done = &query;
            ++calls;
        });
        // The returned raw pointer refers to this query, so it stays valid only until the next
        // finish() replaces `held`.
        held = q;
        // ASSERT cannot be used in a function that returns a value. If the wait runs out, `done`
        // is still null and the caller's ASSERT_TRUE stops the test.
        EXPECT_TRUE(testsupport::pollUntil([] { Query::pollAll(); }, [this] { return calls > 0; }));
        // A few more polls give a wrongly repeated callback the chance to show up in the count.
        for (int i = 0; i < 5; ++i) Query::pollAll();
        EXPECT_EQ(calls, 1);
        return done;
    }

    testsupport::LoopbackServer server;
    httplib::Request last;
    std::string reply = "{}";
    std::shared_ptr<Query> held;
    Query* done = nullptr;
    int calls = 0;
    std::shared_ptr<nubo::RecordingOutput> log;
};

} // namespace

TEST_F(QueryAgainstServer, VariablesMakeAPostOfTheirJsonWithThreeHeaders) {
    reply = R"({"top_scores":[{"score":50,"initials":"ABC"}]})";
    Query* q = finish(nlohmann::json::object(), "leaderboard");
    ASSERT_TRUE(q);
    EXPECT_EQ(last.method, "POST");
    EXPECT_EQ(last.body, "{}");
    EXPECT_EQ(last.get_header_value("pragma"), "no-cache");
    EXPECT_EQ(last.get_header_value("Accept"), "application/json");
    EXPECT_EQ(last.get_header_value("Content-Type"), "application/json");
    EXPECT_TRUE(q->succeeded);
    EXPECT_TRUE(q->complete);
    EXPECT_EQ(q->statusCode, 200);
    EXPECT_EQ((*q->json)["top_scores"][0]["initials"], "ABC");
    EXPECT_NE(std::find(log->lines.begin(), log->lines.end(), "<- HTTP STATUS 200"), log->lines.end());
}

TEST_F(QueryAgainstServer, NoVariablesMakeAGetWithOnlyAccept) {
    Query* q = finish(std::nullopt, "configuration/values/web");
    ASSERT_TRUE(q);
    EXPECT_EQ(last.method, "GET");
    EXPECT_EQ(last.path, "/api/configuration/values/web");
    EXPECT_EQ(last.get_header_value("Accept"), "application/json");
    // Asked with has_header, because get_header_value gives an empty string for a missing header
    // too.
    EXPECT_FALSE(last.has_header("pragma"));
    EXPECT_FALSE(last.has_header("Content-Type"));
    EXPECT_TRUE(last.body.empty());
    EXPECT_TRUE(q->succeeded);
}

TEST_F(QueryAgainstServer, SuccessDependsOnlyOnTheErrorMember) {
    struct Case {
        std::string body;
        bool succeeded;
        bool hasJson;
    };
    // Any `error` other than null means failure, even 0, false or an empty object, so the rule is
    // about presence and not truthiness. A body that is not JSON fails as well and leaves `json`
    // empty.
    const Case cases[] = {
        {R"({"error":"bad signature"})", false, true},
        {R"({"error":0})", false, true},
        {R"({"error":false})", false, true},
        {R"({"error":{}})", false, true},
        {R"({"error":null,"top_scores":[]})", true, true},
        {"", false, false},
        {"<html>oops</html>", false, false},
    };
    for (const auto& c : cases) {
        reply = c.body;
        Query* q = finish(nlohmann::json::object(), "leaderboard");
        ASSERT_TRUE(q) << c.body;
        EXPECT_EQ(q->succeeded, c.succeeded) << c.body;
        EXPECT_EQ(q->json.has_value(), c.hasJson) << c.body;
        // The raw body is kept even when it is empty or not JSON, so an empty reply still differs
        // from no reply, where `data` has no value.
        EXPECT_EQ(q->data, c.body);
    }
}

TEST_F(QueryAgainstServer, CancelBeforeTheReplyNeverCallsBack) {
    int calls_here = 0;
    auto q = Query::api("leaderboard", nlohmann::json::object(), [&](Query&) { ++calls_here; });
    q->cancel();
    // Fifty rounds of 2 ms leave at least 100 ms for a reply that should no longer be delivered.
    for (int i = 0; i < 50; ++i) {
        Query::pollAll();
        std::this_thread::sleep_for(2ms);
    }
    EXPECT_EQ(calls_here, 0);
    EXPECT_TRUE(q->cancelled);
    EXPECT_FALSE(q->complete);
    EXPECT_EQ(Query::transport().activeTransfers(), 0u);
}

TEST_F(QueryAgainstServer, UnreachableBackendCallsBackOnceWithIoError) {
    orvane::Settings s = orvane::Settings::current();
    int freePort = 0;
    {
        // The probe takes a free port and gives it up at the end of the block, so nothing listens
        // there when the query connects.
        testsupport::LoopbackServer probe;
        probe.start();
        freePort = probe.port();
    }
    s.api_url = "http://127.0.0.1:" + std::to_string(freePort) + "/api/";
    orvane::Settings::setCurrent(s);
    Query* q = finish(nlohmann::json::object(), "leaderboard");
    ASSERT_TRUE(q);
    EXPECT_FALSE(q->succeeded);
    EXPECT_TRUE(q->complete);
    EXPECT_FALSE(q->cancelled);
    EXPECT_FALSE(q->data);
    // No status line ever came, so the code stays at zero.
    EXPECT_EQ(q->statusCode, 0);
    // Only the start of the line is compared, since the rest is the transport's own error text.
    bool logged = std::any_of(log->lines.begin(), log->lines.end(),
                              [](const std::string& l) { return l.rfind("<- IO Error ", 0) == 0; });
    EXPECT_TRUE(logged);
}

TEST(QueryEvents, IoErrorAfterTheReplyDoesNotCallBackAgain) {
    auto transport = std::make_shared<testsupport::ScriptedTransport>();
    Query::setTransport(transport);
    int calls = 0;
    bool succeeded = false;
    auto q = Query::api("leaderboard", nlohmann::json::object(), [&](Query& query) {
        ++calls;
        succeeded = query.succeeded;
    });
    // The test now holds the request and fires its events directly, so no polling is needed.
    auto t = transport->take("leaderboard");
    ASSERT_TRUE(t);
    t->events.onStatus(500);
    t->events.onReply(R"({"top_scores":[]})");
    t->events.onIoError("connection reset");
    t->events.onSecurityError("late");
    EXPECT_EQ(calls, 1);
    // An error status with a JSON body without `error` still counts as success.
    EXPECT_TRUE(succeeded);
    EXPECT_TRUE(q->json);
    EXPECT_EQ(q->statusCode, 500);
    EXPECT_FALSE(q->cancelled);
    // There is no fixture here to take the transport out again.
    Query::setTransport(nullptr);
}
