#include "LeaderboardService.h"

#include "ScoreSignature.h"

#include <openssl/rand.h>

#include <chrono>
#include <stdexcept>
#include <vector>

namespace orvane::server {

namespace {

std::int64_t nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

} // namespace

LeaderboardService::LeaderboardService(Storage& storage, int divisor)
    : storage_(storage), divisor_(divisor), limiter_(SUBMITS_PER_MINUTE, std::chrono::minutes(1)),
      commits_([this](const std::vector<ScoreWrite>& batch) { applyCommitted(batch); }, [this] { dropPending(); })
{
    std::vector<std::uint64_t> keys;
    storage_.forEachScore([&](std::int64_t score, std::uint64_t seq) { keys.push_back(RankIndex::key(score, seq)); });
    index_.rebuild(std::move(keys));
    sequence_ = storage_.lastSequence();
    refreshTop();
}

std::string LeaderboardService::newIdentity()
{
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1)
        throw std::runtime_error("no random bytes for an identity");
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    return out;
}

bool LeaderboardService::isIdentityShaped(const std::string& text)
{
    if (text.size() != 32)
        return false;
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

std::string LeaderboardService::createIdentity(const std::string& platform)
{
    std::string identity = newIdentity();
    storage_.addIdentity(identity, platform, nowMs());
    return identity;
}

std::string LeaderboardService::validateIdentity(const std::string& identity, const std::string& platform)
{
    if (isIdentityShaped(identity) && storage_.findPlayer(identity))
        return identity;
    return createIdentity(platform);
}

std::string LeaderboardService::ordinal(std::size_t n)
{
    const std::size_t lastTwo = n % 100;
    const char* suffix = "th";
    if (lastTwo < 11 || lastTwo > 13) {
        switch (n % 10) {
        case 1: suffix = "st"; break;
        case 2: suffix = "nd"; break;
        case 3: suffix = "rd"; break;
        default: break;
        }
    }
    return std::to_string(n) + suffix;
}

std::string LeaderboardService::standingMessage(std::size_t rank, std::size_t total)
{
    return "You are " + ordinal(rank) + " of " + std::to_string(total) + (total == 1 ? " player" : " players");
}

void LeaderboardService::refreshTop()
{
    auto entries = nlohmann::json::array();
    for (const auto& entry : storage_.topScores(TOP_COUNT))
        entries.push_back({{"score", entry.score}, {"initials", entry.initials}});
    auto fresh = std::make_shared<const nlohmann::json>(std::move(entries));
    std::lock_guard lock(topMutex_);
    top_ = std::move(fresh);
}

std::shared_ptr<const nlohmann::json> LeaderboardService::top() const
{
    std::lock_guard lock(topMutex_);
    return top_;
}

std::size_t LeaderboardService::playerCount() const
{
    std::shared_lock lock(indexMutex_);
    return index_.size();
}

nlohmann::json LeaderboardService::leaderboardData(const std::optional<std::string>& identity)
{
    nlohmann::json data;
    data["top_scores"] = *top();
    if (!identity || !isIdentityShaped(*identity))
        return data;
    auto player = storage_.findPlayer(*identity);
    if (!player || !player->hasScore)
        return data;
    std::size_t rank = 0;
    std::size_t total = 0;
    {
        std::shared_lock lock(indexMutex_);
        rank = index_.countBefore(RankIndex::key(player->bestScore, player->reachedSequence)) + 1;
        total = index_.size();
    }
    data["user_score"] = {{"best_score", player->bestScore}, {"message", standingMessage(rank, total)}};
    return data;
}

LeaderboardService::SubmitOutcome LeaderboardService::submit(const std::string& identity, const std::string& initials,
                                                             std::int64_t score, const std::string& signature,
                                                             nlohmann::json& data)
{
    if (!isIdentityShaped(identity))
        return SubmitOutcome::UnknownIdentity;
    // Checked before the signature so that guessing signatures is throttled too.
    if (!limiter_.allow(identity))
        return SubmitOutcome::RateLimited;
    if (!ScoreSignature::matches(ScoreSignature::compute(identity, score, divisor_), signature))
        return SubmitOutcome::BadSignature;
    std::uint64_t ticket = 0;
    {
        std::lock_guard lock(submitMutex_);
        std::optional<PlayerRecord> player;
        std::uint64_t waitingFor = 0;
        if (auto it = pending_.find(identity); it != pending_.end()) {
            player = it->second.record;
            waitingFor = it->second.ticket;
        } else {
            player = storage_.findPlayer(identity);
        }
        if (!player)
            return SubmitOutcome::UnknownIdentity;
        const bool better = !player->hasScore || score > player->bestScore;
        if (better || player->initials != initials) {
            ScoreWrite write{identity, initials, player->bestScore, player->reachedSequence, std::nullopt};
            if (player->hasScore)
                write.replaces = std::make_pair(player->bestScore, player->reachedSequence);
            if (better) {
                write.bestScore = score;
                write.reachedSequence = ++sequence_;
            }
            const PlayerRecord next{initials, true, write.bestScore, write.reachedSequence};
            ticket = commits_.enqueue(std::move(write));
            pending_[identity] = {next, ticket};
        } else {
            ticket = waitingFor; // answer only once what it is answered from is flushed
        }
    }
    if (ticket != 0)
        commits_.wait(ticket);
    data = leaderboardData(identity);
    return SubmitOutcome::Accepted;
}

void LeaderboardService::applyCommitted(const std::vector<ScoreWrite>& batch)
{
    storage_.saveScores(batch);
    std::lock_guard lock(submitMutex_);
    bool topChanged = false;
    {
        std::unique_lock indexLock(indexMutex_);
        for (const auto& w : batch) {
            const auto key = RankIndex::key(w.bestScore, w.reachedSequence);
            if (!w.replaces || RankIndex::key(w.replaces->first, w.replaces->second) != key) {
                if (w.replaces)
                    index_.erase(RankIndex::key(w.replaces->first, w.replaces->second));
                index_.insert(key);
            }
            topChanged = topChanged || index_.countBefore(key) < TOP_COUNT;
        }
    }
    for (const auto& w : batch) {
        auto it = pending_.find(w.identity);
        if (it != pending_.end() && it->second.record.reachedSequence == w.reachedSequence &&
            it->second.record.initials == w.initials)
            pending_.erase(it);
    }
    if (topChanged)
        refreshTop();
}

void LeaderboardService::dropPending()
{
    std::lock_guard lock(submitMutex_);
    pending_.clear();
    commits_.abandonQueued();
}

} // namespace orvane::server
