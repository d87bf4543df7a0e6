#pragma once

// One frame of a mini game at difficulty 8, at 1136 x 640: the logic frame with its input, then
// the vector layer drawn by one long-lived renderer (so its caches work as in the game). A game
// that has reported is started afresh. `input` plays the frame-th frame of the current game.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "FrameTimes.h"
#include "orvane/minigames/MiniGameHarness.h"

namespace benchsupport {

using orvane::testing::MiniGameHarness;

template <class Game>
void miniGameFrame(benchmark::State& state, int job_id, void (*input)(MiniGameHarness&, Game&, int),
                   bool count_games = true) {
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
    if (count_games) {
        // How many of the games the scripted player won, to show the frames were real play.
        state.counters["games"] = static_cast<double>(h.results().size());
        state.counters["won"] = static_cast<double>(std::count(h.results().begin(), h.results().end(), true));
    }
    reportFrameTimes(state, std::move(times));
}

} // namespace benchsupport
