// Laying out and drawing a wrapped role description with each text engine: Pango (the
// desktop's) and HarfBuzz + FreeType (the web's), on the same shipped fonts.
//
//   bench_text_layout [--benchmark_repetitions=N]
#include <benchmark/benchmark.h>

#include <cairo.h>

#include <memory>
#include <string>

#include "nubo/platform/display/TextField.h"
#include "nubo/platform/vector/HarfBuzzShaper.h"
#include "nubo/platform/vector/PangoShaper.h"
#include "nubo/platform/vector/TextEngine.h"

namespace {

// Adjacent literals join into one string, so the space ending each piece keeps the words apart.
constexpr const char* kDescription =
    "Our retail teams are the friendly face of Orvane in hundreds of stores. They help customers choose the "
    "right phone, plan and accessories, set devices up on the spot and solve problems before they grow. "
    "Every day is different, and every shift ends with a queue of happy customers.";

// Both benchmarks set up their field here, so layout and drawing are measured on the same wrapped,
// centred text.
void describe(nubo::TextField& f) {
    f.setFont("Lato");
    f.setSize(14);
    f.setMultiline(true);
    f.setWordWrap(true);
    f.setAlign(nubo::TextAlign::Center);
    f.setBox(320, 240);
    f.setText(kDescription);
}

nubo::TextEngine& engine(int which) {
    // Both engines are built on the first call, whichever is asked for, and live until exit.
    // Callers fetch theirs before the timed loop, so construction is not measured.
    static nubo::TextEngine pango(std::make_unique<nubo::PangoShaper>());
    static nubo::TextEngine harfbuzz(std::make_unique<nubo::HarfBuzzShaper>());
    return which == 0 ? pango : harfbuzz;
}

void BM_Layout(benchmark::State& state) {
    nubo::TextEngine& e = engine(static_cast<int>(state.range(0)));
    nubo::TextField f;
    describe(f);
    // DoNotOptimize keeps the compiler from dropping a layout whose result nobody reads.
    for (auto _ : state) benchmark::DoNotOptimize(e.layout(f));
    state.SetLabel(state.range(0) == 0 ? "pango" : "harfbuzz");
}

void BM_Draw(benchmark::State& state) {
    nubo::TextEngine& e = engine(static_cast<int>(state.range(0)));
    nubo::TextField f;
    describe(f);
    // Laid out once, ahead of the loop, so only drawing is timed.
    const nubo::TextLayout layout = e.layout(f);
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 640, 480);
    cairo_t* cr = cairo_create(s);
    // At scale 2 the 320 x 240 box covers 640 x 480 pixels, the whole surface.
    cairo_scale(cr, 2, 2);
    for (auto _ : state) {
        cairo_set_source_rgb(cr, 0, 0, 0);
        // The surface is not cleared between passes, so each draws over the last.
        e.draw(cr, layout, nubo::TextField::kGutter, nubo::TextField::kGutter);
    }
    cairo_destroy(cr);
    cairo_surface_destroy(s);
    state.SetLabel(state.range(0) == 0 ? "pango" : "harfbuzz");
}

} // namespace

// The argument reaches engine() through range(0): 0 picks Pango, 1 HarfBuzz.
BENCHMARK(BM_Layout)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Draw)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
