// One frame of the procurement and the digital mini games at difficulty 8, at 1136 x 640: the
// logic frame with its input, then the vector layer drawn by one long-lived renderer (so its
// caches work as in the game). A game that has reported is started afresh. DigitalRub times
// the rubbing alone: 60 frames of a finger moving over the screen, every frame painting the
// mask, in fresh games that never finish.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "orvane/minigames/DigitalGame.h"
#include "orvane/minigames/ProcurementGame.h"
#include "support/FrameTimes.h"
#include "support/MiniGameFrame.h"

namespace {

using benchsupport::MiniGameHarness;
using benchsupport::miniGameFrame;

// Taps the listed things one after another, one every 12 frames.
void procurementInput(MiniGameHarness& h, orvane::ProcurementGame& game, int frame) {
    const int line = frame / 12;
    if (line >= 3 || frame % 12 > 1) return;
    const auto& thing = game.items()[static_cast<std::size_t>(line)].thing;
    const auto p = MiniGameHarness::centre(*thing);
    if (frame % 12 == 0)
        h.down(p.x, p.y);
    else
        h.up(p.x, p.y);
}

void ProcurementFrame(benchmark::State& state) { miniGameFrame<orvane::ProcurementGame>(state, 11, procurementInput); }
BENCHMARK(ProcurementFrame)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// A finger going back and forth along rows of grid cells, `frames` moves in all.
nubo::Point rubPoint(int frame, int frames, const std::vector<int>& rows) {
    const double cw = MiniGameHarness::WIDTH / 12.0, ch = MiniGameHarness::HEIGHT / 8.0;
    const double t = double(frame) / frames * rows.size();
    const int leg = std::min(static_cast<int>(rows.size()) - 1, static_cast<int>(t));
    const double u = t - leg;
    const double along = (leg % 2 == 0 ? u : 1 - u) * 11 * cw;
    return {0.5 * cw + along, (rows[static_cast<std::size_t>(leg)] + 0.5) * ch};
}

// Rubs the whole screen in a little under 60 frames, so the game is won by the rub.
void digitalInput(MiniGameHarness& h, orvane::DigitalGame& game, int frame) {
    static const std::vector<int> rows{1, 4, 7};
    if (game.gameover() || frame > 58) return;
    const auto p = rubPoint(frame, 57, rows);
    if (frame == 0)
        h.down(p.x, p.y);
    else if (frame == 58)
        h.up(p.x, p.y);
    else
        h.move(p.x, p.y);
}

void DigitalFrame(benchmark::State& state) { miniGameFrame<orvane::DigitalGame>(state, 12, digitalInput); }
BENCHMARK(DigitalFrame)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void DigitalRub(benchmark::State& state) {
    MiniGameHarness h(7);
    nubo::CairoRenderer renderer(MiniGameHarness::WIDTH, MiniGameHarness::HEIGHT);
    renderer.setBackground(0xFF7FD3F7);
    static const std::vector<int> rows{1, 4, 1, 4};
    std::shared_ptr<orvane::DigitalGame> game;
    std::vector<double> times, logic;
    int frame = 60;
    for (auto _ : state) {
        if (frame == 60) {
            state.PauseTiming();
            if (game) {
                h.up(0, 0);
                h.frame();
                h.scene->game = nullptr;
                game->sprite()->removeFromParent();
                h.scene->remove(game);
            }
            game = h.start<orvane::DigitalGame>(8, 12);
            frame = 0;
            state.ResumeTiming();
        }
        const auto p = rubPoint(frame, 60, rows);
        const auto t0 = std::chrono::steady_clock::now();
        if (frame == 0)
            h.down(p.x, p.y);
        else
            h.move(p.x, p.y);
        h.frame();
        const auto tm = std::chrono::steady_clock::now();
        renderer.render(*h.stage);
        const auto t1 = std::chrono::steady_clock::now();
        logic.push_back(std::chrono::duration<double, std::milli>(tm - t0).count());
        times.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        ++frame;
    }
    std::sort(logic.begin(), logic.end());
    if (!logic.empty()) state.counters["logic_ms"] = logic[logic.size() / 2];
    state.counters["cleared"] = game ? 96 - game->gridToClearCount() : 0;
    benchsupport::reportFrameTimes(state, std::move(times));
}
BENCHMARK(DigitalRub)->Unit(benchmark::kMillisecond)->MinTime(3.0);

} // namespace

BENCHMARK_MAIN();
