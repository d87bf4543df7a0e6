// One frame of the field services, sales and customer service mini games at difficulty 8, at
// 1136 x 640: the logic frame with its input, then the vector layer drawn by one long-lived
// renderer (so its caches work as in the game). A game that has reported is started afresh.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>

#include "orvane/minigames/CustomerServiceGame.h"
#include "orvane/minigames/FieldServicesGame.h"
#include "orvane/minigames/SalesGame.h"
#include "support/MiniGameFrame.h"

namespace {

using benchsupport::MiniGameHarness;
using benchsupport::miniGameFrame;

// Draws the cable slowly over the dome, one step a frame, so the line grows every frame.
void fieldInput(MiniGameHarness& h, orvane::FieldServicesGame& game, int frame) {
    static const nubo::Point route[] = {{-158, -57}, {-150, -140}, {177, -140}, {177, -95}};
    const int steps = 40;
    if (frame == 0) {
        const auto p = MiniGameHarness::toDevice(*game.sprite(), route[0].x, route[0].y);
        h.down(p.x, p.y);
        return;
    }
    if (frame > steps) return;
    const double t = double(frame) / steps * 3;
    const int leg = std::min(2, static_cast<int>(t));
    const double u = t - leg;
    const nubo::Point at = route[leg] + (route[leg + 1] - route[leg]) * u;
    const auto p = MiniGameHarness::toDevice(*game.sprite(), at.x, at.y);
    h.move(p.x, p.y);
}

void FieldServicesFrame(benchmark::State& state) { miniGameFrame<orvane::FieldServicesGame>(state, 3, fieldInput); }
BENCHMARK(FieldServicesFrame)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// Scrubs back and forth every frame (the desktop stand-in for shaking).
void salesInput(MiniGameHarness& h, orvane::SalesGame& game, int frame) {
    const auto p = MiniGameHarness::toDevice(*game.sprite(), frame % 2 ? 40 : -40, 0);
    if (frame == 0) h.down(p.x, p.y);
    else h.move(p.x, p.y);
}

void SalesFrame(benchmark::State& state) { miniGameFrame<orvane::SalesGame>(state, 4, salesInput); }
BENCHMARK(SalesFrame)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// Taps whenever a jump now would land near the next log's middle, and at once for the far bank.
void customerInput(MiniGameHarness& h, orvane::CustomerServiceGame& game, int) {
    using Game = orvane::CustomerServiceGame;
    const auto p = MiniGameHarness::toDevice(*game.sprite(), 0, 100);
    h.up(p.x, p.y);
    if (game.isJumping() || game.gameover()) return;
    const auto& targets = game.targets();
    const auto index = std::find(targets.begin(), targets.end(), game.nextLog()) - targets.begin();
    bool tap = index == Game::LOGS;
    if (!tap) {
        const auto& next = game.plan()[static_cast<std::size_t>(index)];
        tap = std::fabs(game.manSceneX() - (game.nextLog()->x() + 10 * next.direction * next.speed)) < 20;
    }
    if (tap) h.down(p.x, p.y);
}

void CustomerServiceFrame(benchmark::State& state) { miniGameFrame<orvane::CustomerServiceGame>(state, 5, customerInput); }
BENCHMARK(CustomerServiceFrame)->Unit(benchmark::kMillisecond)->MinTime(3.0);

} // namespace

BENCHMARK_MAIN();
