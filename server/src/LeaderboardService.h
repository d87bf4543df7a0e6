#pragma once

#include "CommitQueue.h"
#include "RankIndex.h"
#include "RateLimiter.h"
#include "Storage.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <unordered_map>

namespace orvane::server {

// Identities, best scores and standings, over a Storage. Thread-safe.
class LeaderboardService {
public:
    static constexpr int TOP_COUNT = 10;
    static constexpr std::size_t SUBMITS_PER_MINUTE = 30;

    enum class SubmitOutcome { Accepted, UnknownIdentity, BadSignature, RateLimited };

    LeaderboardService(Storage& storage, int divisor);

    std::string createIdentity(const std::string& platform);
    // The same identity when it is known, else a fresh one.
    std::string validateIdentity(const std::string& identity, const std::string& platform);

    // Leaderboard data: `top_scores`, and `user_score` when the identity holds a score.
    nlohmann::json leaderboardData(const std::optional<std::string>& identity);

    // Keeps the identity's best (a lower score keeps the old best; the initials are kept).
    SubmitOutcome submit(const std::string& identity, const std::string& initials, std::int64_t score,
                         const std::string& signature, nlohmann::json& data);

    std::size_t playerCount() const;

    static std::string ordinal(std::size_t n);
    static std::string standingMessage(std::size_t rank, std::size_t total);
    static std::string newIdentity();
    // Identities this server issues: 32 lower-case hex digits.
    static bool isIdentityShaped(const std::string& text);

private:
    void refreshTop();
    void applyCommitted(const std::vector<ScoreWrite>& batch);
    void dropPending();
    std::shared_ptr<const nlohmann::json> top() const;

    Storage& storage_;
    int divisor_;
    RateLimiter limiter_;

    std::mutex submitMutex_; // serialises read-modify-write of bests and the sequence
    std::uint64_t sequence_ = 0;
    // Players whose latest write is queued but not yet flushed: later submits build on these.
    struct Pending {
        PlayerRecord record;
        std::uint64_t ticket = 0;
    };
    std::unordered_map<std::string, Pending> pending_;
    CommitQueue commits_;

    mutable std::shared_mutex indexMutex_;
    RankIndex index_;

    mutable std::mutex topMutex_;
    std::shared_ptr<const nlohmann::json> top_;
};

} // namespace orvane::server
