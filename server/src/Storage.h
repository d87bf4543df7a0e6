#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace orvane::server {

struct PlayerRecord {
    std::string initials;
    bool hasScore = false;
    std::int64_t bestScore = 0;
    std::uint64_t reachedSequence = 0; // order in which bests were reached; breaks ties
    bool banned = false;
};

// One write of the batched path: a best score (with the ticket it used), or a new identity.
struct ScoreWrite {
    std::string identity;
    std::string initials;
    std::int64_t bestScore = 0;
    std::uint64_t reachedSequence = 0;
    // The best this write replaces (score, sequence), for keeping ranks; storage ignores it.
    std::optional<std::pair<std::int64_t, std::uint64_t>> replaces;
    // A run ticket spent by this write, remembered until it would have expired anyway.
    std::string usedTicket;
    std::int64_t ticketExpiresMs = 0;
    // Set for a new identity: the row is inserted and no score is written.
    bool newIdentity = false;
    std::string platform;
    std::int64_t createdMs = 0;
};

struct ScoreEntry {
    std::int64_t score = 0;
    std::string initials;
};

// A stored entry as operators see it.
struct EntryRow {
    std::string identity;
    std::string platform;
    std::int64_t createdMs = 0;
    std::string initials;
    bool hasScore = false;
    std::int64_t bestScore = 0;
    std::uint64_t reachedSequence = 0;
    bool banned = false;
};

// An operator's change the running server must apply to what it keeps in memory.
struct BoardChange {
    std::uint64_t id = 0;
    // "remove": the entry (score, sequence) left the board; "score": it is the identity's new
    // best, replacing (oldScore, oldSequence) when hadOld.
    std::string kind;
    std::string identity;
    std::int64_t score = 0;
    std::uint64_t sequence = 0;
    bool hadOld = false;
    std::int64_t oldScore = 0;
    std::uint64_t oldSequence = 0;
};

// One event of a game's analytics batch, checked by AnalyticsService.
struct AnalyticsEvent {
    std::string type; // session_start, session_end, event, timed_start, timed_end
    std::string name;
    std::string session;
    std::int64_t timeMs = 0;
    std::string role;        // the parameter `role`, or the role of the parameter `game`
    int difficulty = -1;     // -1: none sent
    std::int64_t durationMs = -1;
};

struct AnalyticsBatch {
    std::string id;
    std::string player;
    std::vector<AnalyticsEvent> events;
};

// One counter of the analytics tables: `metric` for `subject` (a role, a network, an unlock)
// at `difficulty` (-1 when the metric has none) on `day` (YYYY-MM-DD, UTC).
struct AnalyticsCount {
    std::string day;
    std::string metric;
    std::string subject;
    int difficulty = -1;
    std::int64_t n = 0;
};

// Where a player's session stands between batches: what a later event needs to be counted.
struct AnalyticsSession {
    int fails = 0;               // in the run under way
    std::string lastEndRole;     // the role that took the third life of the last finished run
};

class StorageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The database cannot be reached for now (restarting, failing over, network): worth a retry.
class StorageUnavailable : public StorageError {
public:
    using StorageError::StorageError;
};

// What the server keeps. Every write is durable when the call returns. Implementations are
// safe to call from several threads; the caller serialises the read-modify-write of a submit.
class Storage {
public:
    virtual ~Storage() = default;

    virtual void addIdentity(const std::string& identity, const std::string& platform, std::int64_t createdMs) = 0;
    virtual std::optional<PlayerRecord> findPlayer(const std::string& identity) = 0;
    virtual void saveScore(const std::string& identity, const std::string& initials, std::int64_t bestScore,
                           std::uint64_t reachedSequence) = 0;
    // All in one transaction: one flush for the lot, all or none.
    virtual void saveScores(const std::vector<ScoreWrite>& writes) = 0;
    // Best first; ties go to the score reached first.
    virtual std::vector<ScoreEntry> topScores(int count) = 0;
    virtual void forEachScore(const std::function<void(std::int64_t score, std::uint64_t sequence)>& visit) = 0;
    virtual std::uint64_t lastSequence() = 0;

    // Run tickets: whether one was already spent; forgetting those past their expiry.
    virtual bool ticketUsed(const std::string& ticket) = 0;
    virtual void forgetTicketsBefore(std::int64_t nowMs) = 0;
    // The key that signs run tickets, made on first use and kept with the data.
    virtual std::string ticketKey() = 0;

    // Operator commands. Each change to the board is logged for running servers to apply.
    virtual std::vector<EntryRow> listEntries(std::size_t offset, std::size_t limit) = 0;
    virtual std::vector<EntryRow> searchEntries(const std::string& text, std::size_t limit) = 0;
    // False when there is no such identity (or, for an entry, no score).
    virtual bool removeEntry(const std::string& identity) = 0;
    virtual bool removeIdentity(const std::string& identity) = 0;
    virtual bool setBanned(const std::string& identity, bool banned) = 0;
    virtual std::uint64_t lastChange() = 0;
    virtual std::vector<BoardChange> changesSince(std::uint64_t id) = 0;
    // Told which change a running server has applied, for commands waiting on it.
    virtual void markApplied(std::uint64_t id) = 0;
    virtual std::uint64_t appliedChange() = 0;
    // A cheap read that fails when the database cannot be reached.
    virtual void probe() = 0;

    // Analytics, kept as daily counters. Stores the batch once: false when its id was stored
    // before (nothing changes then). `count` turns the batch into counters given the sessions'
    // states, which it updates.
    using AnalyticsCounter = std::function<void(const AnalyticsBatch& batch,
                                                std::vector<std::pair<std::string, AnalyticsSession>>& sessions,
                                                std::vector<AnalyticsCount>& counts,
                                                std::vector<std::string>& playerDays)>;
    virtual bool addAnalytics(const AnalyticsBatch& batch, std::int64_t nowMs, const AnalyticsCounter& count)
    {
        (void)batch, (void)nowMs, (void)count;
        throw StorageError("analytics are kept only in SQLite storage");
    }
    // Every counter from `fromDay` on (YYYY-MM-DD; empty: all), summed per key.
    virtual std::vector<AnalyticsCount> analyticsCounts(const std::string& fromDay)
    {
        (void)fromDay;
        throw StorageError("analytics are kept only in SQLite storage");
    }
    // Distinct players per day, and over all the days from `fromDay` on.
    virtual std::vector<std::pair<std::string, std::int64_t>> playersPerDay(const std::string& fromDay,
                                                                            std::int64_t& total)
    {
        (void)fromDay, (void)total;
        throw StorageError("analytics are kept only in SQLite storage");
    }
    // Drops counters and players of the days before `day`, batch ids received before
    // `batchesBeforeMs` and sessions idle since `sessionsBeforeMs`.
    virtual void forgetAnalyticsBefore(const std::string& day, std::int64_t batchesBeforeMs,
                                       std::int64_t sessionsBeforeMs)
    {
        (void)day, (void)batchesBeforeMs, (void)sessionsBeforeMs;
    }

    // True when several servers share the data: every best score is then logged as a change,
    // and each server keeps its ranks from that log (its own writes included), not from what
    // it wrote itself. Sequences then come from the database.
    virtual bool shared() const { return false; }
    // Every stored best, and the last change they already include, read consistently; the ids
    // of the changes above `since` that the snapshot already includes go to `included` (a change
    // applied on top of a snapshot that has it would count its player twice).
    virtual std::uint64_t snapshot(const std::function<void(std::int64_t score, std::uint64_t sequence)>& visit,
                                   std::uint64_t since = 0, std::vector<std::uint64_t>* included = nullptr)
    {
        (void)since;
        (void)included;
        const auto last = lastChange();
        forEachScore(visit);
        return last;
    }
};

} // namespace orvane::server
