#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace orvane {

// The one gate for values that come from outside the game: the backend's replies and the
// local stores. Each reader returns the value clamped to what the game can use, or nothing
// (with one log line naming `what`) when the value is unusable.
class IncomingValues {
public:
    static constexpr long long MAX_SCORE = 10'000'000;
    static constexpr int MAX_UNLOCK_LEVEL = 12;
    static constexpr std::size_t INITIALS_LENGTH = 3;
    static constexpr std::size_t IDENTITY_LENGTH = 32;
    // The standing line under the leaderboard holds about two lines of text.
    static constexpr std::size_t MAX_MESSAGE = 160;
    // Configuration texts: a role's description is the longest the roles browser shows.
    static constexpr std::size_t MAX_TEXT = 1200;
    static constexpr std::size_t MAX_CONFIGURATION_KEYS = 400;
    static constexpr std::size_t MAX_TOP_SCORES = 10;

    // A whole number of points in 0..MAX_SCORE; a real is cut toward zero.
    static std::optional<long long> score(const nlohmann::json& v, std::string_view what);
    // A whole number in lo..hi; a real is cut toward zero.
    static std::optional<int> wholeNumber(const nlohmann::json& v, int lo, int hi, std::string_view what);
    // Up to three letters or digits, upper case; other characters are dropped.
    static std::optional<std::string> initials(const nlohmann::json& v, std::string_view what);
    // Text cut to `max` bytes at a character boundary.
    static std::optional<std::string> text(const nlohmann::json& v, std::size_t max, std::string_view what);
    // The backend's identity format: 32 lower-case hexadecimal digits.
    static std::optional<std::string> identity(const nlohmann::json& v, std::string_view what);
    static std::optional<bool> flag(const nlohmann::json& v, std::string_view what);

    // A leaderboard reply reduced to what the views show: `top_scores` (score and initials,
    // at most ten, unusable entries left out) and `user_score` (`best_score`, `message`).
    // Nothing when the reply is not an object.
    static std::optional<nlohmann::json> leaderboardReply(const nlohmann::json& reply);

    static std::string cutToCharacters(const std::string& text, std::size_t max);
};

} // namespace orvane
