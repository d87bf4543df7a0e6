// One busy vector frame at 1136 x 640: about 200 shapes and 20 text fields in nested containers,
// a masked panel, a few things animating every frame so not everything comes from the caches.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "nubo/platform/vector/CairoRenderer.h"
#include "nubo/platform/display/DisplayContainer.h"
#include "nubo/platform/display/Shape.h"
#include "nubo/platform/display/TextField.h"

using namespace nubo;

namespace {

constexpr int kWidth = 1136, kHeight = 640;
// The pickers below use index % 7, so the modulus has to follow the number of entries here.
// Building 8, for example, takes entry 1.
const std::uint32_t kColours[] = {0x1F6FEB, 0xFF9F1C, 0xF25F8A, 0x2EC4B6, 0xE63946, 0xFFF8EC, 0x8CCB5E};

// The coordinates go into the drawing itself and the shape's own position is left alone, so a
// figure is moved through the container that holds it. Scene counts the result as one shape, fill
// and outline together.
std::shared_ptr<Shape> roundBox(double x, double y, double w, double h, std::uint32_t colour) {
    auto s = std::make_shared<Shape>();
    s->graphics().lineStyle(2, 0x2B2D42);
    s->graphics().beginFill(colour);
    s->graphics().drawRoundRect(x, y, w, h, 12);
    s->graphics().endFill();
    return s;
}

std::shared_ptr<Shape> blob(double x, double y, double r, std::uint32_t colour) {
    auto s = std::make_shared<Shape>();
    s->graphics().lineStyle(2, 0x2B2D42);
    s->graphics().beginFill(colour);
    s->graphics().drawCircle(x, y, r);
    s->graphics().endFill();
    return s;
}

std::shared_ptr<TextField> label(const std::string& text, double x, double y) {
    auto t = std::make_shared<TextField>();
    t->setFont("Lato");
    t->setSize(16);
    t->setColor(0x2B2D42);
    t->setBox(140, 24);
    t->setText(text);
    t->setPosition(x, y);
    return t;
}

// The constructor builds the tree once; animate() then changes it through the extra handles kept
// here, which share ownership with the tree under root. The counts are kept by hand and only
// reported, so whoever adds a shape or label must raise them too. They end at 236 shapes and 20
// texts, with the clip shape of the panel left out.
struct Scene {
    std::shared_ptr<DisplayContainer> root = std::make_shared<DisplayContainer>();
    std::vector<std::shared_ptr<DisplayContainer>> walkers;   // move every frame
    std::shared_ptr<DisplayContainer> spinner;                // turns every frame
    std::shared_ptr<Shape> pulse;                             // redrawn every frame
    std::vector<std::shared_ptr<TextField>> counters;         // text changes every frame
    int shapes = 0;
    int texts = 0;
    int frame = 0;

    Scene() {
        auto town = std::make_shared<DisplayContainer>();
        auto sky = std::make_shared<Shape>();
        sky->graphics().beginFill(0x7FD3F7);
        sky->graphics().drawRect(0, 0, kWidth, kHeight);
        sky->graphics().endFill();
        town->addChild(sky);
        ++shapes;
        // Buildings with windows: 10 blocks of 8 shapes.
        for (int b = 0; b < 10; ++b) {
            auto block = std::make_shared<DisplayContainer>();
            // Blocks stand 110 apart and are 90 wide, so the last one starts at 1010 and ends at
            // 1100, inside the frame.
            block->setPosition(20 + b * 110, 200 + (b % 3) * 20);
            block->addChild(roundBox(0, 0, 90, 200, kColours[b % 7]));
            // Windows fill rows of three: w = 5 lands at x 62, y 64, and w = 6 stands alone in the
            // third row at y 114. With the wall they make the 8 added to the count below.
            for (int w = 0; w < 7; ++w) block->addChild(roundBox(10 + (w % 3) * 26, 14 + (w / 3) * 50, 18, 26, 0xFFF8EC));
            town->addChild(block);
            shapes += 8;
        }
        root->addChild(town);

        // People: 40 nested figures of 3 shapes (shadow, body, head); ten of them walk.
        auto crowd = std::make_shared<DisplayContainer>();
        for (int p = 0; p < 40; ++p) {
            auto person = std::make_shared<DisplayContainer>();
            auto shadow = std::make_shared<Shape>();
            shadow->graphics().beginFill(0x2B2D42, 0.18);
            shadow->graphics().drawEllipse(-14, -4, 28, 8);
            shadow->graphics().endFill();
            person->addChild(shadow);
            person->addChild(roundBox(-10, -36, 20, 26, kColours[p % 7]));
            person->addChild(blob(0, -46, 10, 0xF2C6A0));
            // Two rows of twenty, at y 470 and 560; the last figure stands at x 1075. Figures are
            // drawn upwards from their own origin at the feet, so this position is where they
            // stand.
            person->setPosition(30 + (p % 20) * 55, 470 + (p / 20) * 90);
            crowd->addChild(person);
            shapes += 3;
            // Picks p = 0, 4, ... 36, which gives five walkers in either row.
            if (p % 4 == 0) walkers.push_back(person);
        }
        root->addChild(crowd);

        // A panel of text behind a rounded clip region, two containers deep.
        auto panel = std::make_shared<DisplayContainer>();
        auto inner = std::make_shared<DisplayContainer>();
        panel->setPosition(700, 20);
        panel->addChild(roundBox(0, 0, 400, 170, 0xFFF8EC));
        ++shapes;
        for (int t = 0; t < 16; ++t) {
            // Two columns of eight rows. The last label sits at x 200, y 143, so its 24 high box
            // ends at 167, one past the lower edge of the clip at 166.
            inner->addChild(label("Role " + std::to_string(t + 1) + " ready", 10 + (t % 2) * 190, 10 + (t / 2) * 19));
            ++texts;
        }
        auto clipShape = std::make_shared<Shape>();
        clipShape->graphics().beginFill(0);
        clipShape->graphics().drawRoundRect(4, 4, 392, 162, 20);
        clipShape->graphics().endFill();
        panel->addChild(inner);
        panel->addChild(clipShape);
        // The clip shape is a sibling of inner, and neither is given a position, so the clip's
        // numbers and the label positions share the panel's coordinates.
        inner->setMask(clipShape);
        root->addChild(panel);

        // Header with four counters changing every frame.
        auto header = std::make_shared<DisplayContainer>();
        header->addChild(roundBox(10, 10, 660, 40, 0x1F6FEB));
        ++shapes;
        for (int c = 0; c < 4; ++c) {
            auto t = label("0", 30 + c * 160, 18);
            t->setColor(0xFFF8EC);
            header->addChild(t);
            counters.push_back(t);
            ++texts;
        }
        root->addChild(header);

        // Trees and clouds as filler, nested one level.
        auto nature = std::make_shared<DisplayContainer>();
        for (int i = 0; i < 30; ++i) {
            nature->addChild(blob(40 + i * 37, 180 + (i % 4) * 8, 18 + (i % 3) * 4, i % 2 ? 0x5DB04A : 0xFFFFFF));
            ++shapes;
        }
        root->addChild(nature);

        // A small spinning badge (a nested clip turning) and a pulsing shape redrawn each frame.
        spinner = std::make_shared<DisplayContainer>();
        auto badgeInner = std::make_shared<DisplayContainer>();
        badgeInner->addChild(blob(0, 0, 30, 0xFF9F1C));
        badgeInner->addChild(roundBox(-20, -6, 40, 12, 0xFFF8EC));
        spinner->addChild(badgeInner);
        spinner->setPosition(600, 120);
        shapes += 2;
        root->addChild(spinner);
        // Stays empty until animate() first draws into it, so a scene that is never animated has
        // no pulse to show.
        pulse = std::make_shared<Shape>();
        root->addChild(pulse);
        ++shapes;
    }

    // The counter is raised before use, so the first call works with frame 1: the badge at 6
    // degrees and the header texts 25, 26, 27 and 28. A full turn of the badge takes 60 frames.
    void animate() {
        ++frame;
        for (std::size_t i = 0; i < walkers.size(); ++i) {
            auto& w = walkers[i];
            double x = w->x() + 1.5;
            // Wraps from 20 past the right edge to 20 before the left one. The first walker starts
            // at 30 and needs 751 steps of 1.5 to get beyond 1156.
            if (x > kWidth + 20) x = -20;
            w->setX(x);
        }
        spinner->setRotation(frame * 6.0);
        // Without the clear, the circles of earlier frames would stay in the drawing and the work
        // would grow with the frame number. The radius runs through 16 to 25 and repeats after ten
        // frames.
        pulse->graphics().clear();
        pulse->graphics().lineStyle(2, 0x2B2D42);
        pulse->graphics().beginFill(0xF25F8A);
        pulse->graphics().drawCircle(520, 120, 16 + (frame % 10));
        pulse->graphics().endFill();
        for (std::size_t c = 0; c < counters.size(); ++c) counters[c]->setText(std::to_string(frame * 25 + c));
    }
};

// Sorts the caller's vector in place, so the order of the frames is lost. With an even number of
// samples it takes the upper of the middle two: the third of four.
double medianMs(std::vector<double>& v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// A new scene and a new renderer for each run, so no cache carries over from one benchmark to the
// next. Caching is set before the first render, so the warm-up already runs in the mode being
// measured.
void runFrames(benchmark::State& state, bool caching, bool animate) {
    Scene scene;
    CairoRenderer r(kWidth, kHeight);
    r.setCaching(caching);
    // Warm up: fonts, caches of the static parts.
    for (int i = 0; i < 5; ++i) {
        // Animated even for the unchanged benchmark, which needs the pulse drawn and the counters
        // filled before the picture is held still.
        scene.animate();
        r.render(*scene.root);
    }
    std::vector<double> times;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        // Inside the timed span, so the busy figures include the cost of changing the scene as
        // well as drawing it.
        if (animate) scene.animate();
        r.render(*scene.root);
        const auto t1 = std::chrono::steady_clock::now();
        times.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    state.counters["median_ms"] = medianMs(times);
    state.counters["shapes"] = scene.shapes;
    state.counters["texts"] = scene.texts;
    state.counters["drawn"] = r.stats().drawn;
    state.counters["cache_hits"] = r.stats().cacheHits;
    state.counters["cache_MB"] = r.stats().cachedBytes / 1e6;
}

void BM_BusyFrame(benchmark::State& state) { runFrames(state, true, true); }
void BM_BusyFrameWithoutCaches(benchmark::State& state) { runFrames(state, false, true); }
void BM_UnchangedFrame(benchmark::State& state) { runFrames(state, true, false); }

} // namespace

BENCHMARK(BM_BusyFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BusyFrameWithoutCaches)->Unit(benchmark::kMillisecond);
// Only the benchmark's own time is in microseconds here; the median_ms counter stays in
// milliseconds.
BENCHMARK(BM_UnchangedFrame)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
