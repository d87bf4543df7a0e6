// Attacks one client can make, each with the settings it is checked under, and what must hold
// afterwards: the attack gains nothing and other players are still served promptly.
#include "HttpClient.h"
#include "TestServer.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <random>
#include <thread>

using nlohmann::json;
using orvane::server::HttpServer;
using orvane::server::ServerSettings;

namespace {

const std::string ATTACKER = "127.0.0.2";

// Builds 32 lowercase hex digits from two 64-bit numbers, each padded with zeros to 16 digits; the
// buffer has one more byte for the terminator. Callers seed the generator with a constant, so
// every run sends the same identities.
std::string unknownIdentity(std::mt19937_64& random)
{
    char text[33];
    std::snprintf(text, sizeof text, "%016llx%016llx", static_cast<unsigned long long>(random()),
                  static_cast<unsigned long long>(random()));
    return text;
}

HttpReply fromAttacker(TestServer& server, const std::string& path, const json& body)
{
    return HttpClient::rawFrom(server.port(), ATTACKER, HttpClient::postRequest(path, body.dump()));
}

// Counts line ends in the dump, which gives the number of stored records as long as each takes one
// line. The callers create nothing but identities, so the result is how many were stored.
int countRows(TestServer& server)
{
    const auto text = server.dump();
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

// One table entry: `configure` changes the settings before the server exists, and `run` then works
// against the server built from them.
struct Attack {
    const char* name;
    std::function<void(ServerSettings&, HttpServer::Settings&)> configure;
    std::function<void(TestServer&)> run; // carries out the attack and checks it gained nothing
};

} // namespace

TEST(ServerAttacks, GainNothingAndLeaveOtherPlayersServed)
{
    const Attack attacks[] = {
        {"self-signed top score without a ticket", [](ServerSettings& s, HttpServer::Settings&) { s.requireTicket = true; },
         [](TestServer& server) {
             // The score is the highest one allowed and the signature is valid, so with
             // `requireTicket` set only the absent ticket can explain the 403. The empty board
             // shows that the score was not kept.
             const auto id = server.createIdentity();
             int status = 0;
             server.submit(id, 10'000'000, "TOP", &status);
             EXPECT_EQ(status, 403);
             EXPECT_TRUE(server.fetch(id)["top_scores"].empty());
         }},
        {"top score on a ticket issued a moment ago", [](ServerSettings& s, HttpServer::Settings&) { s.requireTicket = true; },
         [](TestServer& server) {
             // The ticket is genuine but only moments old. The server answers 422 because of the
             // score claimed on it: the next case sends 1500 on an equally new ticket and gets
             // 200.
             const auto id = server.createIdentity();
             int status = 0;
             server.submitWithTicket(id, 10'000'000, server.ticket(id), &status);
             EXPECT_EQ(status, 422);
             EXPECT_TRUE(server.fetch(id)["top_scores"].empty());
         }},
        {"replayed submit", [](ServerSettings& s, HttpServer::Settings&) { s.requireTicket = true; },
         [](TestServer& server) {
             const auto id = server.createIdentity();
             // One ticket is used twice. The second submit claims 2000, more than the first, so
             // accepting it would visibly raise the best score above 1500.
             const auto ticket = server.ticket(id);
             int status = 0;
             server.submitWithTicket(id, 1500, ticket, &status);
             // The replay proves nothing unless the first use succeeded, so this stops the case.
             // ASSERT leaves only this lambda; the check for the other player still runs.
             ASSERT_EQ(status, 200);
             server.submitWithTicket(id, 2000, ticket, &status);
             EXPECT_EQ(status, 409);
             EXPECT_EQ(server.fetch(id)["user_score"]["best_score"], 1500);
         }},
        {"new identities by the dozen from one address",
         [](ServerSettings& s, HttpServer::Settings&) { s.newIdentitiesPerAddress = 5; },
         [](TestServer& server) {
             int made = 0;
             // With a budget of five, twelve attempts must give five identities and seven answers
             // of 429. Any other status fails, so a crash or dropped connection cannot pass as a
             // refusal.
             for (int i = 0; i < 12; ++i) {
                 auto reply = fromAttacker(server, "/api/identity/create", {{"platform", "web"}});
                 made += reply.status == 200;
                 EXPECT_TRUE(reply.status == 200 || reply.status == 429) << reply.status;
             }
             EXPECT_EQ(made, 5);
             // Compares storage with the answers, which catches a create that is refused only
             // after its record was written.
             EXPECT_EQ(countRows(server), 5);
         }},
        {"validating identities that do not exist",
         [](ServerSettings& s, HttpServer::Settings&) { s.newIdentitiesPerAddress = 5; },
         [](TestServer& server) {
             // Validating an unknown identity issues a new one, so it is a second way to create
             // records. Twenty attempts must leave five rows, which shows that validation draws on
             // the same budget as creation.
             std::mt19937_64 random(1);
             for (int i = 0; i < 20; ++i)
                 fromAttacker(server, "/api/identity/validate", {{"identity", unknownIdentity(random)}, {"platform", "web"}});
             EXPECT_EQ(countRows(server), 5);
         }},
        {"submits for thousands of unknown identities",
         // Each connection is closed before the next, but a loaded server may notice the
         // closes late: the per-address cap is not what this attack is about.
         [](ServerSettings&, HttpServer::Settings& h) { h.maxConnectionsPerAddress = 4096; },
         [](TestServer& server) {
             std::mt19937_64 random(2);
             // Taken first because the limiter may already hold entries; only the growth matters.
             const auto before = server.leaderboard().limiterEntries();
             for (int i = 0; i < 3000; ++i) {
                 const auto id = unknownIdentity(random);
                 // Each request is correctly signed for its identity, so it fails because the
                 // identity is unknown. If the limiter made an entry before that lookup, 3000
                 // random identities would grow its memory without bound.
                 auto reply = fromAttacker(server, "/api/leaderboard/submit",
                                           {{"identity", id}, {"initials", "X"}, {"score", 1}, {"signature", TestServer::sign(id, 1)}});
                 // The first answers may be 404 until the limit for the address takes over with
                 // 429. Both are fine, since the case is about memory and not about when the limit
                 // starts.
                 ASSERT_TRUE(reply.status == 404 || reply.status == 429) << reply.status;
             }
             // One entry for the attacker's address, none for the identities.
             EXPECT_LE(server.leaderboard().limiterEntries(), before + 1);
         }},
        {"one address holding connections",
         [](ServerSettings&, HttpServer::Settings& h) {
             // The total leaves 56 places beyond what one address may hold, so the other client's
             // request can only fail if the limit per address does not work.
             h.maxConnections = 64;
             h.maxConnectionsPerAddress = 8;
         },
         [](TestServer& server) {
             std::vector<int> held;
             for (int i = 0; i < 100; ++i)
                 held.push_back(HttpClient::connectFrom(server.port(), ATTACKER));
             // Connecting can succeed on the client side before the server drops the surplus, so
             // it gets a moment to do so before the count is read.
             std::this_thread::sleep_for(std::chrono::milliseconds(100));
             EXPECT_LE(server.http().openConnections(), 8u);
             EXPECT_EQ(HttpClient::post(server.port(), "/api/leaderboard", "{}").status, 200);
             for (int fd : held)
                 if (fd >= 0)
                     ::close(fd);
         }},
        {"two addresses filling the connections",
         [](ServerSettings&, HttpServer::Settings& h) {
             // Two addresses with eight connections each could fill all 16 places without breaking
             // the limit per address. The reserve has to prevent that: the case allows at most 12
             // open connections in total, which leaves at least four for newcomers such as
             // 127.0.0.9.
             h.maxConnections = 16;
             h.maxConnectionsPerAddress = 8;
             h.reservedConnections = 8;
             h.crowdedAddress = 4;
         },
         [](TestServer& server) {
             std::vector<int> held;
             for (const char* source : {"127.0.0.2", "127.0.0.3"})
                 for (int i = 0; i < 20; ++i)
                     held.push_back(HttpClient::connectFrom(server.port(), source));
             std::this_thread::sleep_for(std::chrono::milliseconds(100));
             EXPECT_LE(server.http().openConnections(), 12u);
             EXPECT_EQ(HttpClient::rawFrom(server.port(), "127.0.0.9", HttpClient::postRequest("/api/leaderboard", "{}")).status,
                       200);
             for (int fd : held)
                 if (fd >= 0)
                     ::close(fd);
         }},
        {"headers trickled to hold a connection",
         [](ServerSettings&, HttpServer::Settings& h) { h.headerTimeout = std::chrono::milliseconds(300); },
         [](TestServer& server) {
             // The headers never reach the blank line that ends them, and a further piece arrives
             // after 200 ms, so the connection looks active without ever completing a request.
             const int fd = HttpClient::connectFrom(server.port(), ATTACKER);
             ::send(fd, "POST /api/leaderboard HTTP/1.1\r\nHost: x\r\n", 41, MSG_NOSIGNAL);
             std::this_thread::sleep_for(std::chrono::milliseconds(200));
             ::send(fd, "X-A: b\r\n", 8, MSG_NOSIGNAL);
             timeval tv{1, 0};
             ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
             const auto started = std::chrono::steady_clock::now();
             char c;
             EXPECT_EQ(::recv(fd, &c, 1, 0), 0) << "closed without an answer";
             // The close must come within 500 ms of the second piece. The general request timeout
             // in this test is 2000 ms, so only the header timeout of 300 ms can explain it.
             EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(500));
             ::close(fd);
         }},
        {"a forged forwarded address", [](ServerSettings& s, HttpServer::Settings&) { s.newIdentitiesPerAddress = 3; },
         [](TestServer& server) {
             int made = 0;
             for (int i = 0; i < 6; ++i) {
                 std::string request = HttpClient::postRequest("/api/identity/create", R"({"platform":"web"})");
                 // The header goes in right after the request line, behind the first line break.
                 // Each request names a different address, so a server that believed it would
                 // grant six separate budgets and create all six identities instead of three.
                 request.insert(request.find("\r\n") + 2, "X-Forwarded-For: 10.0.0." + std::to_string(i) + "\r\n");
                 made += HttpClient::rawFrom(server.port(), ATTACKER, request).status == 200;
             }
             EXPECT_EQ(made, 3) << "the forwarded address counts only from a trusted proxy";
         }},
    };
    // Every entry gets fresh settings and a fresh server, so a budget used up in one case cannot
    // affect the next. The trace adds the entry's name to failures reported from inside its
    // lambdas.
    for (const auto& attack : attacks) {
        SCOPED_TRACE(attack.name);
        ServerSettings policy;
        HttpServer::Settings http;
        http.threads = 4;
        http.requestTimeout = std::chrono::milliseconds(2000);
        // Runs after the common values are set, so an entry can override them, and before the
        // server is built from both structures.
        attack.configure(policy, http);
        TestServer server(http, policy);
        attack.run(server);

        // Another player, from an address of its own, is served at once.
        const auto started = std::chrono::steady_clock::now();
        // Uses an address that none of the entries use, so its budget for new identities is
        // untouched even where another address has spent its own. Together with the leaderboard
        // request it must finish within 250 ms.
        auto created = HttpClient::rawFrom(server.port(), "127.0.0.7",
                                           HttpClient::postRequest("/api/identity/create", R"({"platform":"web"})"));
        EXPECT_EQ(created.status, 200);
        EXPECT_EQ(HttpClient::post(server.port(), "/api/leaderboard", "{}").status, 200);
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(250));
    }
}

// Covers the opposite of the forged header case: when the peer is listed in `trustedProxies`, the
// forwarded address decides whose budget is charged. Otherwise all players behind one proxy would
// share a single budget.
TEST(ServerAttacks, ATrustedProxysForwardedAddressesEachHaveTheirOwnBudget)
{
    ServerSettings policy;
    policy.newIdentitiesPerAddress = 2;
    policy.trustedProxies = {"127.0.0.4"};
    TestServer server({}, policy);
    // Sends one create request from `source` and returns only the status. With no forwarded
    // address the header is left out entirely.
    auto create = [&](const std::string& source, const std::string& forwarded) {
        std::string request = HttpClient::postRequest("/api/identity/create", R"({"platform":"web"})");
        if (!forwarded.empty())
            request.insert(request.find("\r\n") + 2, "X-Forwarded-For: " + forwarded + "\r\n");
        return HttpClient::rawFrom(server.port(), source, request).status;
    };
    // Behind the proxy: the client is the rightmost address the proxy did not add itself.
    const struct {
        const char* source;
        const char* forwarded;
        int status;
    } cases[] = {
        {"127.0.0.4", "10.0.0.1", 200},
        {"127.0.0.4", "10.0.0.1", 200},
        {"127.0.0.4", "10.0.0.1", 429},
        {"127.0.0.4", "6.6.6.6, 10.0.0.2", 200},      // a client's own header does not help it
        {"127.0.0.4", "7.7.7.7, 10.0.0.2", 200},
        {"127.0.0.4", "8.8.8.8, 10.0.0.2", 429},
        {"127.0.0.4", "10.0.0.3, 127.0.0.4", 200},    // chained through the proxy twice
        {"127.0.0.5", "10.0.0.9", 200},                // not a trusted peer: it is the client
        {"127.0.0.5", "10.0.0.8", 200},
        {"127.0.0.5", "10.0.0.7", 429},
    };
    for (const auto& c : cases)
        EXPECT_EQ(create(c.source, c.forwarded), c.status) << c.source << " " << c.forwarded;
}
