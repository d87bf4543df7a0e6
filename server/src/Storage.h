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
};

struct ScoreWrite {
    std::string identity;
    std::string initials;
    std::int64_t bestScore = 0;
    std::uint64_t reachedSequence = 0;
    // The best this write replaces (score, sequence), for keeping ranks; storage ignores it.
    std::optional<std::pair<std::int64_t, std::uint64_t>> replaces;
};

struct ScoreEntry {
    std::int64_t score = 0;
    std::string initials;
};

class StorageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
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
};

} // namespace orvane::server
