// The per-frame cost of the shell: deferred touches through the bus to touch areas, the
// scheduler with repeating and one-off actions, and a node tree stepping tweens.
#include <benchmark/benchmark.h>

#include "nubo/platform/display/DisplayContainer.h"
#include "nubo/platform/display/Stage.h"
#include "nubo/simple/App.h"
#include "nubo/simple/Scene.h"
#include "nubo/tween/TweenManager.h"
#include "nubo/utils/FrameDispatch.h"
#include "nubo/utils/TouchArea.h"

namespace {

void BM_SchedulerSteadyState(benchmark::State& state) {
    nubo::FrameDispatch d;
    int runs = 0;
    for (auto _ : state) {
        for (int i = 0; i < 20; ++i) d.inFrames(1 + i % 5, [&runs] { ++runs; });
        d.tick();
    }
    benchmark::DoNotOptimize(runs);
}
BENCHMARK(BM_SchedulerSteadyState);

// A scene with 40 child nodes, each with a tween and a touch area, and 4 touches per frame.
void BM_AppFrame(benchmark::State& state) {
    auto stage = std::make_shared<nubo::Stage>(1136, 640);
    stage->setFullScreenSize(1136, 640);
    nubo::App app;
    app.start(stage);
    auto scene = std::make_shared<nubo::Scene>();
    app.setScene(scene);
    std::vector<std::shared_ptr<nubo::DisplayContainer>> boxes;
    for (int i = 0; i < 40; ++i) {
        auto node = scene->add(std::make_shared<nubo::SimpleNode>());
        auto box = node->sprite();
        box->setPosition(i * 10.0, 20);
        scene->sprite()->addChild(box);
        node->addDisposable(nubo::TouchArea::rect(box, {0, 0, 40, 40}));
        node->tween(box, nubo::Easing::linear(30), {.values = {{"y", 200}}, .repeat = true});
    }
    for (auto _ : state) {
        using Type = nubo::TouchRecord::Type;
        app.input({Type::TOUCH_BEGIN, {100, 60}});
        app.input({Type::TOUCH_MOVE, {120, 60}});
        app.input({Type::TOUCH_MOVE, {140, 60}});
        app.input({Type::TOUCH_END, {160, 60}});
        app.frame();
    }
}
BENCHMARK(BM_AppFrame);

} // namespace

BENCHMARK_MAIN();
