/*
 * Keeps the process's current engine in one static slot that launch fills, current reads and
 * shutdown empties.
 */
#include "nubo/platform/gpu/GpuEngine.h"

namespace nubo {

namespace {
std::shared_ptr<GpuEngine>& slot() {
    static std::shared_ptr<GpuEngine> engine;
    return engine;
}
} // namespace

std::shared_ptr<GpuEngine> GpuEngine::launch(GpuRect viewport_px, std::shared_ptr<GpuSprite> root) {
    // The constructor is private, so std::make_shared could not call it.
    std::shared_ptr<GpuEngine> e(new GpuEngine());
    e->root_ = root ? std::move(root) : GpuSprite::create();
    e->viewport_ = viewport_px;
    e->stage_width_ = viewport_px.width;
    e->stage_height_ = viewport_px.height;
    slot() = e;
    return e;
}

std::shared_ptr<GpuEngine> GpuEngine::current() { return slot(); }

// Drops only the slot's reference; a caller still holding the engine keeps it alive.
void GpuEngine::shutdown() { slot().reset(); }

void GpuEngine::setStageSize(double width, double height) {
    stage_width_ = width;
    stage_height_ = height;
}

void GpuEngine::whenRootCreated(const std::function<void()>& callback) {
    if (callback) callback();
}

} // namespace nubo
