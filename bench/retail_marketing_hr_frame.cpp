// One frame of the retail, marketing and HR mini games at difficulty 8, at 1136 x 640: the
// logic frame with its input, then the vector layer drawn by one long-lived renderer (so its
// caches work as in the game). A game that has reported is started afresh.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "orvane/minigames/HRGame.h"
#include "orvane/minigames/MarketingGame.h"
#include "orvane/minigames/RetailGame.h"
#include "support/MiniGameFrame.h"

namespace {

using benchsupport::MiniGameHarness;
using benchsupport::miniGameFrame;

// Swipes up towards the newest customer whenever a phone is ready: down, move, up.
void retailInput(MiniGameHarness& h, orvane::RetailGame& game, int frame) {
    static int phase = 0;
    if (game.gameover()) return;
    const auto from = MiniGameHarness::toDevice(*game.sprite(), 0, 100);
    if (phase == 0 && game.nextPhone() && frame % 4 == 0) {
        h.down(from.x, from.y);
        phase = 1;
    } else if (phase == 1) {
        double x = 0;
        for (const auto& o : game.objects())
            if (o->type == orvane::RetailGame::RUNNER) x = o->sprite->x();
        const auto to = MiniGameHarness::toDevice(*game.sprite(), x * 0.2, 20);
        h.move(to.x, to.y);
        phase = 2;
    } else if (phase == 2) {
        h.up(from.x, from.y);
        phase = 0;
    }
}

// Taps each item to brand in turn, one tap every other frame.
void marketingInput(MiniGameHarness& h, orvane::MarketingGame& game, int frame) {
    if (game.gameover() || game.itemsLeft() == 0) return;
    if (frame % 2 == 0) {
        std::shared_ptr<nubo::Clip> item;
        if (!game.itemsSelected().empty()) item = game.itemsSelected().back();
        else if (!game.itemsBackground().empty()) item = game.itemsBackground().front();
        if (!item) return;
        const auto b = item->getBounds(game.sceneClip().get());
        // The sky and the ground share a band; their far edges are theirs alone.
        const double y = item->name() == "sky" ? b.y + 10 : item->name() == "ground" ? b.y + b.height - 10 : b.y + b.height / 2;
        const auto p = MiniGameHarness::toDevice(*game.sceneClip(), b.x + 12, y);
        h.down(p.x, p.y);
    } else {
        h.up(0, 0);
    }
}

// Taps the blocks while they turn, then pulls the handle.
void hrInput(MiniGameHarness& h, orvane::HRGame& game, int frame) {
    if (game.hasLaunched()) return;
    const auto top = game.sceneClip()->childByName("block_top");
    const auto handle = game.sceneClip()->childByName("btn_hire");
    if (!top || !handle) return;
    const auto p = frame < 40 ? MiniGameHarness::centre(*top) : MiniGameHarness::centre(*handle);
    if (frame % 4 == 0) h.down(p.x, p.y);
    if (frame % 4 == 1) h.up(p.x, p.y);
}

void RetailFrame(benchmark::State& state) { miniGameFrame<orvane::RetailGame>(state, 0, retailInput, false); }
void MarketingFrame(benchmark::State& state) { miniGameFrame<orvane::MarketingGame>(state, 1, marketingInput, false); }
void HRFrame(benchmark::State& state) { miniGameFrame<orvane::HRGame>(state, 2, hrInput, false); }
BENCHMARK(RetailFrame)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(MarketingFrame)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(HRFrame)->Unit(benchmark::kMillisecond)->MinTime(3.0);

} // namespace

BENCHMARK_MAIN();
