/*
 * Builds the parts of a server for a test, takes them down again and talks to them as a client
 * would. The constructor settles the database, directory and configuration and calls start(),
 * which passes the storage to the services, these to the request handler and the handler to the
 * HTTP server. What the constructor settled survives stop(), so restart() finds the same data. The
 * request helpers go over HTTP and need a running server, while dump() reads the database directly
 * and also works after stop().
 */
#include "TestServer.h"

#include "HttpClient.h"
#include "ScoreSignature.h"

#include "PgStorage.h"
#include "PgTestCluster.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <cstdlib>

#include <random>
#include <stdexcept>

using namespace orvane::server;

namespace {

// Port 0 lets the system pick a free port, so several servers can run side by side; port() tells
// which one it was.
HttpServer::Settings defaultSettings()
{
    HttpServer::Settings s;
    s.address = "127.0.0.1";
    s.port = 0;
    s.threads = 4;
    s.requestTimeout = std::chrono::milliseconds(2000);
    return s;
}

} // namespace

TestServer::TestServer() : TestServer(defaultSettings()) {}

ServerSettings TestServer::generousPolicy()
{
    ServerSettings s;
    s.newIdentitiesPerAddress = 100'000;
    s.submitsPerAddress = 100'000;
    s.ticketsPerAddress = 100'000;
    return s;
}

// Only the exact word chooses PostgreSQL. An unset variable or any other value means SQLite.
bool TestServer::onPostgres()
{
    const char* storage = std::getenv("ORVANE_TEST_STORAGE");
    return storage && std::string(storage) == "postgresql";
}

namespace {

// In a run against PostgreSQL every test is skipped, with the reason, when no cluster can start.
class PostgresRun : public ::testing::Environment {
public:
    void SetUp() override
    {
        if (!TestServer::onPostgres())
            return;
        if (!PgTestCluster::shared())
            GTEST_SKIP() << "no PostgreSQL here: "
                         << (PgTestCluster::unavailableReason().empty() ? "the test cluster did not start"
                                                                          : PgTestCluster::unavailableReason());
    }
};
// Registered while static objects are initialised, so it is in place before the tests run.
// GoogleTest takes ownership of the object.
const auto* const postgresRun = ::testing::AddGlobalTestEnvironment(new PostgresRun);

} // namespace

TestServer::TestServer(const HttpServer::Settings& settings, const ServerSettings& policy, const std::string& database)
    : settings_(settings), policy_(policy), database_(database)
{
    // An address passed by the caller is used as it is, even in a run that is otherwise on SQLite.
    // If database_ is still empty after this block, start() opens the SQLite file.
    if (database_.empty() && onPostgres()) {
        auto* cluster = PgTestCluster::shared();
        if (!cluster)
            throw std::runtime_error("no PostgreSQL test cluster");
        database_ = cluster->createDatabase();
        // Set only for a database made here, so that a server sharing another one's database does
        // not drop it.
        ownsDatabase_ = true;
    }
    std::random_device rd;
    dir_ = std::filesystem::temp_directory_path() / ("orvane-server-test-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(dir_);
    // Made once and not in start(), because the handler is given a reference to it and each
    // restart uses it again.
    configuration_ = std::make_unique<ConfigurationTable>(
        ConfigurationTable::load(fixtureConfiguration(), {"https://careers.test", "https://play.test"}));
    start();
}

// Stops first, because PostgreSQL normally refuses to drop a database that still has connections.
// The error code overload keeps a failed clean-up from throwing out of the destructor.
TestServer::~TestServer()
{
    stop();
    if (ownsDatabase_)
        if (auto* cluster = PgTestCluster::shared())
            cluster->dropDatabase(database_);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

std::string TestServer::fixtureConfiguration() { return ORVANE_SERVER_FIXTURES "/configuration.json"; }

// The order follows the references: both services use the storage, the handler uses the
// configuration and the leaderboard, and the HTTP server uses the handler. Listening starts last,
// so no request can meet a handler without its analytics or dashboard token.
void TestServer::start()
{
    if (database_.empty())
        storage_ = std::make_unique<SqliteStorage>(dbPath());
    else
        storage_ = std::make_unique<PgStorage>(database_);
    leaderboard_ = std::make_unique<LeaderboardService>(*storage_, DIVISOR, policy_);
    leaderboard_->startWatching(std::chrono::milliseconds(20));
    analytics_ = std::make_unique<AnalyticsService>(*storage_, policy_);
    handler_ = std::make_unique<ApiHandler>("/api/", *configuration_, *leaderboard_);
    handler_->setAnalytics(analytics_.get());
    handler_->setDashboardToken(policy_.dashboardToken);
    http_ = std::make_unique<HttpServer>(settings_, *handler_);
    http_->setTrustedProxies(policy_.trustedProxies);
    http_->start();
}

// Takes the parts down in reverse, so none outlives what it refers to. Calling it twice does no
// harm, which lets the destructor follow an explicit stop(). Until the next start, port() and the
// other accessors to these parts must not be used.
void TestServer::stop()
{
    http_.reset();
    handler_.reset();
    analytics_.reset();
    leaderboard_.reset();
    storage_.reset();
}

void TestServer::restart()
{
    stop();
    start();
}

// Writes one line a player, with bars between the fields and the word NULL for missing values, as
// in ab|web|0|NULL|12|3. Sorting by identity makes two dumps of the same data equal as strings.
std::string TestServer::dump() const
{
    if (!database_.empty()) {
        PGconn* c = PQconnectdb(database_.c_str());
        PGresult* r = PQexec(c, "SELECT identity, platform, created_ms, initials, best_score, reached_sequence "
                                "FROM players ORDER BY identity");
        std::string out;
        for (int row = 0; row < PQntuples(r); ++row) {
            for (int col = 0; col < 6; ++col) {
                // PQgetvalue gives an empty string for NULL, so the null test is what keeps the
                // two apart.
                out += PQgetisnull(r, row, col) ? "NULL" : PQgetvalue(r, row, col);
                out += col == 5 ? '\n' : '|';
            }
        }
        PQclear(r);
        PQfinish(c);
        return out;
    }
    sqlite3* db = nullptr;
    // Read-only, so looking at the data can neither change it nor create a missing file.
    if (sqlite3_open_v2(dbPath().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        throw std::runtime_error("cannot open test database");
    std::string out;
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT identity, platform, created_ms, initials, best_score, reached_sequence FROM players "
                       "ORDER BY identity",
                       -1, &stmt, nullptr);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        for (int c = 0; c < 6; ++c) {
            // Numbers are converted to text as well, and NULL comes back as a null pointer. The
            // text is valid only until the next step, so it is copied at once.
            const auto* text = sqlite3_column_text(stmt, c);
            out += text ? reinterpret_cast<const char*>(text) : "NULL";
            out += c == 5 ? '\n' : '|';
        }
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return out;
}

// Uses the same divisor that start() gives the leaderboard, so the server will accept the
// signature.
std::string TestServer::sign(const std::string& identity, std::int64_t score)
{
    return ScoreSignature::compute(identity, score, DIVISOR);
}

// Throws on any status but 200, so a test stops at the cause and not later on an empty identity.
std::string TestServer::createIdentity(const std::string& platform)
{
    auto reply = HttpClient::postJson(port(), "/api/identity/create", {{"platform", platform}});
    if (reply.status != 200)
        throw std::runtime_error("identity/create answered " + std::to_string(reply.status));
    return reply.json().at("identity").get<std::string>();
}

// Signs the very score it sends, so a refusal has some other cause than the signature. The reply's
// JSON is returned for refusals too; pass status to tell them apart.
nlohmann::json TestServer::submit(const std::string& identity, std::int64_t score, const std::string& initials,
                                  int* status)
{
    auto reply = HttpClient::postJson(port(), "/api/leaderboard/submit",
                                      {{"identity", identity},
                                       {"initials", initials},
                                       {"score", score},
                                       {"signature", sign(identity, score)}});
    if (status)
        *status = reply.status;
    return reply.json();
}

nlohmann::json TestServer::fetch(const std::string& identity)
{
    return HttpClient::postJson(port(), "/api/leaderboard", {{"identity", identity}}).json();
}

std::string TestServer::ticket(const std::string& identity, int* status)
{
    auto reply = HttpClient::postJson(port(), "/api/run/ticket", {{"identity", identity}});
    // Stored before the early return, so the caller can learn why no ticket came.
    if (status)
        *status = reply.status;
    if (reply.status != 200)
        return {};
    return reply.json().at("ticket").get<std::string>();
}

// Sends the ticket exactly as given, so a test can also present one that is used up or belongs to
// someone else.
nlohmann::json TestServer::submitWithTicket(const std::string& identity, std::int64_t score, const std::string& ticket,
                                            int* status, const std::string& initials)
{
    auto reply = HttpClient::postJson(port(), "/api/leaderboard/submit",
                                      {{"identity", identity},
                                       {"initials", initials},
                                       {"score", score},
                                       {"signature", sign(identity, score)},
                                       {"ticket", ticket}});
    if (status)
        *status = reply.status;
    return reply.json();
}
