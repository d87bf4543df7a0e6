#pragma once

#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "nubo/platform/io/KeyValueStore.h"

namespace orvane {

class Job;

// One rung of the unlock ladder: a job (type "job") or a special character (type "character").
struct UnlockRecord {
    std::string type;
    int score = 0;
    const Job* job = nullptr;
    int id = 0;
    std::string name;
};

// The player's progress between runs, over the store "orvane_game_unlocks".
class Unlocks {
public:
#ifdef ORVANE_UNLOCK_EVERYTHING
    static constexpr bool UNLOCK_EVERYTHING = true;
#else
    static constexpr bool UNLOCK_EVERYTHING = false;
#endif
    static constexpr int GAMES_UNLOCKED_AT_THE_START = 8;
    static constexpr int GAMES_TO_UNLOCK = 7;
    static constexpr int CHARACTERS_TO_UNLOCK = 5;
    static constexpr const char* STORE_NAME = "orvane_game_unlocks";

    static Unlocks& sharedInstance();
    // Tests: the next sharedInstance() reopens the store and rereads the level.
    static void resetSharedInstance();

    explicit Unlocks(std::shared_ptr<nubo::KeyValueStore> store, bool unlockEverything = UNLOCK_EVERYTHING);

    int unlock_level() const { return unlock_level_; }
    int unlocked_jobs() const;
    int unlocked_special_customers() const;
    std::optional<UnlockRecord> next_unlock() const;
    std::optional<UnlockRecord> check_unlock(int score);
    const Job* last_unlock_job();

    bool sounds_enabled() const;
    void set_sounds_enabled(bool enabled);
    std::optional<nlohmann::json> hasSeenIntro() const;
    void setHasSeenIntro(bool flag);
    std::optional<nlohmann::json> hasMetTeam() const;
    void setHasMetTeam(bool flag);

private:
    std::shared_ptr<nubo::KeyValueStore> store_;
    bool unlock_everything_;
    int unlock_level_ = 0;
};

} // namespace orvane
