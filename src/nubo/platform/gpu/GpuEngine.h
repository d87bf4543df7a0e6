#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "nubo/platform/gpu/GpuSprite.h"
#include "nubo/platform/gpu/GpuTexture.h"

namespace nubo {

// The one GPU layer of the process: a root container shown in a viewport of the screen
// (pixels), with its own stage size (points) spread over that viewport. The runtime draws it
// below the vector layer on every drawn frame while it is started.
class GpuEngine {
public:
    // Replaces any earlier engine. The root is empty when none is given.
    static std::shared_ptr<GpuEngine> launch(GpuRect viewport_px, std::shared_ptr<GpuSprite> root = nullptr);
    // The launched engine, or none.
    static std::shared_ptr<GpuEngine> current();
    static void shutdown();

    const std::shared_ptr<GpuSprite>& root() const { return root_; }
    const GpuRect& viewport() const { return viewport_; }
    void setViewport(GpuRect viewport_px) { viewport_ = viewport_px; }
    // Stage size in points; by default the viewport's pixel size.
    double stageWidth() const { return stage_width_; }
    double stageHeight() const { return stage_height_; }
    void setStageSize(double width, double height);

    // Calls back once the root exists (at once here: the root is made with the engine).
    void whenRootCreated(const std::function<void()>& callback);
    void start() { started_ = true; }
    void stop() { started_ = false; }
    bool isStarted() const { return started_; }

    // Rebuilding device textures after a lost context is on unless turned off.
    bool recoversLostContext() const { return recover_lost_context_; }
    void setRecoverLostContext(bool on) { recover_lost_context_ = on; }
    // The layer reads no touches of its own; the flag is kept for callers that set it.
    bool multitouch() const { return multitouch_; }
    void setMultitouch(bool on) { multitouch_ = on; }

    // Textures to have on the device before anything draws from them: the renderer uploads
    // one a frame, so the first frame that shows them does not upload them all at once.
    void preload(const std::shared_ptr<GpuTexture>& texture) { preloads_.push_back(texture); }
    // Textures were let go: the renderer drops device copies nobody holds at its next frame
    // rather than some frames later, so their memory is back before the next scene's fills up.
    void releaseUnused() { release_unused_ = true; }
    bool takeReleaseUnused() { return std::exchange(release_unused_, false); }
    // The next texture still to upload, or none.
    std::shared_ptr<GpuTexture> nextPreload() {
        while (!preloads_.empty()) {
            auto t = preloads_.front().lock();
            preloads_.erase(preloads_.begin());
            if (t) return t;
        }
        return nullptr;
    }

    // A tree about to be shown (the next screen's art), held by the caller: a renderer that
    // keeps stretched copies makes its copies a few a frame beforehand and keeps them while
    // the tree is held, so the first frame that shows it makes none.
    void prepare(const std::shared_ptr<GpuObject>& tree) { prepared_.push_back(tree); }
    // The trees still held; those let go are forgotten.
    std::vector<std::shared_ptr<GpuObject>> preparedTrees() {
        std::vector<std::shared_ptr<GpuObject>> held;
        std::erase_if(prepared_, [&held](const std::weak_ptr<GpuObject>& w) {
            if (auto t = w.lock()) {
                held.push_back(std::move(t));
                return false;
            }
            return true;
        });
        return held;
    }

private:
    GpuEngine() = default;

    std::shared_ptr<GpuSprite> root_;
    GpuRect viewport_;
    double stage_width_ = 0;
    double stage_height_ = 0;
    bool started_ = false;
    bool recover_lost_context_ = true;
    bool multitouch_ = false;
    bool release_unused_ = false;
    std::vector<std::weak_ptr<GpuTexture>> preloads_;
    std::vector<std::weak_ptr<GpuObject>> prepared_;
};

} // namespace nubo
