/*
 * Drives a running server over real sockets and checks status codes, JSON answers and stored data.
 * Each test builds its own `TestServer`, so identities, scores and submit limits from one test do
 * not reach another. The usual path is to create an identity, submit a score signed for it, then
 * fetch the leaderboard and compare `top_scores` and `user_score`. Refusals are also checked by
 * comparing `server.dump()` before and after, since an error answer alone does not show that
 * nothing was written. The last tests work on plain sockets to control timing, open connections
 * and several requests on one connection.
 */
#include "HttpClient.h"
#include "TestServer.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

using nlohmann::json;

namespace {

// Accepts exactly 32 lowercase hex digits. An uppercase digit fails, so the tests also pin the
// letter case of issued identities.
bool isHex32(const std::string& s)
{
    return s.size() == 32 && s.find_first_not_of("0123456789abcdef") == std::string::npos;
}

} // namespace

TEST(ServerApi, CreatesUnguessableIdentitiesAndValidatesThem)
{
    TestServer server;
    const auto a = server.createIdentity("web");
    const auto b = server.createIdentity("ios");
    EXPECT_TRUE(isHex32(a));
    EXPECT_NE(a, b);

    // An identity the server knows must come back unchanged. A client that validates its stored
    // identity therefore keeps its scores.
    auto same = HttpClient::postJson(server.port(), "/api/identity/validate", {{"identity", a}, {"platform", "web"}});
    EXPECT_EQ(same.status, 200);
    EXPECT_EQ(same.json()["identity"], a);

    // An identity the server never issued is replaced by a new one that is then known.
    const std::string stranger(32, 'f');
    // The made-up identity has the right length and alphabet, so the server can only tell it apart
    // by looking it up. The answer is still 200, which means a client must read the returned
    // identity instead of assuming its own was accepted.
    auto fresh = HttpClient::postJson(server.port(), "/api/identity/validate", {{"identity", stranger}, {"platform", "android"}});
    ASSERT_EQ(fresh.status, 200);
    const auto issued = fresh.json()["identity"].get<std::string>();
    EXPECT_TRUE(isHex32(issued));
    EXPECT_NE(issued, stranger);
    // Validating the replacement a second time shows that it was stored. Had the server only
    // generated it for the answer, this call would return yet another one.
    auto again = HttpClient::postJson(server.port(), "/api/identity/validate", {{"identity", issued}, {"platform", "android"}});
    EXPECT_EQ(again.json()["identity"], issued);
}

TEST(ServerApi, ServesTheConfigurationOfEachPlatformWithSettingsFilledIn)
{
    TestServer server;
    auto web = HttpClient::get(server.port(), "/api/configuration/values/web");
    ASSERT_EQ(web.status, 200);
    // Web and iOS must give different values for the same key, which catches a server that hands
    // every platform one shared configuration.
    EXPECT_EQ(web.json()["crm_url"], "https://careers.test/connect-with-us/orvane-talent");
    EXPECT_EQ(web.json()["retail.twitter_text"], "Play https://play.test #Ravlin");
    EXPECT_EQ(HttpClient::get(server.port(), "/api/configuration/values/ios").json()["crm_url"],
              "https://careers.test/PageUp/Mobile");
    EXPECT_EQ(HttpClient::get(server.port(), "/api/configuration/values/android").status, 200);

    // The platform must be exactly one known path segment: an unknown name, an empty name and an
    // extra segment after a valid name all give 404. The error member is checked too, because
    // clients read these answers as JSON.
    for (const char* path : {"/api/configuration/values/windows", "/api/configuration/values/", "/api/configuration/values/web/x"}) {
        auto reply = HttpClient::get(server.port(), path);
        EXPECT_EQ(reply.status, 404) << path;
        EXPECT_TRUE(reply.json().contains("error")) << path;
    }
}

// Score and initials follow different rules: the score only moves up, while the initials follow
// the latest accepted submit. After 900 as ZED and then 400 as AB, the single row reads 900 with
// AB.
TEST(ServerApi, KeepsTheBestScoreAndTheLatestInitials)
{
    TestServer server;
    const auto id = server.createIdentity();
    int status = 0;
    auto first = server.submit(id, 900, "ZED", &status);
    EXPECT_EQ(status, 200);
    // Comparing the whole array, not single fields, also fails if an entry gains another member,
    // for example one that exposes a player's identity.
    EXPECT_EQ(first["top_scores"], json::parse(R"([{"score":900,"initials":"ZED"}])"));
    EXPECT_EQ(first["user_score"]["best_score"], 900);
    EXPECT_EQ(first["user_score"]["message"], "You are 1st of 1 player");

    auto lower = server.submit(id, 400, "AB", &status);
    EXPECT_EQ(status, 200);
    EXPECT_EQ(lower["top_scores"], json::parse(R"([{"score":900,"initials":"AB"}])"));
    EXPECT_EQ(lower["user_score"]["best_score"], 900);

    auto higher = server.submit(id, 2150, "Q7", &status);
    EXPECT_EQ(higher["user_score"]["best_score"], 2150);
    EXPECT_EQ(higher["top_scores"][0]["initials"], "Q7");
    // Three submits by one identity still make one row, because the board ranks players and not
    // submits.
    EXPECT_EQ(higher["top_scores"].size(), 1u);
}

TEST(ServerApi, LeaderboardAnswersWithOrWithoutAnIdentity)
{
    TestServer server;
    const auto scorer = server.createIdentity();
    const auto newcomer = server.createIdentity();
    server.submit(scorer, 300);

    // An empty object is a valid request: the identity is optional, and leaving it out drops
    // `user_score` from the answer instead of causing an error.
    auto anonymous = HttpClient::post(server.port(), "/api/leaderboard", "{}");
    EXPECT_EQ(anonymous.status, 200);
    EXPECT_EQ(anonymous.json()["top_scores"].size(), 1u);
    EXPECT_FALSE(anonymous.json().contains("user_score"));

    // An identity that exists but has no score gets no `user_score` member at all, so clients must
    // test for its presence before reading it.
    EXPECT_FALSE(server.fetch(newcomer).contains("user_score"));
    EXPECT_FALSE(server.fetch(std::string(32, '0')).contains("user_score"));
    EXPECT_EQ(server.fetch(scorer)["user_score"]["best_score"], 300);
}

// Twelve players compete for ten rows, so the test covers the cut-off as well as the order. Player
// i scores 100 * (i + 1), which gives `ids[5]` 600 points; `ids[11]` then ties with it and must
// come directly below.
TEST(ServerApi, TopTenIsBestFirstWithTiesToWhoReachedTheScoreFirst)
{
    TestServer server;
    std::vector<std::string> ids;
    for (int i = 0; i < 12; ++i)
        ids.push_back(server.createIdentity());
    // Scores 100..1100, then two late players tie at 600: they rank after the earlier 600.
    for (int i = 0; i < 11; ++i)
        server.submit(ids[static_cast<std::size_t>(i)], 100 * (i + 1), "P" + std::to_string(i));
    server.submit(ids[11], 600, "LAT");

    auto data = server.fetch(ids[11]);
    auto top = data["top_scores"];
    ASSERT_EQ(top.size(), 10u);
    std::vector<std::int64_t> scores;
    for (auto& e : top)
        scores.push_back(e["score"].get<std::int64_t>());
    // The scores 200 and 100 fall off the end. The two 600s take indexes 5 and 6, and the initials
    // checked below tell which of them came first.
    EXPECT_EQ(scores, (std::vector<std::int64_t>{1100, 1000, 900, 800, 700, 600, 600, 500, 400, 300}));
    EXPECT_EQ(top[5]["initials"], "P5");
    EXPECT_EQ(top[6]["initials"], "LAT");
    // A standing counts all 12 players, not just the ten listed. Tied players get separate places,
    // here 6th and 7th, instead of sharing one.
    EXPECT_EQ(data["user_score"]["message"], "You are 7th of 12 players");
    EXPECT_EQ(server.fetch(ids[5])["user_score"]["message"], "You are 6th of 12 players");

    // Reaching the same score again later does not lose the earlier place.
    server.submit(ids[5], 600, "P5");
    // If an equal score renewed the time at which it was reached, P5 would drop behind LAT to 7th
    // place. Only a higher score may move a player's place in a tie.
    EXPECT_EQ(server.fetch(ids[5])["user_score"]["message"], "You are 6th of 12 players");
}

// The scores fall from 10000 to 9900 in order of creation, so the player at index `rank - 1` holds
// exactly that rank. No two scores are equal, which keeps tie-breaking out of this test.
TEST(ServerApi, StandingMessagesUseEnglishOrdinals)
{
    TestServer server;
    std::vector<std::string> ids;
    for (int i = 0; i < 101; ++i) {
        ids.push_back(server.createIdentity());
        server.submit(ids.back(), 10'000 - i);
    }
    // The cases cover both sides of the rule: 1, 2, 3, 21, 22 and 101 follow their last digit,
    // while 11, 12 and 13 take "th" despite theirs.
    const std::pair<int, const char*> cases[] = {
        {1, "1st"}, {2, "2nd"}, {3, "3rd"}, {4, "4th"}, {11, "11th"}, {12, "12th"},
        {13, "13th"}, {21, "21st"}, {22, "22nd"}, {101, "101st"},
    };
    for (const auto& [rank, word] : cases) {
        EXPECT_EQ(server.fetch(ids[static_cast<std::size_t>(rank - 1)])["user_score"]["message"],
                  std::string("You are ") + word + " of 101 players");
    }
    // Calling `ordinal` directly reaches larger numbers without creating that many players. For
    // 111, 112 and 1013 the last two digits decide, so a check for only the plain values 11 to 13
    // would fail here.
    EXPECT_EQ(orvane::server::LeaderboardService::ordinal(111), "111th");
    EXPECT_EQ(orvane::server::LeaderboardService::ordinal(112), "112th");
    EXPECT_EQ(orvane::server::LeaderboardService::ordinal(1013), "1013th");
}

// The submitted scores are 0, 100, 200, 0, 100, so two pairs are tied. Their order depends on who
// got there first, and that must survive the restart along with the scores.
TEST(ServerApi, ARestartKeepsEveryBestScoreAndStanding)
{
    TestServer server;
    std::vector<std::string> ids;
    for (int i = 0; i < 5; ++i) {
        ids.push_back(server.createIdentity());
        server.submit(ids.back(), 100 * (i % 3), "R" + std::to_string(i));
    }
    // Whole answers are kept for each player, so the comparison after the restart covers the top
    // list, the best score and the standing message together.
    std::vector<json> before;
    for (auto& id : ids)
        before.push_back(server.fetch(id));
    server.restart();
    for (std::size_t i = 0; i < ids.size(); ++i)
        EXPECT_EQ(server.fetch(ids[i]), before[i]) << i;
    // New bests after the restart still rank after the ones reached before it.
    const auto late = server.createIdentity();
    server.submit(late, 200);
    // The newcomer ties at 200 with `ids[2]`, who reached it before the restart, and must come
    // second. If the order of arrival started over with the process, the newcomer could be placed
    // first.
    EXPECT_EQ(server.fetch(late)["user_score"]["message"], "You are 2nd of 6 players");
}

// Every refusal answers 4xx with an `error` member and leaves the stored data as it was.
TEST(ServerApi, RefusalsAnswerAnErrorAndChangeNothing)
{
    TestServer server;
    const auto id = server.createIdentity();
    // A stored score gives the refusals something to damage: with 500 and OLD on record, a wrongly
    // accepted 700 or NEW shows up in the dump.
    server.submit(id, 500, "OLD");

    // Starts from a submit that would be accepted and applies the given changes, so each case
    // differs from a good request only where it means to. A null value removes the member, which
    // is how the missing-field cases are built. The result is the complete HTTP request text. The
    // default signature covers `id` and 700, so a case that changes either must sign again or it
    // may be refused for its signature instead.
    auto submitBody = [&](json changes) {
        json body = {{"identity", id}, {"initials", "NEW"}, {"score", 700}, {"signature", TestServer::sign(id, 700)}};
        for (auto& [k, v] : changes.items()) {
            if (v.is_null())
                body.erase(k);
            else
                body[k] = v;
        }
        return HttpClient::postRequest("/api/leaderboard/submit", body.dump());
    };
    // Has the form of a real identity but was never issued. Its case carries a matching signature,
    // so the expected 404 comes from the lookup and not from the signature check.
    const std::string unknown(32, 'a');
    // Whitespace after a JSON value is legal, so the 20480 added spaces leave the body parseable
    // and only its size, above 16384 bytes, can cause the 413.
    const std::string big(20 * 1024, ' ');
    // Holds raw request text instead of a path and body, so that broken HTTP, a GET and a false
    // Content-Length can run through the same loop as the ordinary cases.
    struct Case {
        const char* name;
        std::string request;
        int status;
    };
    // Scores outside the range are signed for their own value, so 400 comes from the range check;
    // 10,000,001 is just one above the limit. The non-ASCII initials are two bytes long, which is
    // within the length limit, so the character itself is refused. The request that claims 100000
    // bytes sends only 18, so its 413 has to be decided from the header without waiting for the
    // rest.
    const Case cases[] = {
        {"unknown identity", submitBody({{"identity", unknown}, {"signature", TestServer::sign(unknown, 700)}}), 404},
        {"identity not issued here", submitBody({{"identity", "x"}, {"signature", TestServer::sign("x", 700)}}), 404},
        {"bad signature", submitBody({{"signature", std::string(32, '0')}}), 403},
        {"signature of another score", submitBody({{"signature", TestServer::sign(id, 699)}}), 403},
        {"signature of another identity", submitBody({{"signature", TestServer::sign(unknown, 700)}}), 403},
        {"empty initials", submitBody({{"initials", ""}}), 400},
        {"four initials", submitBody({{"initials", "ABCD"}}), 400},
        {"initials with a dash", submitBody({{"initials", "A-B"}}), 400},
        {"initials with a letter outside ASCII", submitBody({{"initials", "\xC3\x84"}}), 400},
        {"negative score", submitBody({{"score", -1}, {"signature", TestServer::sign(id, -1)}}), 400},
        {"score above the maximum", submitBody({{"score", 10'000'001}, {"signature", TestServer::sign(id, 10'000'001)}}), 400},
        {"fractional score", submitBody({{"score", 700.5}}), 400},
        {"score as text", submitBody({{"score", "700"}}), 400},
        {"missing signature", submitBody({{"signature", nullptr}}), 400},
        {"missing score", submitBody({{"score", nullptr}}), 400},
        {"identity as a number", submitBody({{"identity", 12}}), 400},
        {"broken JSON", HttpClient::postRequest("/api/leaderboard/submit", "{\"identity\":"), 400},
        {"JSON that is not an object", HttpClient::postRequest("/api/leaderboard/submit", "[1,2]"), 400},
        {"wrong content type", HttpClient::postRequest("/api/leaderboard/submit", json{{"score", 1}}.dump(), "text/plain"), 415},
        {"no content type", HttpClient::postRequest("/api/identity/create", R"({"platform":"web"})", ""), 415},
        {"body over 16 KiB", HttpClient::postRequest("/api/identity/create", R"({"platform":"web"})" + big), 413},
        {"header claiming a large body",
         "POST /api/identity/create HTTP/1.1\r\nHost: x\r\nContent-type: application/json\r\nContent-Length: 100000\r\n\r\n{\"platform\":\"web\"}",
         413},
        {"unknown platform", HttpClient::postRequest("/api/identity/create", R"({"platform":"console"})"), 400},
        {"validate without identity", HttpClient::postRequest("/api/identity/validate", R"({"platform":"web"})"), 400},
        {"leaderboard with a numeric identity", HttpClient::postRequest("/api/leaderboard", R"({"identity":5})"), 400},
        {"GET on submit", "GET /api/leaderboard/submit HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", 405},
        {"unknown endpoint", HttpClient::postRequest("/api/leaderboard/delete", "{}"), 404},
        {"outside the base", HttpClient::postRequest("/leaderboard", "{}"), 404},
        {"malformed HTTP", "POST /api/leaderboard HTTP/1.1\r\nContent-Length: x\r\n\r\n", 400},
    };
    // Taken after the first submit and before any refusal, so every case is measured against the
    // same state.
    const std::string stored = server.dump();
    for (const auto& c : cases) {
        auto reply = HttpClient::raw(server.port(), c.request);
        EXPECT_EQ(reply.status, c.status) << c.name;
        EXPECT_TRUE(reply.json().is_object() && reply.json().contains("error") && !reply.json()["error"].is_null())
            << c.name << ": " << reply.body;
        // Comparing inside the loop ties a change to the case that caused it. One comparison at
        // the end would only show that some case wrote data.
        EXPECT_EQ(server.dump(), stored) << c.name;
    }
    EXPECT_EQ(server.fetch(id)["user_score"]["best_score"], 500);
}

TEST(ServerApi, RefusesTheThirtyFirstSubmitOfAMinute)
{
    TestServer server;
    const auto id = server.createIdentity();
    const auto other = server.createIdentity();
    int status = 0;
    // Each score beats the one before, so all thirty submits are real improvements. There is no
    // pause between them, since they must fall within the same minute for the limit to apply.
    for (int i = 1; i <= 30; ++i) {
        server.submit(id, i, "AAA", &status);
        ASSERT_EQ(status, 200) << i;
    }
    // The refused score of 31 would be a new best, so any write made before the limit is checked
    // would show as a difference from this dump.
    const std::string stored = server.dump();
    auto refused = server.submit(id, 31, "AAA", &status);
    EXPECT_EQ(status, 429);
    EXPECT_TRUE(refused.contains("error"));
    EXPECT_EQ(server.dump(), stored);
    // Other identities are not held back.
    server.submit(other, 5, "AAA", &status);
    EXPECT_EQ(status, 200);
}

TEST(ServerApi, KeepsAnsweringWhileTricklingClientsAreDropped)
{
    orvane::server::HttpServer::Settings settings;
    // Two threads face forty slow clients. A server that tied up a thread for each connection
    // would be stuck after the first two and could not answer the quick requests below.
    settings.threads = 2;
    settings.requestTimeout = std::chrono::milliseconds(800);
    TestServer server(settings);

    // Each slow client sends one byte of a valid request every 100 ms.
    const std::string request = HttpClient::postRequest("/api/leaderboard", "{}");
    std::vector<int> slow;
    for (int i = 0; i < 40; ++i)
        slow.push_back(HttpClient::connectTo(server.port()));
    // Shared with the sending thread, so it must be atomic. Setting it ends the loop before the
    // whole request has been sent.
    std::atomic<bool> done{false};
    std::thread trickle([&] {
        // At one byte every 100 ms only about eight bytes arrive within the 800 ms timeout, so no
        // request completes. `MSG_NOSIGNAL` is needed because the server closes these sockets
        // while bytes are still being sent, and SIGPIPE would otherwise end the test process.
        for (std::size_t at = 0; at < request.size() && !done; ++at) {
            for (int fd : slow)
                ::send(fd, &request[at], 1, MSG_NOSIGNAL);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });

    // The five requests start roughly 150 ms apart, at about 0, 150, 300, 450 and 600 ms, so they
    // all run while the slow connections are still within their deadline.
    for (int i = 0; i < 5; ++i) {
        const auto started = std::chrono::steady_clock::now();
        auto reply = HttpClient::post(server.port(), "/api/leaderboard", "{}");
        EXPECT_EQ(reply.status, 200);
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(100));
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }

    // Past the deadline every slow connection has been closed without an answer.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    for (int fd : slow) {
        // Limits the wait to one second per socket. If the server left a connection open, `recv`
        // would return -1 and fail the check instead of hanging the test.
        timeval tv{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        char c;
        // A result of 0 means an orderly close with nothing sent. An error answer would return 1
        // here, and a timeout or reset -1.
        EXPECT_EQ(::recv(fd, &c, 1, 0), 0);
        ::close(fd);
    }
    done = true;
    trickle.join();
}

TEST(ServerApi, BoundsTheNumberOfOpenConnections)
{
    orvane::server::HttpServer::Settings settings;
    settings.maxConnections = 3;
    TestServer server(settings);
    std::vector<int> held;
    for (int i = 0; i < 3; ++i)
        held.push_back(HttpClient::connectTo(server.port()));
    // A finished connect only means that the kernel completed the handshake; the server may not
    // have counted the connection yet. Polling for up to 500 ms avoids a fixed sleep and keeps the
    // next check from running too early.
    for (int i = 0; i < 50 && server.http().openConnections() < 3; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(server.http().openConnections(), 3u);

    // With all three places taken, a fourth client is expected to get status 0, not an HTTP error
    // code.
    EXPECT_EQ(HttpClient::post(server.port(), "/api/leaderboard", "{}").status, 0);
    ::close(held[0]);
    // The server learns of the close a little later, so the test waits for the count to drop.
    // Without the wait the next request could still meet a full server.
    for (int i = 0; i < 50 && server.http().openConnections() >= 3; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(HttpClient::post(server.port(), "/api/leaderboard", "{}").status, 200);
    for (std::size_t i = 1; i < held.size(); ++i)
        ::close(held[i]);
}

// Four requests are written in one go before any answer is read, so the server must find where
// each ends from its Content-Length and keep the leftover bytes for the next. HTTP/1.1 connections
// stay open by default, so the first three need no header for it.
TEST(ServerApi, ServesManyRequestsOnOneKeptAliveConnection)
{
    TestServer server;
    const std::string body = "{}";
    std::string requests;
    for (int i = 0; i < 3; ++i)
        requests += "POST /api/leaderboard HTTP/1.1\r\nHost: x\r\nContent-type: application/json\r\nContent-Length: 2\r\n"
                    "\r\n{}";
    requests += HttpClient::postRequest("/api/leaderboard", body);
    const int fd = HttpClient::connectTo(server.port());
    ::send(fd, requests.data(), requests.size(), MSG_NOSIGNAL);
    timeval tv{3, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    std::string all;
    char buffer[4096];
    // One read may hold part of an answer or several, so everything is collected before counting.
    // The loop ends when the server closes the connection or when nothing arrives for three
    // seconds.
    for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
        all.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    std::size_t answers = 0;
    // Counts status lines, so an error answer to any of the four requests makes the total fall
    // short.
    for (std::size_t at = all.find("HTTP/1.1 200"); at != std::string::npos; at = all.find("HTTP/1.1 200", at + 1))
        ++answers;
    EXPECT_EQ(answers, 4u);
}
