#pragma once

#include "Storage.h"

#include <memory>
#include <mutex>
#include <optional>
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

    bool ticketUsed(const std::string& ticket) override;
    void forgetTicketsBefore(std::int64_t nowMs) override;
    std::string ticketKey() override;

    std::vector<EntryRow> listEntries(std::size_t offset, std::size_t limit) override;
    std::vector<EntryRow> searchEntries(const std::string& text, std::size_t limit) override;
    bool removeEntry(const std::string& identity) override;
    bool removeIdentity(const std::string& identity) override;
    bool setBanned(const std::string& identity, bool banned) override;
    std::uint64_t lastChange() override;
    std::vector<BoardChange> changesSince(std::uint64_t id) override;
    void markApplied(std::uint64_t id) override;
    std::uint64_t appliedChange() override;
    void probe() override;

    bool addAnalytics(const AnalyticsBatch& batch, std::int64_t nowMs, const AnalyticsCounter& count) override;
    std::vector<AnalyticsCount> analyticsCounts(const std::string& fromDay) override;
    std::vector<std::pair<std::string, std::int64_t>> playersPerDay(const std::string& fromDay,
                                                                    std::int64_t& total) override;
    void forgetAnalyticsBefore(const std::string& day, std::int64_t batchesBeforeMs,
                               std::int64_t sessionsBeforeMs) override;

    // Full integrity check of a database file without changing it; the report names problems.
    static bool check(const std::string& path, std::string& report);
    // Online copy of the whole database into a new file, consistent while writers go on.
    void backupTo(const std::string& file);
    // Replaces the database's content with a checked backup (no server may be using it).
    static void restore(const std::string& backup, const std::string& path);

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
    std::optional<std::string> stateValue(const std::string& key);
    void setStateValue(const std::string& key, const std::string& value);
    // Takes an entry off the board and logs it, inside the writer's open transaction.
    bool clearScoreLocked(const std::string& identity);
    void releaseReader(std::unique_ptr<Connection> connection);

    std::string path_;
    std::mutex writeMutex_;
    std::unique_ptr<Connection> writer_;
    std::mutex poolMutex_;
    std::vector<std::unique_ptr<Connection>> readers_;
};

} // namespace orvane::server
