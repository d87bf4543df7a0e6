#pragma once

#include "CommitQueue.h"
#include "RankIndex.h"
#include "RateLimiter.h"
#include "ServerSettings.h"
#include "Storage.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <set>
#include <unordered_set>

namespace orvane::server {

// Identities, run tickets, best scores and standings, over a Storage. Thread-safe.
class LeaderboardService {
public:
    static constexpr int TOP_COUNT = 10;

    enum class SubmitOutcome {
        Accepted,
        UnknownIdentity,
        BadSignature,
        RateLimited,
        Banned,
        TicketRequired,
        BadTicket,
        TicketExpired,
        TicketUsed,
        Implausible,
    };
    enum class TicketOutcome { Issued, UnknownIdentity, Banned, RateLimited };

    struct Submit {
        std::string identity;
        std::string initials;
        std::int64_t score = 0;
        std::string signature;
        std::optional<std::string> ticket;
        std::string address; // empty: not throttled by address
    };

    LeaderboardService(Storage& storage, int divisor, const ServerSettings& settings = {});
    ~LeaderboardService();
    LeaderboardService(const LeaderboardService&) = delete;
    LeaderboardService& operator=(const LeaderboardService&) = delete;

    // Takes the reloadable parts of the settings: the ticket rule and the rates.
    void applySettings(const ServerSettings& settings);
    // Wall-clock milliseconds; tests replace it.
    void setClock(std::function<std::int64_t()> nowMs);

    std::string createIdentity(const std::string& platform);
    // Throttled by client address: none when the address made too many identities lately.
    std::optional<std::string> createIdentity(const std::string& platform, const std::string& address);
    // The same identity when it is known, else a fresh one (throttled like creation).
    std::optional<std::string> validateIdentity(const std::string& identity, const std::string& platform,
                                                const std::string& address = {});

    TicketOutcome issueTicket(const std::string& identity, const std::string& address, std::string& ticket);

    // Leaderboard data: `top_scores`, and `user_score` when the identity holds a score.
    nlohmann::json leaderboardData(const std::optional<std::string>& identity);

    // Keeps the identity's best (a lower score keeps the old best; the initials are kept). Raising
    // the best needs a ticket when tickets are required, and a score the ticket's age allows.
    SubmitOutcome submit(const Submit& request, nlohmann::json& data);
    SubmitOutcome submit(const std::string& identity, const std::string& initials, std::int64_t score,
                         const std::string& signature, nlohmann::json& data);

    // Applies operator changes logged since the last call (entries taken off the board).
    std::size_t applyBoardChanges();
    // Applies board changes and forgets spent tickets on a thread of its own until destroyed.
    void startWatching(std::chrono::milliseconds interval);
    // Throws StorageError when the database cannot be read.
    void probe();

    std::size_t playerCount() const;
    std::size_t limiterEntries() const;

    static std::string ordinal(std::size_t n);
    static std::string standingMessage(std::size_t rank, std::size_t total);
    static std::string newIdentity();
    // Identities this server issues: 32 lower-case hex digits.
    static bool isIdentityShaped(const std::string& text);

private:
    void refreshTop();
    void rebuildIndex();
    void applyCommitted(const std::vector<ScoreWrite>& batch);
    void dropPending();
    void commitIdentity(const std::string& identity, const std::string& platform);
    std::shared_ptr<const nlohmann::json> top() const;
    std::int64_t now() const;
    SubmitOutcome checkTicket(const Submit& request, ScoreWrite& write);

    Storage& storage_;
    int divisor_;
    std::string ticketKey_;
    std::atomic<bool> requireTicket_{false};
    std::function<std::int64_t()> clock_;

    RateLimiter submitsByIdentity_;
    RateLimiter submitsByAddress_;
    RateLimiter ticketsByIdentity_;
    RateLimiter ticketsByAddress_;
    RateLimiter identitiesByAddress_;

    std::mutex submitMutex_; // serialises read-modify-write of bests and the sequence
    std::uint64_t sequence_ = 0;
    // Players whose latest write is queued but not yet flushed: later submits build on these.
    struct Pending {
        PlayerRecord record;
        std::uint64_t ticket = 0;
    };
    std::unordered_map<std::string, Pending> pending_;
    std::unordered_set<std::string> ticketsPending_; // spent by queued writes
    static constexpr std::uint64_t REREAD_CHANGES = 2000;
    std::uint64_t appliedChange_ = 0;            // every change up to this one is applied
    std::set<std::uint64_t> changesAhead_;       // applied ones past a gap
    std::optional<std::chrono::steady_clock::time_point> gapSince_;
    CommitQueue commits_;

    mutable std::shared_mutex indexMutex_;
    RankIndex index_;

    mutable std::mutex topMutex_;
    std::shared_ptr<const nlohmann::json> top_;

    std::mutex watchMutex_;
    std::condition_variable watchWake_;
    bool watchStop_ = false;
    std::atomic<bool> rebuildNeeded_{false};
    std::thread watcher_;
};

} // namespace orvane::server
