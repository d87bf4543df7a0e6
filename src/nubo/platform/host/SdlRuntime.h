#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "nubo/platform/host/InputScript.h"
#include "nubo/platform/host/RunOptions.h"
#include "nubo/platform/host/RuntimeClient.h"
#include "nubo/platform/host/RuntimeHost.h"

struct SDL_Window;
struct SDL_Renderer;
struct _SDL_GameController;
union SDL_Event;

namespace nubo {

class FrameComposer;
class ManualClock;

// The desktop window: a 30 Hz tick, mouse and fingers as raw pointer input, focus and
// minimise as deactivation, the Android back key as the back key, other keys, the wheel and a
// gamepad as key codes, F11 and Alt+Enter for full screen, the screen saver off while running.
// A resized window gets a picture of its new size and the client re-fits to it. Frames are
// drawn only on ticks. In the browser the page's canvas is the window: the picture has the
// canvas's device pixels, and the browser's animation frames drive the ticks.
class SdlRuntime {
public:
    explicit SdlRuntime(const RunOptions& options);
    ~SdlRuntime();
    SdlRuntime(const SdlRuntime&) = delete;
    SdlRuntime& operator=(const SdlRuntime&) = delete;

    // Opens the window and installs the host; false (with error()) when there is no display.
    bool open();
    // Runs until the window closes or the app asks to exit; returns the exit status. In the
    // browser it returns at once and the page's frames run the client from then on, so the
    // runtime and the client must outlive the call.
    int run(RuntimeClient& client);

    // Plays as the headless runner does, for comparing pictures: one tick per browser frame
    // on a scripted clock advanced 1000/30 ms a tick, input from the script only, and no
    // frames after stop_frame (0: no end). Installs the clock: call before the app is made.
    void replay(InputScript script, int stop_frame);

    const std::string& error() const { return error_; }
    RuntimeHost& host() { return *host_; }
    // Logs the colour of this picture pixel whenever it changes (runtime checks on a display).
    void probePixel(int x, int y);
    // The renderer's name ("opengl", "software", ...), for the log.
    std::string rendererName() const;

    // True for an OpenGL renderer string naming a rasteriser that runs on the CPU, where SDL's
    // own software renderer draws the same picture at a third of the cost.
    static bool softwareRasteriser(const std::string& gl_renderer);

    static constexpr double kTickMs = 1000.0 / 30.0;
    // The game's key code for an SDL key and modifiers; 0 for keys the game has no use for.
    static int keyCode(int sym, int mod);
    // The key a gamepad button stands for: the pad moves and presses the focus, B and Back are
    // Escape, Start pauses, the shoulders page; 0 for the rest.
    static int padKeyCode(int button);

private:
    void handle(const SDL_Event& event, RuntimeClient& client);
    // One tick: sensors, the client's frame, sound, the picture.
    void frame(RuntimeClient& client);
    // The renderer asked for (SDL_RENDER_DRIVER, else the "renderer" preference), else the
    // best one; OpenGL drawn on the CPU gives way to SDL's software renderer.
    SDL_Renderer* createRenderer();
    // Shows the composed frame; on a window that keeps its pixels only what was drawn again.
    void present();
    // A browser animation frame: events always, a tick when one is due.
    static void browserFrame(void* runtime);
    void setActive(bool active, RuntimeClient& client);
    void toggleFullScreen(RuntimeClient& client);
    // The window has a new size: the picture and the client follow it.
    void resize(int width, int height, RuntimeClient& client);
    // The tilt from the arrow keys held and the left stick.
    void updateTilt();
    // Window size, place and full screen into the player's preferences.
    void savePlace();
    void setWindowIcon();
    static bool onSomeDisplay(int x, int y, int w, int h);
    static constexpr int kMinWidth = 320;
    static constexpr int kMinHeight = 200;
    bool windowToPicture(double wx, double wy, double& px, double& py) const;

    RunOptions options_;
    std::shared_ptr<RuntimeHost> host_;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    std::unique_ptr<FrameComposer> composer_;
    // OpenGL drawn on the CPU: frames are composed on our own surface first.
    bool compose_on_cpu_ = false;
    int width_ = 0;
    int height_ = 0;
    bool active_ = true;
    bool quit_ = false;
    std::vector<_SDL_GameController*> pads_;
    bool pads_open_ = false;
    int stick_x_ = 0;
    int window_w_ = 0;  // the size and place out of full screen
    int window_h_ = 0;
    int window_x_ = 0;
    int window_y_ = 0;
    bool placed_ = false;
    int probe_x_ = -1;
    int probe_y_ = -1;
    std::uint32_t probed_ = 0;
    RuntimeClient* client_ = nullptr;  // the browser's frames run this one
    double next_tick_ = 0;
    std::shared_ptr<ManualClock> replay_clock_;  // set in replay mode
    InputScript replay_script_;
    int replay_stop_ = 0;
    int replay_frame_ = 0;
    std::string error_;
};

} // namespace nubo
