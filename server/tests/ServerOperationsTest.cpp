// The server as operators run it: start-up checks, operator commands beside a running server,
// reloads, health, logs.
#include "HttpClient.h"
#include "ScoreSignature.h"
#include "ServerProcess.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <thread>

using nlohmann::json;

namespace {

// A directory for one test, deleted with all it holds at the end of the scope. Declare it before
// any ServerProcess: locals are destroyed in reverse order, so the server is gone before its files
// are.
struct Folder {
    std::filesystem::path path;
    Folder()
    {
        std::random_device rd;
        path = std::filesystem::temp_directory_path() / ("orvane-server-ops-" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(path);
    }
    ~Folder()
    {
        // The overload with an error code does not throw. An exception leaving a destructor would
        // end the whole test program.
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::string db() const { return (path / "board.sqlite").string(); }
    std::string file(const char* name) const { return (path / name).string(); }
};

// Extra options go at the end, so the positions of the fixed ones stay the same. The reload test
// counts on this when it replaces the --config value by its index.
std::vector<std::string> serverArgs(const Folder& f, std::vector<std::string> more = {})
{
    std::vector<std::string> args{"--port", "0", "--db", f.db(), "--config", ORVANE_SERVER_FIXTURES "/configuration.json",
                                  "--threads", "2", "--log-level", "warn"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

struct Command {
    int status;
    std::string out;
    std::string err;
};

// Runs the server binary with an operator command and waits up to ten seconds for it; a status of
// -1 means it did not end. Output is read only after that, so this suits commands whose output
// fits in a pipe's buffer.
Command command(std::vector<std::string> args)
{
    ServerProcess p(std::move(args));
    const int status = p.wait(std::chrono::milliseconds(10'000));
    return {status, p.allOutput(), p.errors()};
}

// The conversion to a string throws when the reply holds no identity, so a failed creation fails
// the test here and not in some later request.
std::string identity(std::uint16_t port)
{
    return HttpClient::postJson(port, "/api/identity/create", {{"platform", "web"}}).json()["identity"];
}

// Returns just the HTTP status, which is what the tests tell refusals apart by: 403 for a banned
// player or a needed ticket, 404 for an unknown identity. The signature covers the identity and
// score but not the initials.
int submit(std::uint16_t port, const std::string& id, std::int64_t score, const std::string& initials = "AB")
{
    return HttpClient::postJson(port, "/api/leaderboard/submit",
                                {{"identity", id},
                                 {"initials", initials},
                                 {"score", score},
                                 {"signature", orvane::server::ScoreSignature::compute(id, score, 3)}})
        .status;
}

json fetch(std::uint16_t port, const std::string& id)
{
    return HttpClient::postJson(port, "/api/leaderboard", {{"identity", id}}).json();
}

// Replaces the whole content. The stream is a temporary, so the file is written out and closed
// when the statement ends, before a caller goes on to signal the server.
void writeFile(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

} // namespace

TEST(ServerOperations, AnEmptyDatabaseFileIsRefusedUnlessANewBoardIsAskedFor)
{
    Folder f;
    writeFile(f.db(), "");
    ServerProcess refused(serverArgs(f));
    EXPECT_EQ(refused.wait(), 1);
    EXPECT_NE(refused.errors().find("exists but is empty"), std::string::npos);
    // The refusal has to come before anything is written, so the file must still have no bytes in
    // it.
    EXPECT_EQ(std::filesystem::file_size(f.db()), 0u) << "left as it was";

    ServerProcess fresh(serverArgs(f, {"--fresh"}));
    // The same empty file is accepted once --fresh is given. This server stays alive to the end of
    // the test, because the next check needs the file to be in use.
    ASSERT_NE(fresh.waitForPort(), 0) << fresh.errors();
    // A second server on the same file is refused while the first runs.
    ServerProcess second(serverArgs(f));
    EXPECT_EQ(second.wait(), 1);
    EXPECT_NE(second.errors().find("in use"), std::string::npos);
}

TEST(ServerOperations, CheckTellsAGoodDatabaseFromADamagedOne)
{
    Folder f;
    {
        ServerProcess server(serverArgs(f));
        const auto port = server.waitForPort();
        ASSERT_NE(port, 0) << server.errors();
        submit(port, identity(port), 100);
        // The server is ended in the orderly way and its status checked, so the file that is
        // checked and copied next is one no process is still writing.
        server.kill(SIGTERM);
        ASSERT_EQ(server.wait(), 0);
    }
    const auto good = command({"check", f.db()});
    EXPECT_EQ(good.status, 0) << good.err;
    EXPECT_EQ(good.out, "ok\n");

    // Damage a copy: the pages after the first are overwritten.
    std::filesystem::copy_file(f.db(), f.file("damaged.sqlite"));
    {
        // Opening for both reading and writing keeps the existing content; opening for writing
        // alone would empty the file.
        std::fstream io(f.file("damaged.sqlite"), std::ios::in | std::ios::out | std::ios::binary);
        // With SQLite's usual pages of 4096 bytes, the 6000 bytes of junk cover the second page
        // and part of the third, up to offset 10095. The first page with the file header is
        // untouched, so the copy still looks like a database and only its content gives it away.
        io.seekp(4096);
        const std::string junk(6000, '\x5a');
        io.write(junk.data(), static_cast<std::streamsize>(junk.size()));
    }
    writeFile(f.file("text.sqlite"), "this is not a database at all, just some text that is long enough");
    for (const char* bad : {"damaged.sqlite", "text.sqlite", "missing.sqlite"}) {
        const auto result = command({"check", f.file(bad)});
        EXPECT_EQ(result.status, 1) << bad;
        EXPECT_FALSE(result.err.empty()) << bad;
    }
}

TEST(ServerOperations, OperatorChangesShowOnTheRunningServersNextAnswer)
{
    Folder f;
    ServerProcess server(serverArgs(f));
    const auto port = server.waitForPort();
    ASSERT_NE(port, 0) << server.errors();
    std::vector<std::string> ids;
    for (int i = 0; i < 4; ++i) {
        ids.push_back(identity(port));
        // Scores are 1000 to 4000 with initials P0 to P3, so ids[0] is last and ids[3] leads. The
        // ranks expected further down all follow from this.
        ASSERT_EQ(submit(port, ids.back(), 1000 * (i + 1), "P" + std::to_string(i)), 200);
    }
    ASSERT_EQ(fetch(port, ids[0])["user_score"]["message"], "You are 4th of 4 players");

    const auto listed = command({"list", f.db()});
    EXPECT_EQ(listed.status, 0) << listed.err;
    // A listed line holds rank, score, initials and identity, separated by tabs.
    EXPECT_NE(listed.out.find("1\t4000\tP3\t" + ids[3]), std::string::npos) << listed.out;
    // Lower case on purpose: the search must find P2 whatever the case. Finding nothing, as with
    // ZZZ, counts as status 1.
    const auto found = command({"search", f.db(), "p2"});
    EXPECT_NE(found.out.find(ids[2]), std::string::npos) << found.out;
    EXPECT_EQ(command({"search", f.db(), "ZZZ"}).status, 1);

    // The top entry goes: the next fetch shows the board without it.
    auto removed = command({"remove-entry", f.db(), ids[3]});
    ASSERT_EQ(removed.status, 0) << removed.err;
    // The command ran as a process of its own, and the server was neither signalled nor restarted.
    // It has to notice the changed file by itself, with no polling allowed here.
    auto data = fetch(port, ids[0]);
    EXPECT_EQ(data["top_scores"][0]["initials"], "P2");
    EXPECT_EQ(data["top_scores"].size(), 3u);
    EXPECT_EQ(data["user_score"]["message"], "You are 3rd of 3 players");
    EXPECT_FALSE(fetch(port, ids[3]).contains("user_score"));

    // A banned identity leaves the board and can neither submit nor start runs.
    ASSERT_EQ(command({"ban", f.db(), ids[2]}).status, 0);
    // ids[3] has no entry and ids[2] is banned, which leaves 2000 and the 1000 of ids[0].
    EXPECT_EQ(fetch(port, ids[0])["user_score"]["message"], "You are 2nd of 2 players");
    EXPECT_EQ(submit(port, ids[2], 9000), 403);
    EXPECT_EQ(HttpClient::postJson(port, "/api/run/ticket", {{"identity", ids[2]}}).status, 403);
    ASSERT_EQ(command({"unban", f.db(), ids[2]}).status, 0);
    EXPECT_EQ(submit(port, ids[2], 9000), 200);

    ASSERT_EQ(command({"remove-identity", f.db(), ids[1]}).status, 0);
    // Lifting the ban and submitting 9000 put ids[2] back on the board, so there are still two
    // players after ids[1] is removed. A removed identity is unknown and gets 404, where a banned
    // one gets 403.
    EXPECT_EQ(fetch(port, ids[0])["user_score"]["message"], "You are 2nd of 2 players");
    EXPECT_EQ(submit(port, ids[1], 5000), 404);

    // Status 1 is for a well-formed command that cannot be carried out, and 2 for a wrong number
    // of arguments.
    const struct {
        std::vector<std::string> args;
        int status;
    } refusals[] = {
        {{"remove-entry", f.db(), ids[3]}, 1}, // already gone
        {{"ban", f.db(), std::string(32, 'a')}, 1},
        {{"remove-entry", f.db()}, 2},
        {{"list", f.db(), "x"}, 2},
        {{"list", f.file("missing.sqlite")}, 1},
    };
    for (const auto& r : refusals)
        EXPECT_EQ(command(r.args).status, r.status) << r.args[0];
    // What the server holds in memory is what a restart builds from the file.
    const auto before = fetch(port, ids[0]);
    server.kill(SIGTERM);
    ASSERT_EQ(server.wait(), 0);
    ServerProcess again(serverArgs(f));
    const auto port2 = again.waitForPort();
    ASSERT_NE(port2, 0);
    EXPECT_EQ(fetch(port2, ids[0]), before);
}

TEST(ServerOperations, ABackupTakenWhileServingRestoresThatBoard)
{
    Folder f;
    auto server = std::make_unique<ServerProcess>(serverArgs(f));
    auto port = server->waitForPort();
    ASSERT_NE(port, 0) << server->errors();
    const auto kept = identity(port);
    ASSERT_EQ(submit(port, kept, 700, "KEP"), 200);
    const auto backedUp = fetch(port, kept);

    const auto backup = command({"backup", f.db(), f.file("backup.sqlite")});
    ASSERT_EQ(backup.status, 0) << backup.err;
    EXPECT_EQ(command({"backup", f.db(), f.file("backup.sqlite")}).status, 1) << "never overwrites";
    // Created after the backup was taken, so restoring has to take away the identity itself and
    // not just its score.
    const auto later = identity(port);
    ASSERT_EQ(submit(port, later, 900, "LAT"), 200);
    EXPECT_EQ(command({"restore", f.db(), f.file("backup.sqlite")}).status, 1) << "refused while serving";

    server->kill(SIGTERM);
    ASSERT_EQ(server->wait(), 0);
    const auto restored = command({"restore", f.db(), f.file("backup.sqlite")});
    ASSERT_EQ(restored.status, 0) << restored.err;
    EXPECT_EQ(command({"check", f.db()}).status, 0);
    // The new process is started before the assignment destroys the old object. The old server
    // must therefore have ended already, as it has above, or the new one would find the file in
    // use.
    server = std::make_unique<ServerProcess>(serverArgs(f));
    port = server->waitForPort();
    ASSERT_NE(port, 0) << server->errors();
    EXPECT_EQ(fetch(port, kept), backedUp);
    EXPECT_EQ(submit(port, later, 900), 404) << "made after the backup";

    writeFile(f.file("junk.sqlite"), "junk");
    // With the server stopped, the refusal that follows can only be due to the junk file and not
    // to a database in use.
    server->kill(SIGTERM);
    ASSERT_EQ(server->wait(), 0);
    EXPECT_EQ(command({"restore", f.db(), f.file("junk.sqlite")}).status, 1);
    EXPECT_EQ(command({"check", f.db()}).status, 0) << "a refused restore changes nothing";
}

TEST(ServerOperations, HangupReloadsTheSettingsAndKeepsServing)
{
    Folder f;
    const auto settings = f.file("settings.json");
    writeFile(settings, R"({"require_ticket": false})");
    const auto configuration = f.file("configuration.json");
    // A copy, because the test rewrites this file and the fixture is shared with other tests.
    std::filesystem::copy_file(ORVANE_SERVER_FIXTURES "/configuration.json", configuration);
    auto args = serverArgs(f, {"--settings", settings, "--log-level", "info"});
    // Counted from serverArgs: --port, 0, --db, the path, --config, then this value at index 5. An
    // option added in front of it there would shift the index.
    args[5] = configuration; // the --config value
    ServerProcess server(args);
    const auto port = server.waitForPort();
    ASSERT_NE(port, 0) << server.errors();
    const auto id = identity(port);
    EXPECT_EQ(submit(port, id, 100), 200);
    EXPECT_NE(HttpClient::get(port, "/api/configuration/values/web").json()["crm_url"], "https://changed.test");

    writeFile(settings, R"({"require_ticket": true})");
    auto table = json::parse(std::ifstream(configuration));
    for (const char* platform : {"web", "ios", "android"})
        table[platform]["crm_url"] = "https://changed.test";
    writeFile(configuration, table.dump());
    // One signal has to pick up both files, so both are written before it is sent.
    server.kill(SIGHUP);
    std::string log;
    // The signal returns before the reload is done, so the log is polled for up to two seconds,
    // 100 times 20 ms. Each call to errors() gives only what is new, hence the appending.
    for (int i = 0; i < 100 && log.find("reloaded") == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        log += server.errors();
    }
    EXPECT_NE(log.find("run tickets required"), std::string::npos) << log;
    EXPECT_EQ(submit(port, id, 200), 403);
    EXPECT_EQ(HttpClient::get(port, "/api/configuration/values/web").json()["crm_url"], "https://changed.test");

    // A broken file is reported and the running settings stay.
    writeFile(settings, R"({"require_ticket": "yes"})");
    server.kill(SIGHUP);
    // Looks for other words than the first wait did, since the log still holds the earlier
    // "reloaded".
    for (int i = 0; i < 100 && log.find("reload failed") == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        log += server.errors();
    }
    EXPECT_NE(log.find("reload failed"), std::string::npos) << log;
    // Still 403 without a ticket, so the value from the last good file remains in force.
    EXPECT_EQ(submit(port, id, 200), 403);
    server.kill(SIGTERM);
    EXPECT_EQ(server.wait(), 0);
}

TEST(ServerOperations, HealthVersionAndAccessLog)
{
    Folder f;
    const auto accessLog = f.file("access.log");
    {
        ServerProcess server(serverArgs(f, {"--access-log", accessLog}));
        const auto port = server.waitForPort();
        ASSERT_NE(port, 0) << server.errors();
        auto health = HttpClient::get(port, "/health");
        EXPECT_EQ(health.status, 200);
        EXPECT_EQ(health.json()["status"], "ok");
        EXPECT_EQ(HttpClient::get(port, "/api/health").status, 200);
        EXPECT_EQ(HttpClient::post(port, "/health", "{}").status, 405);
        HttpClient::post(port, "/api/leaderboard", "{}");
        // The hex escape ends before the w, which is no hex digit, so the path holds one control
        // character. That makes the request malformed, and it must still get its line in the log.
        HttpClient::get(port, "/api/no\x01where");
        // The log is read only after the server has ended, when all its lines have been written.
        server.kill(SIGTERM);
        ASSERT_EQ(server.wait(), 0);
    }
    std::ifstream in(accessLog);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    // One line for each of the five requests above, in the order sent, so index 3 is the
    // leaderboard request and index 4 the malformed one.
    ASSERT_EQ(lines.size(), 5u);
    const std::regex shape(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z 127\.0\.0\.1 (GET|POST|-) \S+ \d{3} \d+\.\d{3}ms)");
    for (const auto& line : lines)
        EXPECT_TRUE(std::regex_match(line, shape)) << line;
    EXPECT_NE(lines[3].find(" POST /api/leaderboard 200 "), std::string::npos) << lines[3];
    EXPECT_NE(lines[4].find(" 400 "), std::string::npos) << "malformed requests are logged too: " << lines[4];

    const auto version = command({"--version"});
    EXPECT_EQ(version.status, 0);
    // The dot does not match a line break and the whole text has to match, so the version must be
    // exactly one line.
    EXPECT_TRUE(std::regex_match(version.out, std::regex("orvane-server \\d+\\.\\d+.*\n"))) << version.out;
}
