/*
 * Covers run tickets from the bare functions up to the HTTP server: how many points a play time
 * allows, what a ticket is bound to, and how the server answers when one is missing, forged, spent
 * or late. Most server tests take a ticket, move a fake clock forward and then submit, so the time
 * between those two steps decides the highest score accepted. Statuses tell the refusals apart:
 * 403 for a missing or invalid ticket, 409 for a spent one and 422 for a score above the bound.
 */
#include "HttpClient.h"
#include "RunTicket.h"
#include "ScoreBound.h"
#include "TestServer.h"

#include <gtest/gtest.h>

#include <atomic>

using nlohmann::json;
using orvane::server::RunTicket;
using orvane::server::ScoreBound;
using orvane::server::ServerSettings;

namespace {

// A server whose clock the test moves, with tickets required.
struct TicketServer {
    // Atomic because the server may read it while the test moves it. Declared before the server so
    // that it outlives the server whose clock reads it.
    std::atomic<std::int64_t> now{1'700'000'000'000};
    TestServer server{{}, policy()};

    TicketServer()
    {
        server.leaderboard().setClock([this] { return now.load(); });
    }
    static ServerSettings policy()
    {
        auto s = TestServer::generousPolicy();
        s.requireTicket = true;
        return s;
    }
};

} // namespace

// The bound is 2000 plus 300 points a second, rounded down: 999 ms earns 299.7, cut to 299, which
// makes 2299. A negative time counts as zero.
TEST(ScoreBound, GrowsByThreeHundredPointsASecondFromTheHeadStart)
{
    const std::pair<std::int64_t, std::int64_t> cases[] = {
        {0, 2000}, {999, 2299}, {1000, 2300}, {60'000, 20'000}, {600'000, 182'000}, {-5000, 2000},
    };
    for (const auto& [ms, points] : cases)
        EXPECT_EQ(ScoreBound::maxScore(ms), points) << ms;
}

TEST(RunTicket, IsBoundToItsIdentityKeyAndLifetime)
{
    const std::string key = "k1";
    const std::int64_t t0 = 1'000'000;
    const auto ticket = RunTicket::issue(key, "alice", t0);
    std::int64_t issued = 0;
    EXPECT_EQ(RunTicket::verify(key, "alice", ticket, t0 + 5, issued), RunTicket::Check::Valid);
    EXPECT_EQ(issued, t0);
    EXPECT_NE(RunTicket::issue(key, "alice", t0), ticket) << "each ticket is new";

    std::string tampered = ticket;
    tampered[0] = tampered[0] == '1' ? '2' : '1'; // an earlier or later issue time
    // A ticket that is forged, foreign or unreadable gives the same Malformed result. The lifetime
    // is inclusive: exactly LIFETIME_MS after issue is still Valid, one millisecond more is
    // Expired.
    const struct {
        const char* name;
        std::string key, identity, ticket;
        std::int64_t at;
        RunTicket::Check expected;
    } cases[] = {
        {"another identity", key, "bob", ticket, t0, RunTicket::Check::Malformed},
        {"another key", "k2", "alice", ticket, t0, RunTicket::Check::Malformed},
        {"issue time changed", key, "alice", tampered, t0, RunTicket::Check::Malformed},
        {"not a ticket", key, "alice", "xyz", t0, RunTicket::Check::Malformed},
        {"empty", key, "alice", "", t0, RunTicket::Check::Malformed},
        {"at the end of its life", key, "alice", ticket, t0 + RunTicket::LIFETIME_MS, RunTicket::Check::Valid},
        {"past its life", key, "alice", ticket, t0 + RunTicket::LIFETIME_MS + 1, RunTicket::Check::Expired},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RunTicket::verify(c.key, c.identity, c.ticket, c.at, issued), c.expected) << c.name;
}

TEST(ServerTickets, AcceptsAScoreAtTheBoundForTheTimePlayedAndRefusesOneMore)
{
    TicketServer t;
    const std::int64_t played = 90'000; // a minute and a half
    const std::int64_t bound = ScoreBound::maxScore(played);
    // 90 seconds times 300 is 27,000, plus the 2000 head start.
    ASSERT_EQ(bound, 29'000);
    // A new identity and ticket for each score keep the refused attempt from affecting the
    // accepted one. The ticket is taken before the clock moves, so the play time is 90 seconds
    // both times.
    for (const auto& [score, status] : {std::pair<std::int64_t, int>{bound + 1, 422}, {bound, 200}}) {
        const auto id = t.server.createIdentity();
        const auto ticket = t.server.ticket(id);
        ASSERT_FALSE(ticket.empty());
        t.now += played;
        int got = 0;
        auto reply = t.server.submitWithTicket(id, score, ticket, &got);
        EXPECT_EQ(got, status) << score << ": " << reply.dump();
        if (status == 200)
            EXPECT_EQ(reply["user_score"]["best_score"], score);
        else
            EXPECT_FALSE(t.server.fetch(id).contains("user_score"));
    }
}

TEST(ServerTickets, ATicketIsSpentOnceAndOnlyByItsIdentity)
{
    TicketServer t;
    const auto id = t.server.createIdentity();
    const auto other = t.server.createIdentity();
    const auto ticket = t.server.ticket(id);
    // A minute allows 20,000 points, so the small scores below pass the bound and the ticket alone
    // decides the status.
    t.now += 60'000;
    int status = 0;
    t.server.submitWithTicket(other, 500, ticket, &status);
    EXPECT_EQ(status, 403) << "another identity's ticket";
    // Succeeds after the other identity's failed attempt, which shows that a refused submit does
    // not spend the ticket.
    t.server.submitWithTicket(id, 500, ticket, &status);
    EXPECT_EQ(status, 200);
    t.server.submitWithTicket(id, 600, ticket, &status);
    EXPECT_EQ(status, 409) << "replayed";
    // Spent tickets are remembered across a restart.
    t.server.restart();
    // Installed again after the restart so that ticket times are still judged by the test's clock.
    t.server.leaderboard().setClock([&t] { return t.now.load(); });
    t.server.submitWithTicket(id, 700, ticket, &status);
    EXPECT_EQ(status, 409);

    const auto late = t.server.ticket(id);
    t.now += RunTicket::LIFETIME_MS + 1;
    t.server.submitWithTicket(id, 800, late, &status);
    EXPECT_EQ(status, 403) << "expired";
    // The refused 600, 700 and 800 left no trace.
    EXPECT_EQ(t.server.fetch(id)["user_score"]["best_score"], 500);
}

TEST(ServerTickets, WhenRequiredOnlyARaisedBestNeedsOne)
{
    TicketServer t;
    const auto id = t.server.createIdentity();
    int status = 0;
    // A first score raises the best from nothing, so it needs a ticket.
    auto refused = t.server.submit(id, 300, "ABC", &status);
    EXPECT_EQ(status, 403);
    EXPECT_EQ(refused["error"], "a run ticket is required");

    const auto ticket = t.server.ticket(id);
    t.now += 10'000;
    t.server.submitWithTicket(id, 300, ticket, &status);
    ASSERT_EQ(status, 200);
    // The game sends its stored best again after every run; that needs no ticket.
    auto again = t.server.submit(id, 300, "NEW", &status);
    EXPECT_EQ(status, 200);
    // An equal score without a ticket still updates the initials, so the request is processed and
    // not just tolerated.
    EXPECT_EQ(again["top_scores"][0]["initials"], "NEW");
    t.server.submit(id, 200, "NEW", &status);
    EXPECT_EQ(status, 200);
}

TEST(ServerTickets, WithoutTheRequirementOldGamesStillSubmit)
{
    TestServer server;
    const auto id = server.createIdentity();
    int status = 0;
    // 5000 is above the 2000 head start, yet it passes: with no ticket there is no start time to
    // measure against.
    server.submit(id, 5000, "OLD", &status);
    EXPECT_EQ(status, 200);
    // A ticket that is sent is still checked.
    const auto ticket = server.ticket(id);
    // 9,000,000 points would take about 30,000 seconds of play, over eight hours, so this fails on
    // a real clock too.
    auto reply = server.submitWithTicket(id, 9'000'000, ticket, &status);
    EXPECT_EQ(status, 422) << reply.dump();
}

TEST(ServerTickets, RefusesTicketsToUnknownIdentitiesAndAnswersErrors)
{
    TestServer server;
    // A string that names no known identity gives 404; a missing or non-string member gives 400.
    const struct {
        const char* name;
        std::string body;
        int status;
    } cases[] = {
        {"unknown identity", json{{"identity", std::string(32, 'a')}}.dump(), 404},
        {"not an identity", json{{"identity", "x"}}.dump(), 404},
        {"no identity", "{}", 400},
        {"identity as a number", json{{"identity", 5}}.dump(), 400},
    };
    for (const auto& c : cases) {
        auto reply = HttpClient::post(server.port(), "/api/run/ticket", c.body);
        EXPECT_EQ(reply.status, c.status) << c.name;
        EXPECT_TRUE(reply.json().contains("error")) << c.name;
    }
}
