/*
 * Tracks the player's climb up a ladder of 12 rungs, first 7 jobs and then 5 characters, and keeps
 * it in a key-value store. One number, the unlock level, yields the counts of open jobs and
 * characters and the next reward. check_unlock() advances it and leaves a note of a newly opened
 * job, which last_unlock_job() later consumes. The same store holds the sound, intro and team
 * flags, and each change is flushed at once.
 */
#include "orvane/app/services/Unlocks.h"

#include <algorithm>
#include <array>

#include "orvane/app/services/IncomingValues.h"
#include "orvane/game/rules/Job.h"

namespace orvane {

namespace {
constexpr int kTopLevel = Unlocks::GAMES_TO_UNLOCK + Unlocks::CHARACTERS_TO_UNLOCK;

const std::array<const char*, Unlocks::CHARACTERS_TO_UNLOCK> kCharacterNames{
    "a Ninja character", "a Dinosaur character", "a Robot character", "a Clown character",
    "an Alien character"};

std::unique_ptr<Unlocks>& slot() {
    static std::unique_ptr<Unlocks> u;
    return u;
}

// A stored whole number in lo..hi (a real cut toward zero); anything else reads as absent.
std::optional<int> storedNumber(const std::optional<nlohmann::json>& v, int lo, int hi, const char* what) {
    if (!v) return std::nullopt;
    return IncomingValues::wholeNumber(*v, lo, hi, what);
}

std::optional<bool> storedFlag(const std::optional<nlohmann::json>& v, const char* what) {
    if (!v) return std::nullopt;
    return IncomingValues::flag(*v, what);
}
} // namespace

Unlocks& Unlocks::sharedInstance() {
    auto& u = slot();
    if (!u) u = std::make_unique<Unlocks>(nubo::KeyValueStore::named(STORE_NAME));
    return *u;
}

void Unlocks::resetSharedInstance() { slot().reset(); }

Unlocks::Unlocks(std::shared_ptr<nubo::KeyValueStore> store, bool unlockEverything)
    : store_(std::move(store)), unlock_everything_(unlockEverything) {
    unlock_level_ = storedNumber(store_->get("unlock_level"), 0, IncomingValues::MAX_UNLOCK_LEVEL, "stored unlock level")
                        .value_or(0);
}

int Unlocks::unlocked_jobs() const {
    if (unlock_everything_) return Job::COUNT;
    // Level 3 gives 8 + 3 = 11 jobs, capped at Job::COUNT.
    return std::min(GAMES_UNLOCKED_AT_THE_START + unlock_level_, Job::COUNT);
}

int Unlocks::unlocked_special_customers() const {
    if (unlock_everything_) return CHARACTERS_TO_UNLOCK;
    // Stays 0 until the job rungs are climbed; level 9 gives 9 - 7 = 2 characters.
    return std::clamp(unlock_level_ - GAMES_TO_UNLOCK, 0, CHARACTERS_TO_UNLOCK);
}

std::optional<UnlockRecord> Unlocks::next_unlock() const {
    int rung = unlock_level_;
    // At the top there is nothing left to win. unlock_everything_ plays no part here, so the
    // ladder still runs on the stored level.
    if (rung < 0 || rung >= kTopLevel) return std::nullopt;
    UnlockRecord r;
    if (rung < GAMES_TO_UNLOCK) {
        r.type = "job";
        r.job = Job::jobByID(GAMES_UNLOCKED_AT_THE_START + rung);
        r.score = r.job->scoreToUnlock();
    } else {
        r.type = "character";
        r.id = rung - GAMES_TO_UNLOCK;
        r.name = kCharacterNames[static_cast<std::size_t>(r.id)];
        // Character scores rise by 1000 a rung: rung 7 needs 3000 and rung 11 needs 7000.
        r.score = (rung - 4) * 1000;
    }
    return r;
}

std::optional<UnlockRecord> Unlocks::check_unlock(int score) {
    auto next = next_unlock();
    // One call climbs at most one rung, even when the score would cover several.
    if (!next || score < next->score) return std::nullopt;
    ++unlock_level_;
    store_->set("unlock_level", unlock_level_);
    if (next->type == "job") store_->set("show_job", next->job->id);
    store_->flush();
    return next;
}

const Job* Unlocks::last_unlock_job() {
    auto stored = store_->get("show_job");
    if (!stored) return nullptr;
    // An unusable value becomes 0, which returns null below; the note is removed either way, so a
    // job is announced once.
    int id = storedNumber(stored, 0, Job::COUNT - 1, "stored unlocked role").value_or(0);
    store_->remove("show_job");
    store_->flush();
    return id > 0 ? Job::jobByID(id) : nullptr;
}

bool Unlocks::sounds_enabled() const {
    // Stored inverted, so a missing or unusable entry means sounds are on.
    return !storedFlag(store_->get("sounds_disabled"), "stored sound setting").value_or(false);
}

void Unlocks::set_sounds_enabled(bool enabled) {
    store_->set("sounds_disabled", !enabled);
    store_->flush();
}

std::optional<nlohmann::json> Unlocks::hasSeenIntro() const {
    auto v = storedFlag(store_->get("has_seen_intro"), "stored intro flag");
    // An empty result means nothing usable was stored, which callers can tell from a stored false.
    return v ? std::optional<nlohmann::json>(*v) : std::nullopt;
}

void Unlocks::setHasSeenIntro(bool flag) {
    store_->set("has_seen_intro", flag);
    store_->flush();
}

std::optional<nlohmann::json> Unlocks::hasMetTeam() const {
    auto v = storedFlag(store_->get("has_met_team"), "stored roles flag");
    return v ? std::optional<nlohmann::json>(*v) : std::nullopt;
}

void Unlocks::setHasMetTeam(bool flag) {
    store_->set("has_met_team", flag);
    store_->flush();
}

} // namespace orvane
