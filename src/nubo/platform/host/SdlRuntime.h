#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "nubo/platform/host/RunOptions.h"
#include "nubo/platform/host/RuntimeClient.h"
#include "nubo/platform/host/RuntimeHost.h"

struct SDL_Window;
struct SDL_Renderer;
union SDL_Event;

namespace nubo {

class FrameComposer;

// The desktop window: a 30 Hz tick, mouse and fingers as raw pointer input, focus and
// minimise as deactivation, Escape and the Android back key as the back key, the screen saver
// off while running. The picture keeps the size chosen at start; a resized window shows it
// letterboxed. Frames are drawn only on ticks.
class SdlRuntime {
public:
    explicit SdlRuntime(const RunOptions& options);
    ~SdlRuntime();
    SdlRuntime(const SdlRuntime&) = delete;
    SdlRuntime& operator=(const SdlRuntime&) = delete;

    // Opens the window and installs the host; false (with error()) when there is no display.
    bool open();
    // Runs until the window closes or the app asks to exit; returns the exit status.
    int run(RuntimeClient& client);

    const std::string& error() const { return error_; }
    RuntimeHost& host() { return *host_; }
    // Logs the colour of this picture pixel whenever it changes (runtime checks on a display).
    void probePixel(int x, int y);
    // The renderer's name ("opengl", "software", ...), for the log.
    std::string rendererName() const;

    static constexpr double kTickMs = 1000.0 / 30.0;

private:
    void handle(const SDL_Event& event, RuntimeClient& client);
    void setActive(bool active, RuntimeClient& client);
    bool windowToPicture(double wx, double wy, double& px, double& py) const;

    RunOptions options_;
    std::shared_ptr<RuntimeHost> host_;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    std::unique_ptr<FrameComposer> composer_;
    int width_ = 0;
    int height_ = 0;
    bool active_ = true;
    bool quit_ = false;
    int probe_x_ = -1;
    int probe_y_ = -1;
    std::uint32_t probed_ = 0;
    std::string error_;
};

} // namespace nubo
