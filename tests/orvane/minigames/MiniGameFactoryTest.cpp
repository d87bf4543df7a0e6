/*
 * Checks that the factory makes a proper game for every job and refuses kinds it does not know.
 * Registrations are static state, so both tests reset them before they ask for a game.
 */
#include "orvane/minigames/MiniGameFactory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orvane/game/rules/Job.h"
#include "orvane/minigames/MiniGame.h"

namespace orvane {
namespace {

// The roles whose kind has no game of its own in the factory.
std::vector<std::string> rolesWithoutTheirOwnGame() {
    MiniGameFactory::resetRegistrations();
    std::vector<std::string> roles;
    for (const Job* job : Job::allJobs()) {
        auto game = MiniGameFactory::create(*job);
        // Getting a game is not enough: create might answer with one that is not the job's own, so
        // hasGame must know the kind too.
        if (!game || !MiniGameFactory::hasGame(job->minigame))
            roles.push_back(job->code + " (" + job->minigame + ")");
    }
    return roles;
}

TEST(MiniGameFactory, EveryRoleHasAGameOfItsOwn) {
    const auto missing = rolesWithoutTheirOwnGame();
    std::string list;
    for (const auto& role : missing) list += (list.empty() ? "" : ", ") + role;
    EXPECT_TRUE(missing.empty()) << "roles without a game of their own: " << list;
}

TEST(MiniGameFactory, AnUnknownKindGetsNoGame) {
    MiniGameFactory::resetRegistrations();
    // A known-looking name in the wrong case has to be refused like a made-up one.
    for (const std::string kind : {"", "NoSuchGame", "retailgame"}) {
        EXPECT_EQ(MiniGameFactory::create(kind), nullptr) << '"' << kind << '"';
        EXPECT_FALSE(MiniGameFactory::hasGame(kind)) << '"' << kind << '"';
    }
}

} // namespace
} // namespace orvane
