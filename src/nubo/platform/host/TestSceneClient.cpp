/*
 * Shows one GPU square with a cairo ring around it, and logs presses, releases, keys and window
 * events. A press moves the square and marks the vector layer stale, so the next vectorLayer()
 * call redraws the ring at the new centre. Both layers take their position from square_. Frames
 * are counted while the scene is active, and the count is logged when the back key ends the run.
 */
#include "nubo/platform/host/TestSceneClient.h"

#include <cairo.h>

#include <cmath>

#include "nubo/platform/host/DiagnosticOutput.h"
#include "nubo/platform/gpu/GpuEngine.h"
#include "nubo/platform/host/Host.h"
#include "nubo/platform/host/KeyCode.h"

namespace nubo {

namespace {
constexpr int kSide = 40;
}

TestSceneClient::TestSceneClient(int width, int height) : width_(width), height_(height) {
    auto engine = GpuEngine::launch({0, 0, static_cast<double>(width), static_cast<double>(height)});
    // A whole-pixel square anchored at its centre.
    auto tex = GpuTexture::fromPixels(kSide, kSide, std::vector<std::uint32_t>(kSide * kSide, kSquare), 1.0);
    square_ = GpuImage::create(GpuTexture::fromTexture(tex, {0, 0, kSide, kSide}, GpuRect{kSide / 2, kSide / 2, kSide, kSide}));
    // Integer halves keep the centre on a whole pixel: a width of 801 gives 400.
    square_->x = width / 2;
    square_->y = height / 2;
    engine->root()->addChild(square_);
    engine->start();
    Host::current().keepAwake(true);
}

TestSceneClient::~TestSceneClient() { GpuEngine::shutdown(); }

void TestSceneClient::touch(const TouchRecord& in) {
    // Moves are dropped before the log, so a drag leaves just its down and up lines and the square
    // stays where the press put it.
    if (in.type == TouchRecord::Type::TOUCH_MOVE) return;
    const bool down = in.type == TouchRecord::Type::TOUCH_BEGIN;
    logLine(std::string("test-scene: ") + (down ? "down " : "up ") + std::to_string(std::lround(in.position.x)) + " " +
            std::to_string(std::lround(in.position.y)) + " id " + std::to_string(in.id));
    if (down) {
        // A press at x = 100.6 puts the centre at 101, so the int casts for the callback below
        // lose nothing.
        square_->x = std::lround(in.position.x);
        square_->y = std::lround(in.position.y);
        vector_dirty_ = true;
        if (on_square_moved) on_square_moved(static_cast<int>(square_->x), static_cast<int>(square_->y));
    }
}

void TestSceneClient::activate() {
    active_ = true;
    logLine("test-scene: activate");
}

void TestSceneClient::deactivate() {
    active_ = false;
    logLine("test-scene: deactivate");
}

void TestSceneClient::backKey() {
    logLine("test-scene: back key after " + std::to_string(frames_) + " frames");
    Host::current().exit();
}

void TestSceneClient::keyDown(int key_code) {
    logLine("test-scene: key " + std::to_string(key_code));
    if (key_code == KeyCode::ESCAPE) backKey();
}

void TestSceneClient::resized(int width, int height) {
    logLine("test-scene: resized " + std::to_string(width) + "x" + std::to_string(height));
}

void TestSceneClient::frameEvent() {
    if (active_) ++frames_;
    // The callback can only be set once the constructor is done, so the starting position is
    // reported here, at the first counted frame.
    if (frames_ == 1 && on_square_moved) on_square_moved(static_cast<int>(square_->x), static_cast<int>(square_->y));
}

VectorFrame TestSceneClient::vectorLayer(int width, int height) {
    // The constructor already stores the size but allocates no pixels, so the empty() test is what
    // makes a first call at that same size allocate.
    const bool resized = width != width_ || height != height_ || vector_.empty();
    if (resized) {
        width_ = width;
        height_ = height;
        vector_.assign(static_cast<std::size_t>(width) * height, 0);
    }
    // The last field says whether the pixels were redrawn. The pointer leads into vector_, so a
    // later call with another size can invalidate it.
    if (!resized && !vector_dirty_) return {vector_.data(), width_, height_, width_ * 4, false};
    vector_dirty_ = false;
    std::fill(vector_.begin(), vector_.end(), 0);
    cairo_surface_t* s = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(vector_.data()),
                                                             CAIRO_FORMAT_ARGB32, width_, height_, width_ * 4);
    cairo_t* cr = cairo_create(s);
    // A ring around the square; its middle stays clear so the GPU layer shows through.
    cairo_set_source_rgba(cr, 1.0, 0.62, 0.11, 0.9);
    cairo_set_line_width(cr, 6);
    // With radius 40 and line width 6 the ring covers 37 to 43 pixels from the centre. The
    // square's corners are about 28 away, so the two do not overlap.
    cairo_arc(cr, square_->x, square_->y, kSide, 0, 2 * M_PI);
    cairo_stroke(cr);
    cairo_destroy(cr);
    cairo_surface_flush(s);
    cairo_surface_destroy(s);
    return {vector_.data(), width_, height_, width_ * 4, true};
}

} // namespace nubo
