#pragma once

#include "Storage.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace orvane::server {

// Storage on a PostgreSQL database that several servers share. Each server keeps its ranks from
// the change log every best score is written to; a best is raised by one conditional statement,
// so concurrent submits on different servers cannot lower it. Lost connections are opened again
// on the next use; until the database answers, calls throw StorageUnavailable.
class PgStorage : public Storage {
public:
    // `url` is a libpq connection address (postgresql://user@host:port/database?...).
    explicit PgStorage(const std::string& url, std::size_t connections = 8);
    ~PgStorage() override;
    PgStorage(const PgStorage&) = delete;
    PgStorage& operator=(const PgStorage&) = delete;

    static bool isAddress(const std::string& db);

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
    bool shared() const override { return true; }
    std::uint64_t snapshot(const std::function<void(std::int64_t, std::uint64_t)>& visit, std::uint64_t since,
                           std::vector<std::uint64_t>* included) override;

    class Connection;

private:
    class Lease;
    std::unique_ptr<Connection> acquire();
    void release(std::unique_ptr<Connection> connection);
    void migrate();

    std::string url_;
    std::size_t max_;
    std::mutex mutex_;
    std::condition_variable available_;
    std::vector<std::unique_ptr<Connection>> idle_;
    std::size_t open_ = 0;
    std::chrono::steady_clock::time_point lastFailure_{};
};

} // namespace orvane::server
