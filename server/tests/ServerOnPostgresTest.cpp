// Several servers on one PostgreSQL database, and that database going away under load.
#include "AdminCommand.h"
#include "HttpClient.h"
#include "PgTestCluster.h"
#include "ScoreSignature.h"
#include "ServerProcess.h"
#include "TestServer.h"

#include <signal.h>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

using nlohmann::json;

namespace {

// Only hands over the shared cluster. Null means there is none, and the skipping itself is left to
// REQUIRE_CLUSTER.
PgTestCluster* clusterOrSkip()
{
    return PgTestCluster::shared();
}

// Has to be a macro: GTEST_SKIP returns from the function it stands in, so inside a helper it
// would leave the helper and let the test run on. It also declares the pointer in the test's own
// scope, under the name passed in.
#define REQUIRE_CLUSTER(cluster)                                                                                       \
    auto* cluster = clusterOrSkip();                                                                                   \
    if (!cluster)                                                                                                      \
        GTEST_SKIP() << "no PostgreSQL here: " << PgTestCluster::unavailableReason();

// Polls until the condition holds; false after the deadline.
template <typename Condition>
bool within(std::chrono::milliseconds limit, Condition condition)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // One last look after the deadline, so the condition is tried at least once even with a limit
    // of zero, and a sleep that runs over the deadline does not hide a success. The limit is
    // checked between tries only; a slow condition can run past it.
    return condition();
}

} // namespace

TEST(ServerOnPostgres, TwoServersShowOneBoardWithinTwoHundredMilliseconds)
{
    REQUIRE_CLUSTER(cluster);
    const auto database = cluster->createDatabase();
    // Both servers are given the same database string; everything compared between them below
    // rests on that.
    TestServer a({}, TestServer::generousPolicy(), database);
    TestServer b({}, TestServer::generousPolicy(), database);

    std::vector<std::string> ids;
    for (int i = 0; i < 6; ++i) {
        // Even numbers go to a and odd ones to b, with scores from 100 to 600. ids[0] gets the
        // lowest, 100, and never submits again, so its rank always equals the number of players.
        auto& on = i % 2 ? b : a;
        ids.push_back(on.createIdentity());
        int status = 0;
        on.submit(ids.back(), 100 * (i + 1), "P" + std::to_string(i), &status);
        ASSERT_EQ(status, 200);
    }
    // A submit on one is on the other's board within the bound.
    int status = 0;
    // ids[1] made its first submit on b and now scores through a, so a player is not tied to one
    // server. 5000 beats the 600 that led so far, which is why b must show it in first place.
    a.submit(ids[1], 5000, "TOP", &status);
    ASSERT_EQ(status, 200);
    // Taken once a has answered, so the recorded lag leaves out the time the submit itself took.
    const auto submitted = std::chrono::steady_clock::now();
    ASSERT_TRUE(within(std::chrono::milliseconds(200), [&] { return b.fetch(ids[0])["top_scores"][0]["score"] == 5000; }));
    const auto lag = std::chrono::steady_clock::now() - submitted;
    RecordProperty("lag_ms", static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(lag).count()));
    // Compares whole replies for each player, so the personal rank and message have to agree as
    // well as the top list.
    for (const auto& id : ids)
        EXPECT_TRUE(within(std::chrono::milliseconds(200), [&] { return a.fetch(id) == b.fetch(id); })) << id;
    EXPECT_EQ(b.fetch(ids[0])["user_score"]["message"], "You are 6th of 6 players");

    // Both raise one player's best at once: the higher stays, on both boards.
    std::vector<std::thread> racers;
    for (int t = 0; t < 8; ++t) {
        racers.emplace_back([&, t] {
            auto& on = t % 2 ? b : a;
            // Scores run from 6000 to 6007, and the highest is sent through b by the last thread.
            // Whatever order they arrive in, a lower score that lands later must not replace 6007.
            on.submit(ids[2], 6000 + t, "RAC");
        });
    }
    for (auto& t : racers)
        t.join();
    EXPECT_TRUE(within(std::chrono::milliseconds(200), [&] {
        return a.fetch(ids[2])["user_score"]["best_score"] == 6007 && b.fetch(ids[2])["user_score"]["best_score"] == 6007;
    }));
    EXPECT_TRUE(within(std::chrono::milliseconds(200), [&] { return a.fetch(ids[0]) == b.fetch(ids[0]); }));

    // Tickets and bans are shared: a ticket spent on one is spent on the other.
    const auto ticket = a.ticket(ids[3]);
    a.submitWithTicket(ids[3], 1500, ticket, &status);
    ASSERT_EQ(status, 200);
    // The score is higher than the one just stored, so the 409 can only come from the ticket,
    // which a issued and has already accepted once.
    b.submitWithTicket(ids[3], 1600, ticket, &status);
    EXPECT_EQ(status, 409);
    // Runs inside the test process on the database itself and goes through neither server. The
    // submit that follows is not polled: b has to refuse the banned player on its very next
    // request.
    EXPECT_EQ(orvane::server::AdminCommand::run({"ban", database, ids[4]}, stdout, stderr), 0);
    b.submit(ids[4], 9000, "BAN", &status);
    EXPECT_EQ(status, 403);
    EXPECT_EQ(orvane::server::AdminCommand::run({"remove-entry", database, ids[3]}, stdout, stderr), 0);
    EXPECT_FALSE(a.fetch(ids[3]).contains("user_score"));
    EXPECT_FALSE(b.fetch(ids[3]).contains("user_score"));
    EXPECT_EQ(a.fetch(ids[0]), b.fetch(ids[0]));
    // Of the six players, ids[4] is banned and ids[3] has lost its entry. That leaves 6007, 5000,
    // 600 and the 100 of ids[0], which is therefore 4th of 4.
    EXPECT_EQ(a.fetch(ids[0])["user_score"]["message"], "You are 4th of 4 players");
}

TEST(ServerOnPostgres, ARestartUnderLoadLosesNoAnsweredSubmitAndServiceComesBack)
{
    REQUIRE_CLUSTER(cluster);
    orvane::server::HttpServer::Settings http;
    http.threads = 4;
    TestServer server(http, TestServer::generousPolicy(), cluster->createDatabase());

    constexpr int writers = 4;
    constexpr int perWriter = 5;
    std::vector<std::string> ids;
    for (int i = 0; i < writers * perWriter; ++i)
        ids.push_back(server.createIdentity());
    // -1 marks an identity that has had no submit answered with 200; real scores start at 1.
    std::vector<std::int64_t> answered(ids.size(), -1);
    std::atomic<bool> stop{false};
    // Counts 503 replies that carry an error text, the one answer a submit may get while the
    // database is away. A 429 is ignored because it only means the writer was too fast, and any
    // other status counts as a bad reply.
    std::atomic<int> unavailable{0};
    std::atomic<int> badReplies{0};
    std::vector<std::thread> threads;
    for (int w = 0; w < writers; ++w) {
        threads.emplace_back([&, w] {
            for (std::int64_t score = 1; !stop; ++score) {
                for (int k = 0; k < perWriter && !stop; ++k) {
                    // Gives each writer its own run of slots, so no two threads write the same
                    // one: with five per writer, writer 2 has slots 10 to 14.
                    const auto slot = static_cast<std::size_t>(w * perWriter + k);
                    int status = 0;
                    auto reply = server.submit(ids[slot], score, "LD", &status);
                    if (status == 200)
                        answered[slot] = score;
                    else if (status == 503 && reply.contains("error"))
                        ++unavailable;
                    else if (status != 429)
                        ++badReplies;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    cluster->stop("fast");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // The server must still answer over HTTP while its database is down, and say that it is not
    // healthy.
    EXPECT_EQ(HttpClient::get(server.port(), "/health").status, 503);
    cluster->start();
    ASSERT_TRUE(cluster->running());
    // Service comes back on its own.
    EXPECT_TRUE(within(std::chrono::seconds(10), [&] { return HttpClient::get(server.port(), "/health").status == 200; }));
    const auto resumed = answered;
    EXPECT_TRUE(within(std::chrono::seconds(10), [&] {
        for (std::size_t i = 0; i < ids.size(); ++i)
            if (answered[i] <= resumed[i])
                return false;
        return true;
    })) << "every writer is answered again";
    // Both loops of a writer test this flag, so each one finishes the submit it is in and then
    // ends, and the joins do not wait for a whole round.
    stop = true;
    for (auto& t : threads)
        t.join();
    EXPECT_GT(unavailable, 0) << "the outage was seen";
    EXPECT_EQ(badReplies, 0);

    // Everything answered is stored, and ranks rebuilt after the outage agree with a fresh start.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::vector<json> seen;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        auto data = server.fetch(ids[i]);
        ASSERT_TRUE(data.contains("user_score")) << i;
        // At least, not equal: a submit can have been stored although its writer got no 200 for
        // it. The stored best may be ahead of the noted score but never behind it.
        EXPECT_GE(data["user_score"]["best_score"].get<std::int64_t>(), answered[i]) << i;
        seen.push_back(data);
    }
    // The replies in seen come from the server that lived through the outage. After the restart
    // each has to come back identical, ranks and top list included.
    server.restart();
    for (std::size_t i = 0; i < ids.size(); ++i)
        EXPECT_EQ(server.fetch(ids[i]), seen[i]) << i;
}

TEST(ServerOnPostgres, AServerKilledDuringSubmitsLosesNoAnsweredOne)
{
    REQUIRE_CLUSTER(cluster);
    const auto database = cluster->createDatabase();
    // Kept for both processes, so the second opens the database the first one wrote. Port 0 lets
    // the system choose, which is why the port is read again after the second start.
    const std::vector<std::string> args{"--port", "0", "--db", database, "--config",
                                        ORVANE_SERVER_FIXTURES "/configuration.json", "--threads", "4",
                                        "--log-level", "error"};
    auto server = std::make_unique<ServerProcess>(args);
    const auto port = server->waitForPort();
    ASSERT_NE(port, 0) << server->errors();
    std::vector<std::string> ids;
    for (int i = 0; i < 16; ++i)
        ids.push_back(HttpClient::postJson(port, "/api/identity/create", {{"platform", "web"}}).json()["identity"]);
    std::vector<std::int64_t> answered(ids.size(), -1);
    std::vector<std::thread> threads;
    for (int w = 0; w < 4; ++w) {
        threads.emplace_back([&, w] {
            for (std::int64_t score = 1; score <= 25; ++score) {
                for (int k = 0; k < 4; ++k) {
                    const auto slot = static_cast<std::size_t>(w * 4 + k);
                    // The server gets no --divisor here, and the signature is made with 3.
                    // ServerProcessTest starts its server with 5 and signs with 5; the two have to
                    // go together.
                    const auto reply = HttpClient::postJson(
                        port, "/api/leaderboard/submit",
                        {{"identity", ids[slot]}, {"initials", "KL"}, {"score", score},
                         {"signature", orvane::server::ScoreSignature::compute(ids[slot], score, 3)}});
                    if (reply.status == 200)
                        answered[slot] = score;
                    else if (reply.status == 0)
                        return; // the server is gone
                }
            }
        });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    // SIGKILL cannot be caught, so the server gets no chance to finish or write anything more.
    // Only what it had stored before answering can survive.
    server->kill(SIGKILL);
    for (auto& t : threads)
        t.join();
    server->wait();
    server = std::make_unique<ServerProcess>(args);
    const auto again = server->waitForPort();
    ASSERT_NE(again, 0) << server->errors();
    for (std::size_t i = 0; i < ids.size(); ++i) {
        // Without a 200 nothing was promised, so this identity may rightly have no score at all.
        if (answered[i] < 0)
            continue;
        auto data = HttpClient::postJson(again, "/api/leaderboard", {{"identity", ids[i]}}).json();
        ASSERT_TRUE(data.contains("user_score")) << i;
        EXPECT_GE(data["user_score"]["best_score"].get<std::int64_t>(), answered[i]) << i;
    }
}
