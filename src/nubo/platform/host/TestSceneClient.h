#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "nubo/platform/gpu/GpuImage.h"
#include "nubo/platform/host/RuntimeClient.h"

namespace nubo {

// A tiny built-in scene for checking the runtime on a real display: a blue GPU square that
// jumps to every press, an orange vector ring above it, log lines for every event, and the
// back key ending the run.
class TestSceneClient final : public RuntimeClient {
public:
    TestSceneClient(int width, int height);
    ~TestSceneClient() override;

    void touch(const TouchRecord& touch) override;
    void activate() override;
    void deactivate() override;
    void backKey() override;
    // Logs the key; Escape ends the test scene as the back key does.
    void keyDown(int key_code) override;
    void resized(int width, int height) override;
    void frameEvent() override;
    VectorFrame vectorLayer(int width, int height) override;

    // Told where the square's centre is after every move (the runtime samples that pixel).
    std::function<void(int x, int y)> on_square_moved;
    int frames() const { return frames_; }

    static constexpr std::uint32_t kSquare = 0xFF1F6FEB;

private:
    int width_;
    int height_;
    std::shared_ptr<GpuImage> square_;
    std::vector<std::uint32_t> vector_;
    bool vector_dirty_ = true;
    int frames_ = 0;
    bool active_ = true;
};

} // namespace nubo
