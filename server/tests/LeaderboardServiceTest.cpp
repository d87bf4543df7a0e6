/*
 * Exercises the leaderboard service over a real SQLite file in a temporary folder, with a storage
 * subclass that counts writes, slows them down and fails them on demand. The fixture builds
 * folder, storage and service in that order for a test and takes them down in reverse. A test
 * drives the service from one or many threads, then compares what it reports with what the storage
 * counted or holds.
 */
#include "LeaderboardService.h"
#include "ScoreSignature.h"
#include "SqliteStorage.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <random>
#include <thread>

using namespace orvane::server;

namespace {

// SQLite underneath, with writes that can be made to fail as a full or broken disk would.
class FlakyStorage : public SqliteStorage {
public:
    using SqliteStorage::SqliteStorage;
    // How many coming saveScores calls will throw. A failing call takes one off, so setting 1
    // fails one flush and lets the next succeed.
    std::atomic<int> failures{0};
    std::atomic<int> batches{0};
    // Counts identities written on their own through addIdentity instead of inside a saveScores
    // batch.
    std::atomic<int> singleInserts{0};
    std::atomic<int> flushDelayMs{0};
    void addIdentity(const std::string& identity, const std::string& platform, std::int64_t createdMs) override
    {
        ++singleInserts;
        SqliteStorage::addIdentity(identity, platform, createdMs);
    }
    void saveScores(const std::vector<ScoreWrite>& writes) override
    {
        // Counted before the delay and the possible throw, so a failed flush counts as well.
        ++batches;
        std::this_thread::sleep_for(std::chrono::milliseconds(flushDelayMs.load()));
        // Throws before the base class is reached, so nothing of a failed batch gets into the
        // file.
        if (failures > 0) {
            --failures;
            throw StorageError("disk I/O error");
        }
        SqliteStorage::saveScores(writes);
    }
};

struct ServiceFixture : ::testing::Test {
    std::filesystem::path dir;
    std::unique_ptr<FlakyStorage> storage;
    std::unique_ptr<LeaderboardService> service;

    void SetUp() override
    {
        std::random_device rd;
        dir = std::filesystem::temp_directory_path() / ("orvane-service-test-" + std::to_string(rd()));
        std::filesystem::create_directories(dir);
        storage = std::make_unique<FlakyStorage>((dir / "db.sqlite").string());
        // The same 3 goes to ScoreSignature::compute in submit below; change both together, or the
        // signatures no longer match.
        service = std::make_unique<LeaderboardService>(*storage, 3);
    }
    void TearDown() override
    {
        // The service holds a reference to the storage, so it must go first; the storage must go
        // before the folder that holds its open file.
        service.reset();
        storage.reset();
        std::filesystem::remove_all(dir);
    }
    LeaderboardService::SubmitOutcome submit(const std::string& id, std::int64_t score, const std::string& initials = "AB")
    {
        nlohmann::json data;
        return service->submit(id, initials, score, ScoreSignature::compute(id, score, 3), data);
    }
};

} // namespace

TEST_F(ServiceFixture, AFailedFlushIsReportedAndLeavesNoTrace)
{
    const auto id = service->createIdentity("web");
    ASSERT_EQ(submit(id, 100), LeaderboardService::SubmitOutcome::Accepted);
    // Fails one flush. The rejected submit carries both a higher score and new initials, so a
    // trace of either in memory would show in the checks below.
    storage->failures = 1;
    EXPECT_THROW(submit(id, 500, "ZZ"), StorageError);
    auto data = service->leaderboardData(id);
    EXPECT_EQ(data["user_score"]["best_score"], 100);
    EXPECT_EQ(data["top_scores"][0]["initials"], "AB");
    EXPECT_EQ(service->playerCount(), 1u);

    // The failed best is not assumed later: 300 is still an improvement over the stored 100.
    ASSERT_EQ(submit(id, 300), LeaderboardService::SubmitOutcome::Accepted);
    EXPECT_EQ(service->leaderboardData(id)["user_score"]["best_score"], 300);
}

TEST_F(ServiceFixture, ConcurrentSubmitsKeepOneBestPerPlayerAndConsistentRanks)
{
    constexpr int players = 6;
    std::vector<std::string> ids;
    for (int i = 0; i < players; ++i)
        ids.push_back(service->createIdentity("web"));
    // Every thread submits to every player, so writes for one player share batches.
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 3; ++round) {
                // The highest score for player p comes from t = 7 and round = 2: 1000p + 70 + 2 =
                // 1000p + 72. The players' ranges never overlap, so player 5 ranks first and
                // player 0 sixth, which is players - p.
                for (int p = 0; p < players; ++p)
                    submit(ids[static_cast<std::size_t>(p)], 1000 * p + 10 * t + round);
            }
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(service->playerCount(), static_cast<std::size_t>(players));
    for (int p = 0; p < players; ++p) {
        auto data = service->leaderboardData(ids[static_cast<std::size_t>(p)]);
        EXPECT_EQ(data["user_score"]["best_score"], 1000 * p + 72) << p;
        EXPECT_EQ(data["user_score"]["message"],
                  LeaderboardService::standingMessage(static_cast<std::size_t>(players - p), players))
            << p;
    }

    // What is in memory is what a restart rebuilds from the file.
    service = std::make_unique<LeaderboardService>(*storage, 3);
    EXPECT_EQ(service->playerCount(), static_cast<std::size_t>(players));
    EXPECT_EQ(service->leaderboardData(ids[0])["user_score"]["best_score"], 72);
}

TEST_F(ServiceFixture, NewIdentitiesShareFlushes)
{
    storage->flushDelayMs = 5; // a disk flush takes a while
    std::vector<std::thread> threads;
    std::mutex mutex;
    std::vector<std::string> ids;
    for (int t = 0; t < 32; ++t) {
        threads.emplace_back([&] {
            auto id = service->createIdentity("web");
            // The lock covers just the shared list. createIdentity runs outside it, so the 32
            // calls can overlap and have a chance to share a flush.
            std::lock_guard lock(mutex);
            ids.push_back(id);
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(storage->singleInserts, 0);
    // At most 15 flushes for 32 identities means that a flush carried more than two on average.
    EXPECT_LT(storage->batches, 16) << "one flush each";
    for (const auto& id : ids)
        EXPECT_TRUE(storage->findPlayer(id)) << id;
}
