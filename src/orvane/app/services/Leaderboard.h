#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "nubo/platform/io/KeyValueStore.h"

namespace orvane {

// The game's one client of the backend: the player's identity, initials and best score (store
// "orvane_game_scores"), the online leaderboard, and the remote configuration with its
// built-in per-platform defaults.
class Leaderboard {
public:
    // A run ticket is a short signed token; anything longer is cut rather than stored whole.
    static constexpr std::size_t MAX_TICKET_LENGTH = 256;
    using DataCallback = std::function<void(const std::optional<nlohmann::json>& data)>;
    using Configuration = std::map<std::string, std::string>;

    static constexpr const char* STORE_NAME = "orvane_game_scores";
    static constexpr double IDENTITY_INTERVAL_MS = 24.0 * 3600 * 1000;
    static constexpr double CONFIGURATION_INTERVAL_MS = 4.0 * 3600 * 1000;

    // The first call creates the instance, which validates the identity and fetches the
    // configuration once.
    static Leaderboard& sharedInstance();
    static void resetSharedInstance();

    // Wall-clock milliseconds (the stored check times are wall-clock); tests replace it.
    static inline std::function<double()> wallClock;
    static double now();

    // The built-in default tables, {"web": {...}, "ios": {...}, "android": {...}}, read from
    // default_configuration.json in the config directory; tests may set them directly (null
    // goes back to the file).
    static void setDefaultTables(nlohmann::json tables);
    static const nlohmann::json& defaultTables();

    // "ios", "android" or "web".
    static std::string platformName();
    // MD5 over identity + score + the chain of quotients; see docs/backend-api.md.
    static std::string signature(const std::string& identity, long long score, int divisor);

    explicit Leaderboard(std::shared_ptr<nubo::KeyValueStore> store);

    bool isNewBestScore(long long score) const { return score > best_score_; }
    std::optional<std::string> getIdentity() const { return identity_; }
    const std::string& getInitials() const { return initials_; }
    void setInitials(const std::string& initials);
    long long bestScore() const { return best_score_; }

    // At the start of each run: asks the backend for a ticket for this run, which the next
    // submit carries. Needs an identity; a failed request leaves the run without one.
    void beginRun();
    const std::optional<std::string>& runTicket() const { return run_ticket_; }

    void submitScore(long long score, DataCallback withData);
    void get_data(DataCallback withData);

    std::optional<std::string> getConfigurationValue(const std::string& key) const;
    void updateConfigurationIfRequired();
    void updateConfigurationValues();
    void loadConfiguration();

    // Identity check with a continuation that runs only when it passes.
    void validateIdentity(std::function<void()> then);

private:
    void adoptIdentity(const std::string& identity);
    static std::optional<nlohmann::json> replyData(const class Query& q);

    std::shared_ptr<nubo::KeyValueStore> store_;
    std::optional<std::string> identity_;
    std::string initials_ = "AAA";
    long long best_score_ = 0;
    std::optional<std::string> run_ticket_;
    Configuration configuration_;
};

} // namespace orvane
