// One composed 1136 x 640 frame on the software path: a full-screen background and 199 sprites
// from one atlas (twenty of them fading) on the GPU layer, a busy vector layer composited above.
#include <benchmark/benchmark.h>

#include <cairo.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "nubo/platform/vector/FrameComposer.h"
#include "nubo/platform/gpu/GpuAtlas.h"
#include "nubo/platform/gpu/GpuEngine.h"
#include "nubo/platform/gpu/GpuImage.h"
#include "support/FrameTimes.h"
#include "support/StillVectorLayer.h"

namespace {

constexpr int kW = 1136, kH = 640;

// An atlas at scale 2: a 1136 x 640 background and ten round sprites with soft edges.
std::shared_ptr<nubo::GpuAtlas> makeAtlas() {
    const int aw = 2048, ah = 1024;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, aw, ah);
    cairo_t* cr = cairo_create(s);
    cairo_pattern_t* sky = cairo_pattern_create_linear(0, 0, 0, kH);
    cairo_pattern_add_color_stop_rgb(sky, 0, 0.5, 0.83, 0.97);
    cairo_pattern_add_color_stop_rgb(sky, 1, 0.55, 0.8, 0.37);
    cairo_set_source(cr, sky);
    cairo_rectangle(cr, 0, 0, kW, kH);
    cairo_fill(cr);
    cairo_pattern_destroy(sky);
    for (int i = 0; i < 10; ++i) {
        const double side = 40 + i * 8, x = 1200 + (i % 5) * 150, y = 20 + (i / 5) * 160;
        cairo_set_source_rgb(cr, 0.17, 0.18, 0.26);
        cairo_arc(cr, x + side / 2, y + side / 2, side / 2, 0, 2 * M_PI);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 1.0, 0.6 - i * 0.04, 0.1 + i * 0.05);
        cairo_arc(cr, x + side / 2, y + side / 2, side / 2 - 3, 0, 2 * M_PI);
        cairo_fill(cr);
    }
    cairo_destroy(cr);
    cairo_surface_flush(s);
    auto tex = nubo::GpuTexture::fromPixels(aw, ah, reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(s)),
                                            cairo_image_surface_get_stride(s), 2.0, true);
    cairo_surface_destroy(s);
    auto atlas = std::make_shared<nubo::GpuAtlas>(tex);
    atlas->addRegion("background", {0, 0, kW / 2.0, kH / 2.0}, nubo::GpuRect{-0.0, -0.0, kW / 2.0, kH / 2.0});
    for (int i = 0; i < 10; ++i) {
        const double side = (40 + i * 8) / 2.0, x = (1200 + (i % 5) * 150) / 2.0, y = (20 + (i / 5) * 160) / 2.0;
        // Anchored at the feet, as the field people are.
        atlas->addRegion("sprite" + std::to_string(i), {x, y, side, side}, nubo::GpuRect{side / 2, side, side, side});
    }
    return atlas;
}

// A vector layer of about 200 shapes and a header band, drawn once like a cached frame.
void drawBusyVectorLayer(cairo_t* cr) {
    cairo_set_tolerance(cr, 0.4);
    cairo_set_source_rgba(cr, 1, 0.97, 0.92, 0.95);
    cairo_rectangle(cr, 0, 0, kW, 64);
    cairo_fill(cr);
    for (int i = 0; i < 200; ++i) {
        const double x = (i * 97) % kW, y = 70 + (i * 53) % (kH - 80), r = 8 + (i % 7) * 3;
        cairo_new_path(cr);
        cairo_arc(cr, x, y, r, 0, 2 * M_PI);
        cairo_set_source_rgba(cr, (i % 3) / 2.0, 0.4, 0.9 - (i % 5) * 0.15, 0.8);
        cairo_fill_preserve(cr);
        cairo_set_source_rgb(cr, 0.17, 0.18, 0.26);
        cairo_set_line_width(cr, 2);
        cairo_stroke(cr);
    }
}

void ComposedFrame(benchmark::State& state) {
    nubo::FrameComposer composer(kW, kH);
    auto engine = nubo::GpuEngine::launch({0, 0, kW, kH});
    engine->setStageSize(kW / 2.0, kH / 2.0);
    auto atlas = makeAtlas();
    engine->root()->addChild(nubo::GpuImage::create(atlas->texture("background")));
    std::vector<std::shared_ptr<nubo::GpuImage>> sprites;
    for (int i = 0; i < 199; ++i) {
        auto img = nubo::GpuImage::create(atlas->texture("sprite" + std::to_string(i % 10)));
        img->x = 20 + (i * 37) % 530;
        img->y = 40 + (i * 23) % 270;
        if (i % 10 == 3) img->alpha = 0.3 + (i % 7) * 0.1; // twenty fading
        engine->root()->addChild(img);
        sprites.push_back(img);
    }
    engine->start();
    benchsupport::StillVectorLayer vector(kW, kH, true, drawBusyVectorLayer);

    std::vector<double> times;
    int frame = 0;
    for (auto _ : state) {
        // The people walk: positions change every frame, on whole points.
        ++frame;
        for (std::size_t i = 0; i < sprites.size(); ++i) sprites[i]->x = 20 + (i * 37 + frame) % 530;
        const auto t0 = std::chrono::steady_clock::now();
        composer.compose(&vector);
        const auto t1 = std::chrono::steady_clock::now();
        times.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        benchmark::DoNotOptimize(composer.surface());
    }
    // ORVANE_BENCH_SHOT=file.png keeps the last frame to look at.
    if (const char* shot = std::getenv("ORVANE_BENCH_SHOT")) composer.savePng(shot);
    benchsupport::reportFrameTimes(state, std::move(times));
    nubo::GpuEngine::shutdown();
}
BENCHMARK(ComposedFrame)->Unit(benchmark::kMillisecond)->MinTime(3.0);

} // namespace

BENCHMARK_MAIN();
