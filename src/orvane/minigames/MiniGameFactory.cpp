/*
 * Turns a kind string into a new mini game by looking in two tables: a changeable one of
 * registered makers, asked first, and a fixed one of built-in games. An entry in the first hides
 * the built-in one of the same kind until it is removed. Both tables are built on first use and
 * last as long as the program, so a registration holds for later calls until it is undone.
 */
#include "orvane/minigames/MiniGameFactory.h"

#include "orvane/game/rules/Job.h"
#include "orvane/minigames/MarketingGame.h"
#include "orvane/minigames/CorporateAffairsGame.h"
#include "orvane/minigames/CustomerServiceGame.h"
#include "orvane/minigames/DigitalGame.h"
#include "orvane/minigames/FieldServicesGame.h"
#include "orvane/minigames/LawyerGame.h"
#include "orvane/minigames/ManagedServicesGame.h"
#include "orvane/minigames/NetworkGame.h"
#include "orvane/minigames/ExecSupportGame.h"
#include "orvane/minigames/FinanceGame.h"
#include "orvane/minigames/HRGame.h"
#include "orvane/minigames/ITGame.h"
#include "orvane/minigames/RetailGame.h"
#include "orvane/minigames/ProcurementGame.h"
#include "orvane/minigames/SalesGame.h"

// Each role's own mini game adds its header here and one line to builtInMakers().

namespace orvane {

namespace {

template <class T>
MiniGameFactory::Maker maker() {
    return [] { return std::static_pointer_cast<MiniGame>(std::make_shared<T>()); };
}

// Listed explicitly (not self-registered) so the games are linked in from the static library.
const std::map<std::string, MiniGameFactory::Maker>& builtInMakers() {
    // Keys are matched exactly, case included, and follow the kind strings rather than the class
    // names: CorporateGame makes a CorporateAffairsGame. A second entry with an existing key would
    // be ignored.
    static const std::map<std::string, MiniGameFactory::Maker> makers{
        {"RetailGame", maker<RetailGame>()},
        {"HRGame", maker<HRGame>()},
        {"LawyerGame", maker<LawyerGame>()},
        {"NetworkGame", maker<NetworkGame>()},
        {"CustomerServiceGame", maker<CustomerServiceGame>()},
        {"FieldServicesGame", maker<FieldServicesGame>()},
        {"SalesGame", maker<SalesGame>()},
        {"MarketingGame", maker<MarketingGame>()},
        {"ProcurementGame", maker<ProcurementGame>()},
        {"DigitalGame", maker<DigitalGame>()},
        {"ITGame", maker<ITGame>()},
        {"FinanceGame", maker<FinanceGame>()},
        {"ExecSupportGame", maker<ExecSupportGame>()},
        {"CorporateGame", maker<CorporateAffairsGame>()},
        {"ManagedServicesGame", maker<ManagedServicesGame>()},
    };
    return makers;
}

} // namespace

std::map<std::string, MiniGameFactory::Maker>& MiniGameFactory::overrides() {
    static std::map<std::string, Maker> table;
    return table;
}

std::shared_ptr<MiniGame> MiniGameFactory::create(const Job& job) { return create(job.minigame); }

std::shared_ptr<MiniGame> MiniGameFactory::create(const std::string& kind) {
    // A registered maker may make nothing, as a role without a game would.
    if (auto it = overrides().find(kind); it != overrides().end() && it->second) return it->second();
    if (auto it = builtInMakers().find(kind); it != builtInMakers().end()) {
        if (auto game = it->second()) return game;
    }
    return nullptr;
}

bool MiniGameFactory::hasGame(const std::string& kind) {
    // Only looks the kind up and makes nothing, so a registered maker that returns null still
    // counts as a game.
    return overrides().count(kind) > 0 || builtInMakers().count(kind) > 0;
}

void MiniGameFactory::registerKind(const std::string& kind, Maker maker) {
    // An empty std::function tests false, so no empty maker gets into the table. Erasing a kind
    // that was not registered does nothing.
    if (maker) {
        overrides()[kind] = std::move(maker);
    } else {
        overrides().erase(kind);
    }
}

void MiniGameFactory::resetRegistrations() { overrides().clear(); }

} // namespace orvane
