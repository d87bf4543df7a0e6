#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace orvane {

class Job;
class MiniGame;

// Makes a fresh mini game for a role from its mini game kind (Job::minigame, "RetailGame", ...).
// A kind with no game of its own gets none.
class MiniGameFactory {
public:
    using Maker = std::function<std::shared_ptr<MiniGame>()>;

    // A new, not yet begun mini game for the role; null for a kind with no game.
    static std::shared_ptr<MiniGame> create(const Job& job);
    static std::shared_ptr<MiniGame> create(const std::string& kind);
    // Whether the kind has a game of its own (registered, or one of the built-in games).
    static bool hasGame(const std::string& kind);

    // Replaces the maker of a kind (tests); an empty maker restores the built-in one.
    static void registerKind(const std::string& kind, Maker maker);
    static void resetRegistrations();

private:
    static std::map<std::string, Maker>& overrides();
};

} // namespace orvane
