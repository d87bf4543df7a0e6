/*
 * Issues identities and run tickets, checks submitted scores and tells players their rank. A
 * submit is checked under submitMutex_, queued as a ScoreWrite and waited for; applyCommitted()
 * stores a batch and then brings the in-memory rank index and the cached top list up to date. With
 * a shared database the ranks follow its change log through applyBoardChanges() instead, which the
 * watcher thread also calls at intervals. pending_ and ticketsPending_ cover writes that are
 * queued but not yet stored. Where both are needed, submitMutex_ is taken before indexMutex_.
 */
#include "LeaderboardService.h"

#include "RunTicket.h"
#include "ScoreBound.h"
#include "ScoreSignature.h"
#include "ServerLog.h"

#include <openssl/rand.h>

#include <chrono>
#include <stdexcept>
#include <vector>

namespace orvane::server {

namespace {

std::int64_t wallClockMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

} // namespace

// The index is built from storage before anything is served. The two callbacks given to commits_
// use this object: one takes a batch to be stored, the other forgets everything that is queued.
LeaderboardService::LeaderboardService(Storage& storage, int divisor, const ServerSettings& settings)
    : storage_(storage), divisor_(divisor), clock_(wallClockMs),
      submitsByIdentity_(settings.submitsPerIdentity, std::chrono::minutes(1), settings.limiterCapacity),
      submitsByAddress_(settings.submitsPerAddress, std::chrono::minutes(1), settings.limiterCapacity),
      ticketsByIdentity_(settings.ticketsPerIdentity, std::chrono::minutes(1), settings.limiterCapacity),
      ticketsByAddress_(settings.ticketsPerAddress, std::chrono::minutes(1), settings.limiterCapacity),
      identitiesByAddress_(settings.newIdentitiesPerAddress, std::chrono::minutes(1), settings.limiterCapacity),
      commits_([this](const std::vector<ScoreWrite>& batch) { applyCommitted(batch); }, [this] { dropPending(); })
{
    requireTicket_ = settings.requireTicket;
    rebuildIndex();
    // An unshared database is numbered by this process, which carries on from the last stored
    // number. A shared one hands out its own numbers, so sequence_ stays unused there.
    if (!storage_.shared())
        sequence_ = storage_.lastSequence();
    ticketKey_ = storage_.ticketKey();
    storage_.markApplied(appliedChange_);
}

// Reads all ranks into a local list first and swaps them in under both locks, so readers are held
// up only for the rebuild itself and not for the database read.
void LeaderboardService::rebuildIndex()
{
    std::vector<std::uint64_t> keys;
    // Changes of writers still committing may carry ids below the last one the snapshot saw:
    // the recent ids are read again, except those the snapshot already includes.
    const std::uint64_t since = storage_.shared() ? storage_.lastChange() : 0;
    // Clamped at 0, as the ids are unsigned. Were REREAD_CHANGES 100, a last change of 250 would
    // have the included ids listed from 150 on, and one of 40 from 0.
    const std::uint64_t from = since > REREAD_CHANGES ? since - REREAD_CHANGES : 0;
    std::vector<std::uint64_t> included;
    const auto last = storage_.snapshot(
        [&](std::int64_t score, std::uint64_t seq) { keys.push_back(RankIndex::key(score, seq)); }, from,
        storage_.shared() ? &included : nullptr);
    {
        std::lock_guard lock(submitMutex_);
        std::unique_lock indexLock(indexMutex_);
        index_.rebuild(std::move(keys));
        changesAhead_.clear();
        if (storage_.shared()) {
            // The cursor is set back behind the snapshot on purpose. Ids above it that the
            // snapshot already includes go into changesAhead_, so they are skipped when read
            // again, while a late one that is missing there still gets applied.
            appliedChange_ = last > REREAD_CHANGES ? last - REREAD_CHANGES : 0;
            for (auto id : included)
                if (id > appliedChange_) changesAhead_.insert(id);
        } else {
            appliedChange_ = last;
        }
        // The old gap belonged to the set that was just replaced.
        gapSince_.reset();
    }
    // Called after the locks are released, since it reads the database.
    refreshTop();
    if (storage_.shared())
        applyBoardChanges();
}

LeaderboardService::~LeaderboardService()
{
    {
        // Set under the mutex, so the watcher cannot miss it between testing the flag and going to
        // sleep.
        std::lock_guard lock(watchMutex_);
        watchStop_ = true;
    }
    watchWake_.notify_all();
    // There is no thread to join when startWatching() was never called.
    if (watcher_.joinable())
        watcher_.join();
}

// Changes limits on the existing limiters. The limiters' capacity and the score divisor keep the
// values given at construction.
void LeaderboardService::applySettings(const ServerSettings& settings)
{
    requireTicket_ = settings.requireTicket;
    submitsByIdentity_.setLimit(settings.submitsPerIdentity);
    submitsByAddress_.setLimit(settings.submitsPerAddress);
    ticketsByIdentity_.setLimit(settings.ticketsPerIdentity);
    ticketsByAddress_.setLimit(settings.ticketsPerAddress);
    identitiesByAddress_.setLimit(settings.newIdentitiesPerAddress);
}

void LeaderboardService::setClock(std::function<std::int64_t()> nowMs) { clock_ = std::move(nowMs); }

std::int64_t LeaderboardService::now() const { return clock_(); }

std::string LeaderboardService::newIdentity()
{
    unsigned char bytes[16];
    // Identities have to be unguessable, since holding one is what lets a player submit under it;
    // without random bytes none is made.
    if (RAND_bytes(bytes, sizeof bytes) != 1)
        throw std::runtime_error("no random bytes for an identity");
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
        // High half first, so the byte 0xA7 becomes "a7". Sixteen bytes give the 32 lower-case
        // digits that isIdentityShaped() expects.
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    return out;
}

// A cheap test made before any lookup, so malformed text never reaches storage or a limiter as a
// key. Upper-case digits are refused, as newIdentity() never produces them.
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

void LeaderboardService::commitIdentity(const std::string& identity, const std::string& platform)
{
    // Through the batched path: a burst of new players shares one flush.
    ScoreWrite write;
    write.identity = identity;
    // Marks a write that carries no score: applyCommitted() stores it but leaves ranks and pending
    // scores alone.
    write.newIdentity = true;
    write.platform = platform;
    write.createdMs = now();
    commits_.wait(commits_.enqueue(std::move(write)));
}

std::string LeaderboardService::createIdentity(const std::string& platform)
{
    std::string identity = newIdentity();
    commitIdentity(identity, platform);
    return identity;
}

std::optional<std::string> LeaderboardService::createIdentity(const std::string& platform, const std::string& address)
{
    // An empty address means the caller has none to give, and the limit is then skipped.
    if (!address.empty() && !identitiesByAddress_.allow(address))
        return std::nullopt;
    return createIdentity(platform);
}

// Returns the identity itself when it is known, otherwise a new one in its place. The result is
// empty only when the address has used up its allowance of new identities.
std::optional<std::string> LeaderboardService::validateIdentity(const std::string& identity,
                                                                const std::string& platform,
                                                                const std::string& address)
{
    if (isIdentityShaped(identity) && storage_.findPlayer(identity))
        return identity;
    return createIdentity(platform, address);
}

LeaderboardService::TicketOutcome LeaderboardService::issueTicket(const std::string& identity,
                                                                  const std::string& address, std::string& ticket)
{
    if (!isIdentityShaped(identity))
        return TicketOutcome::UnknownIdentity;
    // Counted before the lookup, so guessing identities from one address costs that address its
    // allowance and not the database a query each time.
    if (!address.empty() && !ticketsByAddress_.allow(address))
        return TicketOutcome::RateLimited;
    // Looked up before the identity's own limit so unknown identities leave nothing behind.
    const auto player = storage_.findPlayer(identity);
    if (!player)
        return TicketOutcome::UnknownIdentity;
    if (player->banned)
        return TicketOutcome::Banned;
    if (!ticketsByIdentity_.allow(identity))
        return TicketOutcome::RateLimited;
    ticket = RunTicket::issue(ticketKey_, identity, now());
    return TicketOutcome::Issued;
}

std::string LeaderboardService::ordinal(std::size_t n)
{
    const std::size_t lastTwo = n % 100;
    const char* suffix = "th";
    // 11, 12 and 13 take "th" although they end in 1, 2 and 3, and so do 111 to 113. For 111 the
    // last two digits are 11, giving "111th"; for 121 they are 21, giving "121st".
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
    // The list is built outside the lock and published by swapping a pointer. Readers that fetched
    // the old list keep it intact until they are done.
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

std::size_t LeaderboardService::limiterEntries() const
{
    return submitsByIdentity_.size() + submitsByAddress_.size() + ticketsByIdentity_.size() + ticketsByAddress_.size() +
           identitiesByAddress_.size();
}

void LeaderboardService::probe() { storage_.probe(); }

// Fills in the top list in any case, and the player's own standing only for a known identity that
// has a score.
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
        // A rank is one more than the number of keys ahead: with three before it the player is
        // 4th. Rank and total are read under one lock, so they describe the same state of the
        // index.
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
    // A submit without ticket or address: the limit per address is skipped, and a better score is
    // refused if tickets are required.
    return submit(Submit{identity, initials, score, signature, std::nullopt, {}}, data);
}

// Called with the submit lock held, for a submit that raises the identity's best.
LeaderboardService::SubmitOutcome LeaderboardService::checkTicket(const Submit& request, ScoreWrite& write)
{
    if (!request.ticket)
        return requireTicket_ ? SubmitOutcome::TicketRequired : SubmitOutcome::Accepted;
    std::int64_t issued = 0;
    const std::int64_t at = now();
    // The ticket is verified against the identity that submits it, and issued receives the time it
    // was handed out.
    switch (RunTicket::verify(ticketKey_, request.identity, *request.ticket, at, issued)) {
    case RunTicket::Check::Malformed: return SubmitOutcome::BadTicket;
    case RunTicket::Check::Expired: return SubmitOutcome::TicketExpired;
    case RunTicket::Check::Valid: break;
    }
    // Storage knows a used ticket only once its write is flushed. The pending set covers the time
    // before that, when a second submit could otherwise spend the same ticket.
    if (ticketsPending_.count(*request.ticket) || storage_.ticketUsed(*request.ticket))
        return SubmitOutcome::TicketUsed;
    // The bound depends on the time since the ticket was issued. A refusal here returns before the
    // ticket is noted in the write, so the ticket is not used up.
    if (request.score > ScoreBound::maxScore(at - issued))
        return SubmitOutcome::Implausible;
    write.usedTicket = *request.ticket;
    write.ticketExpiresMs = issued + RunTicket::LIFETIME_MS;
    return SubmitOutcome::Accepted;
}

LeaderboardService::SubmitOutcome LeaderboardService::submit(const Submit& request, nlohmann::json& data)
{
    const std::string& identity = request.identity;
    if (!isIdentityShaped(identity))
        return SubmitOutcome::UnknownIdentity;
    if (!request.address.empty() && !submitsByAddress_.allow(request.address))
        return SubmitOutcome::RateLimited;
    // The number of a queued commit, not a run ticket; 0 means there is nothing to wait for.
    std::uint64_t ticket = 0;
    {
        // Held from the lookup to the enqueue, so a second submit of the same identity sees the
        // first one's result instead of building on the same old record.
        std::lock_guard lock(submitMutex_);
        std::optional<PlayerRecord> player;
        std::uint64_t waitingFor = 0;
        // A queued record is newer than the stored one and takes its place, so a score can be
        // compared with a best that is not flushed yet.
        if (auto it = pending_.find(identity); it != pending_.end()) {
            player = it->second.record;
            waitingFor = it->second.ticket;
        } else {
            player = storage_.findPlayer(identity);
        }
        // Unknown identities are refused before the limiter so they cost it no memory; the
        // limiter still comes before the signature so that guessing signatures is throttled.
        if (!player)
            return SubmitOutcome::UnknownIdentity;
        if (!submitsByIdentity_.allow(identity))
            return SubmitOutcome::RateLimited;
        if (!ScoreSignature::matches(ScoreSignature::compute(identity, request.score, divisor_), request.signature))
            return SubmitOutcome::BadSignature;
        if (player->banned)
            return SubmitOutcome::Banned;
        // An equal score is not better, so the earlier moment it was reached stands. With a best
        // of 500, a submit of 450 under new initials writes only the initials and keeps 500 and
        // its sequence.
        const bool better = !player->hasScore || request.score > player->bestScore;
        if (better || player->initials != request.initials) {
            ScoreWrite write{identity, request.initials, player->bestScore, player->reachedSequence, std::nullopt};
            if (better) {
                if (const auto outcome = checkTicket(request, write); outcome != SubmitOutcome::Accepted)
                    return outcome;
            }
            if (player->hasScore)
                write.replaces = std::make_pair(player->bestScore, player->reachedSequence);
            if (better) {
                write.bestScore = request.score;
                // A shared database numbers bests itself, across all its servers.
                write.reachedSequence = storage_.shared() ? 0 : ++sequence_;
            }
            const PlayerRecord next{request.initials, true, write.bestScore, write.reachedSequence, false};
            // Has to come before the enqueue, which moves the write away.
            if (!write.usedTicket.empty())
                ticketsPending_.insert(write.usedTicket);
            ticket = commits_.enqueue(std::move(write));
            pending_[identity] = {next, ticket};
        } else {
            ticket = waitingFor; // answer only once what it is answered from is flushed
        }
    }
    // Waits without submitMutex_: applyCommitted() needs that lock to finish the batch, so waiting
    // under it would never end.
    if (ticket != 0)
        commits_.wait(ticket);
    data = leaderboardData(identity);
    return SubmitOutcome::Accepted;
}

void LeaderboardService::applyCommitted(const std::vector<ScoreWrite>& batch)
{
    // Storage comes first. If it throws, the index, the top list and the pending records are left
    // as they were.
    storage_.saveScores(batch);
    if (storage_.shared()) {
        {
            std::lock_guard lock(submitMutex_);
            for (const auto& w : batch) {
                if (!w.usedTicket.empty())
                    ticketsPending_.erase(w.usedTicket);
                auto it = pending_.find(w.identity);
                // The database assigns the sequence here and the pending record holds 0 instead,
                // so best score and initials identify the write. A newer queued submit differs in
                // one of them and stays pending.
                if (!w.newIdentity && it != pending_.end() && it->second.record.bestScore == w.bestScore &&
                    it->second.record.initials == w.initials)
                    pending_.erase(it);
            }
        }
        // The ranks follow the change log, this server's writes as everyone else's; reading it
        // now lets the answers of this batch show their own scores. The batch is stored either
        // way: a failed read here is left to the watcher.
        try {
            applyBoardChanges();
        } catch (const StorageError& e) {
            ServerLog::warn(std::string("board changes not read yet: ") + e.what());
        }
        return;
    }
    std::lock_guard lock(submitMutex_);
    bool topChanged = false;
    {
        std::unique_lock indexLock(indexMutex_);
        for (const auto& w : batch) {
            if (w.newIdentity)
                continue;
            const auto key = RankIndex::key(w.bestScore, w.reachedSequence);
            // A change of initials keeps its key, so the index is left alone, yet the test below
            // still refreshes the top list to show the new initials.
            if (!w.replaces || RankIndex::key(w.replaces->first, w.replaces->second) != key) {
                if (w.replaces)
                    index_.erase(RankIndex::key(w.replaces->first, w.replaces->second));
                index_.insert(key);
            }
            // Looking at the new position is enough: a best only rises here, so a score that was
            // in the top list is still in it.
            topChanged = topChanged || index_.countBefore(key) < TOP_COUNT;
        }
    }
    for (const auto& w : batch) {
        if (!w.usedTicket.empty())
            ticketsPending_.erase(w.usedTicket);
        if (w.newIdentity)
            continue;
        auto it = pending_.find(w.identity);
        // Initials are compared as well, because a write that changes only them keeps its
        // sequence. If 500 and then 700 are queued, committing 500 leaves the entry for 700 in
        // place.
        if (it != pending_.end() && it->second.record.reachedSequence == w.reachedSequence &&
            it->second.record.initials == w.initials)
            pending_.erase(it);
    }
    if (topChanged)
        refreshTop();
}

void LeaderboardService::dropPending()
{
    // One lock covers all three steps, so no submit can be queued between them. Later submits
    // start from the stored records again, and tickets that were only pending can be presented
    // anew. sequence_ is not wound back, so dropped numbers are not reused.
    std::lock_guard lock(submitMutex_);
    pending_.clear();
    ticketsPending_.clear();
    commits_.abandonQueued();
}

std::size_t LeaderboardService::applyBoardChanges()
{
    std::uint64_t from = 0;
    {
        std::lock_guard lock(submitMutex_);
        from = appliedChange_;
    }
    // Read without holding a lock, so that submits and rank lookups do not wait for the database.
    const auto changes = storage_.changesSince(from);
    if (changes.empty())
        return 0;
    bool topChanged = false;
    bool operatorChange = false;
    std::size_t applied = 0;
    {
        std::lock_guard lock(submitMutex_);
        std::unique_lock indexLock(indexMutex_);
        for (const auto& c : changes) {
            // Checked again under the lock, because the watcher and a commit can read the same
            // changes at once; whichever comes second skips them.
            if (c.id <= appliedChange_ || changesAhead_.count(c.id))
                continue;
            ++applied;
            // Applying is idempotent, so changes read again after a rebuild do no harm.
            const auto key = RankIndex::key(c.score, c.sequence);
            if (c.kind == "remove") {
                topChanged = topChanged || index_.countBefore(key) < TOP_COUNT;
                index_.erase(key);
                // A removed player's queued record must not serve as the base for the next submit.
                pending_.erase(c.identity);
                operatorChange = true;
            } else if (c.kind == "initials") {
                topChanged = topChanged || index_.countBefore(key) < TOP_COUNT;
            } else if (c.kind == "score") {
                // A first score has no old key. The new one is inserted only if absent, so
                // repeating a change does not count a player twice.
                if (c.hadOld)
                    index_.erase(RankIndex::key(c.oldScore, c.oldSequence));
                if (!index_.contains(key))
                    index_.insert(key);
                topChanged = topChanged || index_.countBefore(key) < TOP_COUNT;
            }
            changesAhead_.insert(c.id);
        }
        // Writers on several servers commit in any order, so a change may show up after a later
        // one: the cursor stops at a gap until it fills. A gap that stays is a change rolled back,
        // or one this server can no longer trust to see: the ranks are then built again.
        while (!changesAhead_.empty() && *changesAhead_.begin() <= appliedChange_ + 1) {
            appliedChange_ = std::max(appliedChange_, *changesAhead_.begin());
            changesAhead_.erase(changesAhead_.begin());
        }
        const auto now = std::chrono::steady_clock::now();
        if (changesAhead_.empty()) {
            gapSince_.reset();
        } else if (!gapSince_) {
            // The clock starts when a gap is first seen and runs until no id is left ahead of the
            // cursor.
            gapSince_ = now;
        } else if (now - *gapSince_ > std::chrono::seconds(2)) {
            gapSince_.reset();
            // Only noted here, as rebuildIndex() takes the locks held at this point; the watcher
            // does the work.
            rebuildNeeded_ = true;
        }
    }
    if (topChanged)
        refreshTop();
    if (operatorChange) {
        storage_.markApplied(appliedChange_);
        ServerLog::info("applied " + std::to_string(applied) + " board changes");
    }
    return applied;
}

void LeaderboardService::startWatching(std::chrono::milliseconds interval)
{
    watcher_ = std::thread([this, interval] {
        auto lastPrune = std::chrono::steady_clock::now();
        std::unique_lock lock(watchMutex_);
        // Returns true only when asked to stop, so each timeout runs the body once and the
        // destructor can interrupt the wait at once.
        while (!watchWake_.wait_for(lock, interval, [this] { return watchStop_; })) {
            // Released while working, so the destructor can set the stop flag without waiting for
            // the database.
            lock.unlock();
            try {
                // After a lost connection some changes may have been pruned: start over.
                if (rebuildNeeded_) {
                    rebuildIndex();
                    // Cleared only after the rebuild has succeeded; if it throws, the next round
                    // tries again.
                    rebuildNeeded_ = false;
                    ServerLog::info("ranks rebuilt from the database");
                }
                applyBoardChanges();
                if (std::chrono::steady_clock::now() - lastPrune > std::chrono::hours(1)) {
                    lastPrune = std::chrono::steady_clock::now();
                    // Used tickets are remembered only until they expire. After that the expiry
                    // check refuses them without a record.
                    storage_.forgetTicketsBefore(now());
                }
            } catch (const StorageUnavailable& e) {
                // The flag is still clear at the first failure of an outage, so the warning
                // appears once and not at every interval.
                if (!rebuildNeeded_ && storage_.shared())
                    ServerLog::warn(std::string("database unavailable: ") + e.what());
                rebuildNeeded_ = storage_.shared();
            } catch (const std::exception& e) {
                // An exception leaving the thread would end the process, so it is logged and the
                // work is tried again after the next interval.
                ServerLog::warn(std::string("board changes not applied yet: ") + e.what());
            }
            lock.lock();
        }
    });
}

} // namespace orvane::server
