// One frame of the corporate affairs and the managed services mini games at difficulty 8, at
// 1136 x 640: the logic frame with its input, then the vector layer drawn by one long-lived
// renderer (so its caches work as in the game). A game that has reported is started afresh.
#include <benchmark/benchmark.h>

#include "orvane/minigames/CorporateAffairsGame.h"
#include "orvane/minigames/ManagedServicesGame.h"
#include "support/MiniGameFrame.h"

namespace {

using benchsupport::MiniGameHarness;
using benchsupport::miniGameFrame;

// Taps one singer every six frames, in a mixed order.
void corporateInput(MiniGameHarness& h, orvane::CorporateAffairsGame& game, int frame) {
    static const int order[] = {3, 1, 5, 2, 4};
    if (game.gameover() || frame < 2 || frame > 31) return;
    const auto& singer = game.characters()[static_cast<std::size_t>(order[(frame - 2) / 6] - 1)];
    if (!singer.clip) return;
    const auto p = MiniGameHarness::toDevice(*singer.clip, 0, -60);
    if ((frame - 2) % 6 == 0) h.down(p.x, p.y);
    if ((frame - 2) % 6 == 1) h.up(p.x, p.y);
}

void CorporateAffairsFrame(benchmark::State& state) {
    miniGameFrame<orvane::CorporateAffairsGame>(state, 13, corporateInput);
}
BENCHMARK(CorporateAffairsFrame)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// Drags each piece onto its place over eight frames, one after another.
void managedInput(MiniGameHarness& h, orvane::ManagedServicesGame& game, int frame) {
    static nubo::Point from, to;
    const int piece = (frame - 2) / 10;
    const int at = (frame - 2) % 10;
    if (game.gameover() || frame < 2 || piece > 2 || at > 7) return;
    const auto& item = game.items()[static_cast<std::size_t>(piece)];
    if (at == 0) {
        nubo::Point place;
        for (const auto& p : game.positions())
            if (p.frame == item.kind) place = p.adjusted;
        from = MiniGameHarness::toDevice(*game.sprite(), item.clip->x(), item.clip->y());
        to = MiniGameHarness::toDevice(*game.sprite(), place.x, place.y);
        h.down(from.x, from.y);
    } else if (at < 7) {
        h.move(from.x + (to.x - from.x) * at / 6, from.y + (to.y - from.y) * at / 6);
    } else {
        h.up(to.x, to.y);
    }
}

void ManagedServicesFrame(benchmark::State& state) {
    miniGameFrame<orvane::ManagedServicesGame>(state, 14, managedInput);
}
BENCHMARK(ManagedServicesFrame)->Unit(benchmark::kMillisecond)->MinTime(3.0);

} // namespace

BENCHMARK_MAIN();
