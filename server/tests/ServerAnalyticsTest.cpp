/*
 * Posts batches of game events to a running test server and checks what comes out at the other
 * end: the report's figures, the dashboard page and the report command. Batches are identified by
 * an id, so a repeat is answered but not counted again. The tests also cover refusals, throttling
 * per player, expiry of old days and the operator token. Most figures are read through the CSV
 * form of the report, turned into a map by figures().
 */
#include "AccessLog.h"
#include "AdminCommand.h"
#include "AnalyticsFixture.h"
#include "AnalyticsReport.h"
#include "HttpClient.h"
#include "TestServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

using nlohmann::json;
using namespace analytics_fixture;
using orvane::server::AnalyticsReport;
using orvane::server::ServerSettings;

namespace {

// scope,metric,subject,difficulty -> value
std::map<std::string, std::string> figures(const std::string& csv)
{
    std::map<std::string, std::string> out;
    std::istringstream in(csv);
    std::string line;
    // The first line is the column header and is dropped.
    std::getline(in, line);
    while (std::getline(in, line)) {
        // The value follows the last comma, so "total,plays,it,2" split from its value becomes the
        // key. Empty subject or difficulty fields stay in it as trailing commas.
        const auto cut = line.rfind(',');
        out[line.substr(0, cut)] = line.substr(cut + 1);
    }
    return out;
}

std::int64_t nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

ServerSettings policy()
{
    ServerSettings s = TestServer::generousPolicy();
    // A test server without this token has no dashboard, as the dashboard test shows.
    s.dashboardToken = "operator-token-0123456789";
    return s;
}

} // namespace

TEST(ServerAnalytics, CountsRunsRolesAndClicksOfASessionOnceWhateverTheRetries)
{
    TestServer server({}, policy());
    const auto batches = twoRuns(nowMs() - 200000);
    for (const auto& b : batches) {
        auto reply = HttpClient::postJson(server.port(), "/api/analytics/events", b);
        ASSERT_EQ(reply.status, 200) << reply.body;
        EXPECT_EQ(reply.json()["accepted"], b["events"].size());
    }
    // A retry after a lost answer: taken, counted nothing.
    auto again = HttpClient::postJson(server.port(), "/api/analytics/events", batches[0]);
    // A repeat gets the same 200 as a first delivery, with a flag to tell it apart. The figures
    // below would be too high if it had been counted.
    EXPECT_EQ(again.status, 200);
    EXPECT_EQ(again.json()["duplicate"], true);

    const auto f = figures(AnalyticsReport::build(server.storage()).csv());
    // An empty subject or difficulty means the sum over it. The rows must agree: 4 plays at
    // difficulty 1 and 2 at difficulty 2 make 6, which are the 2 successes of retail and the 4
    // failures of it, hr and sales.
    const std::pair<const char*, const char*> expected[] = {
        {"total,sessions,,", "1"},           {"total,players,,", "1"},
        {"total,runs,,", "2"},               {"total,average_run_seconds,,", "45.0"},
        {"total,gameovers,,", "1"},          {"total,quits,,", "1"},
        {"total,careers_clicks,,", "2"},     {"total,careers_clicks,it,", "2"},
        {"total,run_ends,it,", "1"},         {"total,plays,retail,", "2"},
        {"total,successes,retail,", "2"},    {"total,failures,retail,", "0"},
        {"total,plays,it,", "2"},            {"total,failures,it,", "2"},
        {"total,failures,hr,", "1"},         {"total,failures,sales,", "1"},
        {"total,plays,,1", "4"},             {"total,successes,,1", "1"},
        {"total,failures,,1", "3"},          {"total,plays,,2", "2"},
        {"total,successes,,2", "1"},         {"total,successes,retail,2", "1"},
        {"total,failures,it,2", "1"},        {"total,find_out_more,legal,", "1"},
        {"total,shares,facebook,", "1"},     {"total,unlocks,job_it,", "1"},
        {"total,events,view_crm,", "2"},     {"total,events,play,", "1"},
    };
    for (const auto& [key, value] : expected) {
        // Asserted first because at() throws on a missing key and would hide which one it was.
        ASSERT_TRUE(f.contains(key)) << key;
        EXPECT_EQ(f.at(key), value) << key;
    }
    // A subject without events gets no row, unlike the explicit zero for retail's failures, where
    // the role was played.
    EXPECT_FALSE(f.contains("total,shares,twitter,"));
}

TEST(ServerAnalytics, RefusesMalformedBatchesWithAReasonAndStoresNothing)
{
    TestServer server({}, policy());
    // A valid batch that the helpers copy and damage in one place, so a refusal can be traced to
    // that one member.
    const json good = twoRuns(nowMs())[0];
    auto with = [&](const char* member, json value) {
        json b = good;
        b[member] = std::move(value);
        return b;
    };
    // Changes the second event of the batch. Null stands for removal, so "time missing" really
    // lacks the member and does not send a JSON null.
    auto withEvent = [&](const char* member, json value) {
        json b = good;
        if (value.is_null())
            b["events"][1].erase(member);
        else
            b["events"][1][member] = std::move(value);
        return b;
    };
    json tooMany = good;
    tooMany["events"] = json::array();
    // One more than the 100 events allowed in a batch.
    for (int i = 0; i < 101; ++i)
        tooMany["events"].push_back(event("event", "play", nowMs()));
    // The values are chosen to fail for a single reason: the upper case id has the full 32
    // characters and the unknown type is an ordinary word.
    const std::pair<const char*, json> cases[] = {
        {"not an object", json::array({1, 2})},
        {"batch id too short", with("batch", "abc")},
        {"batch id upper case", with("batch", std::string(32, 'A'))},
        {"player missing", [&] { json b = good; b.erase("player"); return b; }()},
        {"player a number", with("player", 12)},
        {"events not a list", with("events", json::object())},
        {"no events", with("events", json::array())},
        {"more than 100 events", tooMany},
        {"unknown type", withEvent("type", "purchase")},
        {"name with spaces", withEvent("name", "drop table")},
        {"time missing", withEvent("time", nullptr)},
        {"time negative", withEvent("time", -5)},
        {"session not hex", withEvent("session", "zz")},
        {"parameters a list", withEvent("parameters", json::array({1}))},
        {"parameter an object", withEvent("parameters", {{"role", {{"x", 1}}}})},
        {"game not a number", withEvent("parameters", {{"game", "it"}, {"difficulty", 1}})},
        {"difficulty too high", withEvent("parameters", {{"game", 1}, {"difficulty", 1000}})},
        {"duration of a week", withEvent("duration_ms", 7LL * 24 * 3600 * 1000)},
    };
    for (const auto& [what, body] : cases) {
        auto reply = HttpClient::post(server.port(), "/api/analytics/events", body.dump());
        EXPECT_EQ(reply.status, 400) << what << ": " << reply.body;
        EXPECT_TRUE(reply.json().contains("error")) << what;
    }
    // JSON cut off in the middle fails in the parser, before any member can be looked at.
    auto broken = HttpClient::post(server.port(), "/api/analytics/events", "{\"batch\":");
    EXPECT_EQ(broken.status, 400);
    // The body is the valid batch, so the content type alone causes this refusal.
    auto plain = HttpClient::post(server.port(), "/api/analytics/events", good.dump(), "text/plain");
    EXPECT_EQ(plain.status, 415);
    json huge = good;
    huge["events"][1]["name"] = std::string(64, 'a');
    // Copies of the long-named event are added until the serialized body reaches 17 KiB. The body
    // is still well-formed JSON, and the answer is 413 instead of the 400 for malformed batches.
    while (huge.dump().size() < 17 * 1024)
        huge["events"].push_back(huge["events"][1]);
    auto oversized = HttpClient::post(server.port(), "/api/analytics/events", huge.dump());
    EXPECT_EQ(oversized.status, 413);
    EXPECT_TRUE(oversized.json().contains("error"));
    EXPECT_EQ(HttpClient::get(server.port(), "/api/analytics/events").status, 405);

    // None of it reached the tables, and the good batch is still new.
    EXPECT_TRUE(server.storage().analyticsCounts("").empty());
    // Many refused bodies carried this same batch id. Acceptance in full, and not as a duplicate,
    // shows that a refused batch does not use up its id.
    EXPECT_EQ(HttpClient::postJson(server.port(), "/api/analytics/events", good).json()["accepted"], good["events"].size());
}

TEST(ServerAnalytics, ThrottlesBatchesPerPlayerLikeTheOtherEndpoints)
{
    ServerSettings s = policy();
    s.analyticsBatchesPerPlayer = 2;
    TestServer server({}, s);
    // One shared event list is sent under different batch ids, so no request counts as a retry of
    // another and the limit alone can stop one.
    const json events = json::array({event("event", "play", nowMs())});
    EXPECT_EQ(HttpClient::postJson(server.port(), "/api/analytics/events", batch(id(1), events)).status, 200);
    EXPECT_EQ(HttpClient::postJson(server.port(), "/api/analytics/events", batch(id(2), events)).status, 200);
    auto third = HttpClient::postJson(server.port(), "/api/analytics/events", batch(id(3), events));
    // The limit is two batches per player, so this player's third is refused although it is valid.
    EXPECT_EQ(third.status, 429);
    EXPECT_TRUE(third.json().contains("error"));
    // Another player is not held back by the first one.
    EXPECT_EQ(HttpClient::postJson(server.port(), "/api/analytics/events",
                                   batch(id(4), events, std::string(32, 'e')))
                  .status,
              200);
    const auto f = figures(AnalyticsReport::build(server.storage()).csv());
    // Two from the first player and one from the second; the throttled batch added nothing.
    EXPECT_EQ(f.at("total,events,play,"), "3");
}

TEST(ServerAnalytics, DropsTheDaysPastTheRetention)
{
    ServerSettings s = policy();
    s.analyticsRetentionDays = 30;
    TestServer server({}, s);
    std::int64_t now = nowMs();
    server.analytics().setClock([&] { return now; });
    const std::int64_t day = 24LL * 3600 * 1000;
    // The play event is 40 days old against a retention of 30. Filed under its own date it would
    // make a second day, so the single day in the report shows that it was moved to the day of
    // arrival.
    const json events = json::array({event("session_start", "", now), event("event", "play", now - 40 * day)});
    ASSERT_EQ(HttpClient::postJson(server.port(), "/api/analytics/events", batch(id(1), events)).status, 200);
    // An event older than the retention counts on the day it arrives.
    auto report = AnalyticsReport::build(server.storage());
    ASSERT_EQ(report.days.size(), 1u);
    EXPECT_EQ(report.days[0].day, orvane::server::AnalyticsService::dayOf(now));
    EXPECT_EQ(report.total.sessions, 1);

    // After 31 days the first day is past the retention. By the time the next batch is answered
    // that day is gone, which leaves the new one alone in the report.
    now += 31 * day;
    ASSERT_EQ(HttpClient::postJson(server.port(), "/api/analytics/events",
                                   batch(id(2), json::array({event("session_start", "", now)})))
                  .status,
              200);
    report = AnalyticsReport::build(server.storage());
    ASSERT_EQ(report.days.size(), 1u);
    EXPECT_EQ(report.days[0].day, orvane::server::AnalyticsService::dayOf(now));
    EXPECT_EQ(report.total.players, 1);
}

TEST(ServerAnalytics, DashboardOpensOnlyToTheOperatorTokenWhichIsNeverLogged)
{
    const std::string token = policy().dashboardToken;
    {
        // Without a configured token even the right one gets 404, as if the page did not exist.
        // With one configured, a wrong token gets 401.
        TestServer closed;  // no token set: no dashboard at all
        EXPECT_EQ(HttpClient::get(closed.port(), "/dashboard?token=" + token).status, 404);
    }
    TestServer server({}, policy());
    const auto logFile = server.dir() / "access.log";
    orvane::server::AccessLog log(logFile.string());
    // The server keeps a pointer to this local log. The log is destroyed before the server, so it
    // has to be detached at the end of the test.
    server.http().setAccessLog(&log);
    for (const auto& b : twoRuns(nowMs()))
        HttpClient::postJson(server.port(), "/api/analytics/events", b);

    EXPECT_EQ(HttpClient::get(server.port(), "/dashboard").status, 401);
    // The correct token with one character added: a comparison of the beginning alone would let it
    // in.
    EXPECT_EQ(HttpClient::get(server.port(), "/dashboard?token=" + token + "x").status, 401);
    EXPECT_EQ(HttpClient::get(server.port(), "/dashboard?token=").status, 401);
    auto viaQuery = HttpClient::get(server.port(), "/dashboard?token=" + token);
    ASSERT_EQ(viaQuery.status, 200);
    EXPECT_NE(viaQuery.body.find("<svg id=\"chart-funnel\""), std::string::npos);
    // The page must show the session that was just posted, so this checks live data as well as the
    // markup.
    EXPECT_NE(viaQuery.body.find("data-figure=\"total.sessions\">1<"), std::string::npos);
    // Written out by hand because get() cannot send extra headers. "Connection: close" makes the
    // server end the connection, which is what raw() reads up to; otherwise it would wait for its
    // timeout.
    auto viaHeader = HttpClient::raw(server.port(), "GET /dashboard HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + token +
                                                        "\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(viaHeader.status, 200);

    std::string logged;
    // The log line may reach the file after the reply has arrived, so the file is read again every
    // 20 ms for up to about 2 seconds.
    for (int i = 0; i < 100 && logged.find("/dashboard") == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::ifstream in(logFile);
        logged.assign(std::istreambuf_iterator<char>(in), {});
    }
    // The path is logged without its query string, which is where the token was sent.
    EXPECT_NE(logged.find("GET /dashboard 200"), std::string::npos) << logged;
    EXPECT_EQ(logged.find(token), std::string::npos) << logged;
    // Must come before the log goes out of scope, or the server would be left with a dangling
    // pointer.
    server.http().setAccessLog(nullptr);
}

TEST(ServerAnalytics, ReportCommandPrintsTheFiguresAsTextOrCsvAndRefusesBadUsage)
{
    TestServer server({}, policy());
    for (const auto& b : twoRuns(nowMs() - 200000))
        ASSERT_EQ(HttpClient::postJson(server.port(), "/api/analytics/events", b).status, 200);
    // Runs the command in this process with temporary files as its output streams and returns what
    // it printed. The error text is discarded; the exit status comes back through the reference.
    auto run = [&](std::vector<std::string> args, int& status) {
        std::FILE* out = std::tmpfile();
        std::FILE* err = std::tmpfile();
        status = orvane::server::AdminCommand::run(args, out, err);
        std::string text;
        // The position is at the end after writing, so reading has to start over from the
        // beginning.
        std::rewind(out);
        char buffer[4096];
        while (std::size_t n = std::fread(buffer, 1, sizeof buffer, out))
            text.append(buffer, n);
        std::fclose(out);
        std::fclose(err);
        return text;
    };
    // The command takes a database address on PostgreSQL and a file path on SQLite. Either way it
    // reads the same data as the server, which is still running.
    const std::string db = TestServer::onPostgres() ? server.database() : server.dbPath();
    int status = -1;
    const std::string text = run({"report", db}, status);
    EXPECT_EQ(status, 0);
    // Compared with the exact column spacing, so a change to the widths of the text report breaks
    // these lines.
    for (const char* line : {"sessions 1  players 1  runs 2  average run 45.0s  game overs 1  quits 1  careers clicks 2",
                             "  it                       2         0        2         1        2             0",
                             "  retail                   2         2        0         0        0             0",
                             "  facebook 1", "  job_it 1"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    // Two days: the runs were played 200 s ago, which is yesterday just after midnight.
    const std::string csv = run({"report", db, "--csv", "--days", "2"}, status);
    EXPECT_EQ(status, 0);
    // Finding the text at position 0 means that the output starts with the header and the sessions
    // row, with nothing printed before them.
    EXPECT_EQ(csv.rfind("scope,metric,subject,difficulty,value\ntotal,sessions,,,1\n", 0), 0u) << csv;
    // A day count that is not a number, a day count of zero and an unknown option count as bad
    // usage, which exits with 2. The status from the earlier success is overwritten by each run.
    for (const std::vector<std::string>& bad : {std::vector<std::string>{"report", db, "--days", "x"},
                                                {"report", db, "--days", "0"},
                                                {"report", db, "--html"}}) {
        run(bad, status);
        EXPECT_EQ(status, 2) << bad.back();
    }
}
