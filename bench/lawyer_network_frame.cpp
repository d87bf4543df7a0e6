// One frame of the legal and the network engineering mini games at difficulty 8, at 1136 x 640:
// the logic frame with its input, then the vector layer drawn by one long-lived renderer (so its
// caches work as in the game). A game that has reported is started afresh.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>

#include "orvane/minigames/LawyerGame.h"
#include "orvane/minigames/NetworkGame.h"
#include "support/MiniGameFrame.h"

namespace {

using benchsupport::MiniGameHarness;
using benchsupport::miniGameFrame;

// Swipes towards each throw shortly after it comes, so the lawyer turns and blocks.
void lawyerInput(MiniGameHarness& h, orvane::LawyerGame& game, int) {
    static int step = 0;
    const auto& thrown = game.attackingSprites();
    if (thrown.empty() || game.gameover()) return;
    const auto& next = thrown.back();
    const double a = orvane::LawyerGame::POSE_ANGLES()[static_cast<std::size_t>(next->position)] * M_PI / 180;
    const auto from = MiniGameHarness::toDevice(*game.sprite(), 0, 0);
    if (game.characterState() != next->position) {
        const double r = 20.0 * ++step;
        if (step == 1) h.down(from.x, from.y);
        h.move(from.x + r * std::sin(a), from.y - r * std::cos(a));
    } else if (step > 0) {
        h.up(from.x, from.y);
        step = 0;
    }
}

void LawyerFrame(benchmark::State& state) { miniGameFrame<orvane::LawyerGame>(state, 6, lawyerInput); }
BENCHMARK(LawyerFrame)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// Turns the satellite onto the house, then the dish onto the satellite, each with one drag
// around its pivot.
void networkInput(MiniGameHarness& h, orvane::NetworkGame& game, int frame) {
    static nubo::Point from, to;
    const int object = frame < 12 ? 2 : 1;
    const int at = frame < 12 ? frame - 2 : frame - 12;
    if (at < 0 || at > 7) return;
    if (at == 0) {
        auto o = game.sceneClip()->childByName(object == 1 ? "dish" : "satellite");
        const double side = object == 1 ? 0 : 180;
        const double shown = object == 1 ? game.firstSatelliteRotation() : game.secondSatelliteRotation();
        const double aim = object == 1 ? game.correctAngle1() : game.correctAngle2();
        from = MiniGameHarness::toDevice(*game.sprite(), o->x() + 60 * std::cos((shown + side) * M_PI / 180),
                                         o->y() + 60 * std::sin((shown + side) * M_PI / 180));
        to = MiniGameHarness::toDevice(*game.sprite(), o->x() + 60 * std::cos((aim + side) * M_PI / 180),
                                       o->y() + 60 * std::sin((aim + side) * M_PI / 180));
        h.down(from.x, from.y);
    } else if (at < 7) {
        h.move(from.x + (to.x - from.x) * at / 6, from.y + (to.y - from.y) * at / 6);
    } else {
        h.up(to.x, to.y);
    }
}

void NetworkFrame(benchmark::State& state) { miniGameFrame<orvane::NetworkGame>(state, 7, networkInput); }
BENCHMARK(NetworkFrame)->Unit(benchmark::kMillisecond)->MinTime(3.0);

} // namespace

BENCHMARK_MAIN();
