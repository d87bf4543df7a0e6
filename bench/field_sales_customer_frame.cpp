// One frame of the field services, sales and customer service mini games at difficulty 8, at
// 1136 x 640: the logic frame with its input, then the vector layer drawn by one long-lived
// renderer (so its caches work as in the game). A game that has reported is started afresh.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "orvane/minigames/CustomerServiceGame.h"
#include "orvane/minigames/FieldServicesGame.h"
#include "orvane/minigames/MiniGameHarness.h"
#include "orvane/minigames/SalesGame.h"

namespace {

using orvane::testing::MiniGameHarness;

template <class Game>
void GameFrame(benchmark::State& state, int job_id, void (*input)(MiniGameHarness&, Game&, int)) {
    MiniGameHarness h(7);
    nubo::CairoRenderer renderer(MiniGameHarness::WIDTH, MiniGameHarness::HEIGHT);
    renderer.setBackground(0xFF7FD3F7);
    nubo::CairoRenderer::installAsBitmapDrawer();
    auto game = h.start<Game>(8, job_id);
    std::size_t reported = 0;
    int frame = 0;
    std::vector<double> times;
    for (auto _ : state) {
        if (h.results().size() > reported) {
            reported = h.results().size();
            game = h.start<Game>(8, job_id);
            frame = 0;
        }
        const auto t0 = std::chrono::steady_clock::now();
        input(h, *game, frame++);
        h.frame();
        renderer.render(*h.stage);
        const auto t1 = std::chrono::steady_clock::now();
        times.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    std::sort(times.begin(), times.end());
    state.counters["games"] = static_cast<double>(h.results().size());
    state.counters["won"] = static_cast<double>(std::count(h.results().begin(), h.results().end(), true));
    if (!times.empty()) {
        state.counters["median_ms"] = times[times.size() / 2];
        state.counters["p99_ms"] = times[std::min(times.size() - 1, times.size() * 99 / 100)];
    }
}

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

void FieldServicesFrame(benchmark::State& state) { GameFrame<orvane::FieldServicesGame>(state, 3, fieldInput); }
BENCHMARK(FieldServicesFrame)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// Scrubs back and forth every frame (the desktop stand-in for shaking).
void salesInput(MiniGameHarness& h, orvane::SalesGame& game, int frame) {
    const auto p = MiniGameHarness::toDevice(*game.sprite(), frame % 2 ? 40 : -40, 0);
    if (frame == 0) h.down(p.x, p.y);
    else h.move(p.x, p.y);
}

void SalesFrame(benchmark::State& state) { GameFrame<orvane::SalesGame>(state, 4, salesInput); }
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

void CustomerServiceFrame(benchmark::State& state) { GameFrame<orvane::CustomerServiceGame>(state, 5, customerInput); }
BENCHMARK(CustomerServiceFrame)->Unit(benchmark::kMillisecond)->MinTime(3.0);

} // namespace

BENCHMARK_MAIN();
