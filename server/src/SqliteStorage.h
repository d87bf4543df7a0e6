#pragma once

#include "Storage.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct sqlite3;

namespace orvane::server {

// Storage in one SQLite file (WAL, synchronous=FULL). One connection writes; readers take a
// connection from a small pool so fetches do not wait behind commits.
class SqliteStorage : public Storage {
public:
    explicit SqliteStorage(const std::string& path);
    ~SqliteStorage() override;
    SqliteStorage(const SqliteStorage&) = delete;
    SqliteStorage& operator=(const SqliteStorage&) = delete;

    void addIdentity(const std::string& identity, const std::string& platform, std::int64_t createdMs) override;
    std::optional<PlayerRecord> findPlayer(const std::string& identity) override;
    void saveScore(const std::string& identity, const std::string& initials, std::int64_t bestScore,
                   std::uint64_t reachedSequence) override;
    void saveScores(const std::vector<ScoreWrite>& writes) override;
    std::vector<ScoreEntry> topScores(int count) override;
    void forEachScore(const std::function<void(std::int64_t, std::uint64_t)>& visit) override;
    std::uint64_t lastSequence() override;

    // Many rows in one transaction, for seeding load runs.
    struct SeedRow {
        std::string identity;
        std::string initials;
        std::int64_t score;
        std::uint64_t sequence;
    };
    void seed(const std::vector<SeedRow>& rows);

    class Connection;

private:
    std::unique_ptr<Connection> acquireReader();
    void releaseReader(std::unique_ptr<Connection> connection);

    std::string path_;
    std::mutex writeMutex_;
    std::unique_ptr<Connection> writer_;
    std::mutex poolMutex_;
    std::vector<std::unique_ptr<Connection>> readers_;
};

} // namespace orvane::server
