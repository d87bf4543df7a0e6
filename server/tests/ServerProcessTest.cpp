/*
 * Runs the real server binary and judges it by its HTTP replies, exit status and error output. One
 * test kills it while several threads submit scores, starts it again on the same file and compares
 * what it stored with what it had answered. The others cover refused command lines and a changed
 * base path. A restart depends on the old process having ended first, since both use the same
 * database file.
 */
#include "HttpClient.h"
#include "ScoreSignature.h"
#include "ServerProcess.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <filesystem>
#include <random>
#include <thread>

namespace {

// Has to be declared before the servers that use it. It is then destroyed after them, and no
// running process loses its files.
struct TempDir {
    std::filesystem::path path;
    TempDir()
    {
        std::random_device rd;
        path = std::filesystem::temp_directory_path() / ("orvane-server-proc-" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(path);
    }
    ~TempDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

// The tests here sign with 5 to match the --divisor given to the server; change both together.
std::vector<std::string> serverArgs(const TempDir& dir)
{
    return {"--port", "0", "--db", (dir.path / "server.sqlite").string(), "--config",
            ORVANE_SERVER_FIXTURES "/configuration.json", "--divisor", "5", "--threads", "4", "--log-level", "warn"};
}

} // namespace

TEST(ServerProcess, KilledDuringSubmitsKeepsEveryAnsweredScore)
{
    TempDir dir;
    auto server = std::make_unique<ServerProcess>(serverArgs(dir));
    const auto port = server->waitForPort();
    ASSERT_NE(port, 0) << server->errors();

    // Each writer raises the scores of its own identities in turn, staying under the rate limit
    // of 30 a minute per identity; an identity keeps the last score answered with 200.
    constexpr int writers = 4;
    constexpr int perWriter = 8;
    std::vector<std::string> ids;
    for (int i = 0; i < writers * perWriter; ++i)
        ids.push_back(HttpClient::postJson(port, "/api/identity/create", {{"platform", "web"}}).json()["identity"]);
    // Stays -1 until a submit of that identity is answered with 200. Writer w alone writes slots w
    // * 8 to w * 8 + 7, so the threads share the vector without a lock and it is read only after
    // they are joined.
    std::vector<std::int64_t> answered(ids.size(), -1);
    std::atomic<int> answers{0};
    std::vector<std::thread> threads;
    for (int w = 0; w < writers; ++w) {
        threads.emplace_back([&, w] {
            for (std::int64_t score = 1; score <= 30; ++score) {
                for (int k = 0; k < perWriter; ++k) {
                    const auto slot = static_cast<std::size_t>(w * perWriter + k);
                    const auto& id = ids[slot];
                    auto reply = HttpClient::postJson(port, "/api/leaderboard/submit",
                                                      {{"identity", id},
                                                       {"initials", "K" + std::to_string(w)},
                                                       {"score", score * 100},
                                                       {"signature", orvane::server::ScoreSignature::compute(id, score * 100, 5)}});
                    // Any other status ends the writer. This is also how the threads stop once the
                    // server is killed and requests begin to fail.
                    if (reply.status != 200)
                        return;
                    answered[slot] = score * 100;
                    ++answers;
                }
            }
        });
    }
    // Waits for answers, not for a fixed time, so the kill falls amid the work on slow and fast
    // machines alike. 100 answers over 32 identities is about three rounds of the 30.
    while (answers < 100)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    server->kill(SIGKILL);
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(server->wait(), 128 + SIGKILL);
    // All the work is 4 * 8 * 30 = 960 submits. Had every one been answered, the kill would have
    // hit an idle server and the test would prove nothing.
    ASSERT_LT(answers.load(), writers * perWriter * 30) << "the writers finished before the kill";

    server = std::make_unique<ServerProcess>(serverArgs(dir));
    const auto again = server->waitForPort();
    ASSERT_NE(again, 0) << server->errors();
    for (std::size_t i = 0; i < ids.size(); ++i) {
        auto data = HttpClient::postJson(again, "/api/leaderboard", {{"identity", ids[i]}}).json();
        // No answer was given for this identity, so it may or may not have a score, and either is
        // right.
        if (answered[i] < 0)
            continue;
        ASSERT_TRUE(data.contains("user_score")) << i;
        // A submit may have been stored but killed before its answer left, never the reverse.
        EXPECT_GE(data["user_score"]["best_score"].get<std::int64_t>(), answered[i]) << i;
    }
    server->kill(SIGTERM);
    EXPECT_EQ(server->wait(), 0);
}

TEST(ServerProcess, CommandLineErrorsAreExplained)
{
    TempDir dir;
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* says;
    };
    // Status 2 means the options themselves are wrong, and 1 that they were understood but the
    // configuration could not be used. The error text has to name the cause, not just fail.
    const Case cases[] = {
        {{"--port", "70000"}, 2, "--port"},
        {{"--divisor", "1"}, 2, "--divisor"},
        {{"--log-level", "loud"}, 2, "--log-level"},
        {{"--frobnicate"}, 2, "unknown option"},
        {{"--port", "0", "--db", (dir.path / "x.sqlite").string(), "--config", (dir.path / "missing.json").string()}, 1,
         "missing.json"},
        {{"--port", "0", "--db", (dir.path / "x.sqlite").string(), "--config", ORVANE_SERVER_FIXTURES "/broken_configuration.json"},
         1, "no table for platform"},
    };
    for (const auto& c : cases) {
        ServerProcess server(c.args);
        EXPECT_EQ(server.wait(), c.status) << c.says;
        EXPECT_NE(server.errors().find(c.says), std::string::npos) << c.says;
    }
    ServerProcess help({"--help"});
    EXPECT_EQ(help.wait(), 0);
}

TEST(ServerProcess, ServesOnTheBasePathItIsGiven)
{
    TempDir dir;
    auto args = serverArgs(dir);
    // The given path takes the place of /api and is not added to it, so the usual address must
    // then be unknown.
    args.insert(args.end(), {"--base", "/v2"});
    ServerProcess server(args);
    const auto port = server.waitForPort();
    ASSERT_NE(port, 0) << server.errors();
    EXPECT_EQ(HttpClient::post(port, "/v2/leaderboard", "{}").status, 200);
    EXPECT_EQ(HttpClient::post(port, "/api/leaderboard", "{}").status, 404);
}
