// One frame of the IT, finance and admin & exec support mini games at difficulty 8, at
// 1136 x 640: the logic frame with its input, then the vector layer drawn by one long-lived
// renderer (so its caches work as in the game). A game that has reported is started afresh.
#include <benchmark/benchmark.h>

#include <memory>

#include "orvane/minigames/FinanceBalance.h"
#include "nubo/platform/host/AccelerometerSource.h"
#include "nubo/platform/host/ManualAccelerometerSource.h"
#include "nubo/utils/MonitorAccelerometer.h"
#include "orvane/minigames/ExecSupportGame.h"
#include "orvane/minigames/FinanceGame.h"
#include "orvane/minigames/ITGame.h"
#include "support/MiniGameFrame.h"

namespace {

using benchsupport::MiniGameHarness;
using benchsupport::miniGameFrame;

// A tap every other frame: the listing scrolls on all the time.
void itInput(MiniGameHarness& h, orvane::ITGame& game, int frame) {
    const auto p = MiniGameHarness::toDevice(*game.sprite(), 0, 0);
    if (frame % 2 == 0) {
        h.down(p.x, p.y);
    } else {
        h.up(p.x, p.y);
    }
}

void ITFrame(benchmark::State& state) { miniGameFrame<orvane::ITGame>(state, 8, itInput); }
BENCHMARK(ITFrame)->Unit(benchmark::kMillisecond)->MinTime(3.0);

std::shared_ptr<nubo::ManualAccelerometerSource> sensor;

// A steady hand on the device's tilt, the whole stack up to the end.
void financeInput(MiniGameHarness&, orvane::FinanceGame& game, int frame) {
    static orvane::testing::FinanceBalance hand;
    if (frame == 0) hand = {};
    sensor->push(hand.next(game), 0, 1);
}

void FinanceFrame(benchmark::State& state) {
    nubo::MonitorAccelerometer::resetShared();
    sensor = std::make_shared<nubo::ManualAccelerometerSource>(true);
    nubo::AccelerometerSource::setCurrent(sensor);
    miniGameFrame<orvane::FinanceGame>(state, 9, financeInput);
    nubo::MonitorAccelerometer::resetShared();
    nubo::AccelerometerSource::setCurrent(nullptr);
}
BENCHMARK(FinanceFrame)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// The key of each note as it comes, held for a frame.
void execInput(MiniGameHarness& h, orvane::ExecSupportGame& game, int frame) {
    static const void* answered = nullptr;
    static bool down = false;
    if (frame == 0) answered = nullptr;
    if (down) {
        h.up(0, 0);
        down = false;
        return;
    }
    const auto& note = game.nextNote();
    if (!note || note->bubble.get() == answered || game.didSucceed()) return;
    const auto& key = game.keys()[static_cast<std::size_t>(note->note - 1)];
    if (key.is_touched || !key.clip) return;
    answered = note->bubble.get();
    const auto p = MiniGameHarness::centre(*key.clip);
    h.down(p.x, p.y);
    down = true;
}

void ExecSupportFrame(benchmark::State& state) { miniGameFrame<orvane::ExecSupportGame>(state, 10, execInput); }
BENCHMARK(ExecSupportFrame)->Unit(benchmark::kMillisecond)->MinTime(3.0);

} // namespace

BENCHMARK_MAIN();
