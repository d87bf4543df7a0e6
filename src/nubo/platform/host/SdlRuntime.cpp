#include "nubo/platform/host/SdlRuntime.h"

#include <SDL.h>

#include <cmath>
#include <cstdio>

#include "nubo/platform/host/AccelerometerSource.h"
#include "nubo/platform/audio/AudioBackend.h"
#include "nubo/platform/host/Clock.h"
#include "nubo/platform/host/DiagnosticOutput.h"
#include "nubo/platform/vector/FrameComposer.h"
#include "nubo/platform/host/SdlAccelerometerSource.h"

namespace nubo {

SdlRuntime::SdlRuntime(const RunOptions& options) : options_(options) {}

SdlRuntime::~SdlRuntime() {
    AccelerometerSource::setCurrent(nullptr);
    composer_.reset();
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    if (window_ || renderer_) SDL_EnableScreenSaver();
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

bool SdlRuntime::open() {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        error_ = std::string("no display: ") + SDL_GetError();
        return false;
    }
    width_ = options_.width;
    height_ = options_.height;
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (options_.fullscreen) {
        SDL_DisplayMode mode;
        if (SDL_GetDesktopDisplayMode(0, &mode) == 0 && !options_.size_given) {
            width_ = mode.w;
            height_ = mode.h;
        }
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    }
    // Touches are read as fingers; the mouse events SDL makes up from them would double them.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_ORIENTATIONS, "LandscapeLeft LandscapeRight");
    SDL_SetHint(SDL_HINT_RENDER_BATCHING, "1");
    window_ = SDL_CreateWindow("Orvane", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width_, height_, flags);
    if (!window_) {
        error_ = std::string("cannot open a window: ") + SDL_GetError();
        return false;
    }
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
    if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer_) {
        error_ = std::string("cannot draw in the window: ") + SDL_GetError();
        return false;
    }
    // The fit chosen at start stays; a resized window scales it with bars.
    SDL_RenderSetLogicalSize(renderer_, width_, height_);
    composer_ = std::make_unique<FrameComposer>(renderer_, width_, height_);
    // Desktops start with text input on; it is only wanted while initials are typed.
    SDL_StopTextInput();
    SDL_DisableScreenSaver();

    host_ = std::make_shared<RuntimeHost>(width_, height_);
    host_->on_keep_awake = [](bool on) { on ? SDL_DisableScreenSaver() : SDL_EnableScreenSaver(); };
    // Typed-text events only while an input field has focus, so game keys never type.
    host_->on_text_input = [](bool on) { on ? SDL_StartTextInput() : SDL_StopTextInput(); };
    Host::setCurrent(host_);
    AccelerometerSource::setCurrent(std::make_shared<SdlAccelerometerSource>());
    logLine("window " + std::to_string(width_) + "x" + std::to_string(height_) + " with " + rendererName());
    return true;
}

std::string SdlRuntime::rendererName() const {
    SDL_RendererInfo info;
    if (!renderer_ || SDL_GetRendererInfo(renderer_, &info) != 0) return "none";
    return info.name;
}

int SdlRuntime::run(RuntimeClient& client) {
    if (!window_ && !open()) return 1;
    double next_tick = static_cast<double>(SDL_GetPerformanceCounter()) / SDL_GetPerformanceFrequency() * 1000.0;
    while (!quit_ && !host_->exitRequested()) {
        // Wait for the tick, handing events over as they come.
        for (;;) {
            const double now = static_cast<double>(SDL_GetPerformanceCounter()) / SDL_GetPerformanceFrequency() * 1000.0;
            const double wait = next_tick - now;
            if (wait <= 0) {
                // A long stall starts a new rhythm instead of a burst of ticks.
                next_tick = wait < -100 ? now + kTickMs : next_tick + kTickMs;
                break;
            }
            SDL_Event e;
            if (SDL_WaitEventTimeout(&e, std::max(1, static_cast<int>(wait)))) {
                handle(e, client);
                if (quit_) break;
            }
        }
        if (quit_) break;
        SDL_Event e;
        while (SDL_PollEvent(&e)) handle(e, client);
        if (quit_ || host_->exitRequested()) break;
        AccelerometerSource::current().poll();
        client.frameEvent();
        AudioBackend::current().update();
        if (host_->exitRequested()) break;
        composer_->compose(&client);
        if (probe_x_ >= 0) {
            // Read back before presenting: the back buffer is undefined afterwards.
            SDL_RenderFlush(renderer_);
            SDL_Rect r{probe_x_, probe_y_, 1, 1};
            std::uint32_t px = 0;
            if (SDL_RenderReadPixels(renderer_, &r, SDL_PIXELFORMAT_ARGB8888, &px, 4) == 0 && px != probed_) {
                probed_ = px;
                char hex[8];
                std::snprintf(hex, sizeof hex, "%06X", px & 0xFFFFFF);
                logLine("pixel " + std::to_string(probe_x_) + "," + std::to_string(probe_y_) + " = #" + hex);
            }
        }
        SDL_RenderPresent(renderer_);
    }
    return 0;
}

void SdlRuntime::probePixel(int x, int y) {
    probe_x_ = x;
    probe_y_ = y;
    probed_ = 0;
}

bool SdlRuntime::windowToPicture(double wx, double wy, double& px, double& py) const {
    SDL_Rect vp;
    float sx = 1, sy = 1;
    SDL_RenderGetViewport(renderer_, &vp);
    SDL_RenderGetScale(renderer_, &sx, &sy);
    px = wx / sx - vp.x;
    py = wy / sy - vp.y;
    return true;
}

void SdlRuntime::setActive(bool active, RuntimeClient& client) {
    if (active == active_) return;
    active_ = active;
    if (active) client.activate();
    else client.deactivate();
}

void SdlRuntime::handle(const SDL_Event& e, RuntimeClient& client) {
    switch (e.type) {
    case SDL_QUIT: quit_ = true; break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
        // With a logical size set, SDL already gives mouse positions in picture pixels.
        client.touch({e.type == SDL_MOUSEBUTTONDOWN ? TouchRecord::Type::TOUCH_BEGIN : TouchRecord::Type::TOUCH_END,
                      {static_cast<double>(e.button.x), static_cast<double>(e.button.y)}, 0, Clock::now()});
        break;
    case SDL_MOUSEMOTION:
        if (e.motion.which == SDL_TOUCH_MOUSEID) break;
        client.touch({TouchRecord::Type::TOUCH_MOVE,
                      {static_cast<double>(e.motion.x), static_cast<double>(e.motion.y)}, 0, Clock::now()});
        break;
    case SDL_FINGERDOWN:
    case SDL_FINGERUP:
    case SDL_FINGERMOTION: {
        int ww = 0, wh = 0;
        SDL_GetWindowSize(window_, &ww, &wh);
        double px = 0, py = 0;
        windowToPicture(e.tfinger.x * ww, e.tfinger.y * wh, px, py);
        const auto type = e.type == SDL_FINGERDOWN ? TouchRecord::Type::TOUCH_BEGIN
                          : e.type == SDL_FINGERUP ? TouchRecord::Type::TOUCH_END
                                                   : TouchRecord::Type::TOUCH_MOVE;
        // Finger ids are 64-bit; id 0 is the mouse's, so fingers start at 1.
        client.touch({type, {px, py}, static_cast<int>(e.tfinger.fingerId & 0x7fffffff) + 1, Clock::now()});
        break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        if (e.key.keysym.scancode == SDL_SCANCODE_LEFT || e.key.keysym.scancode == SDL_SCANCODE_RIGHT) {
            // Arrow keys tilt where there is no accelerometer.
            const Uint8* keys = SDL_GetKeyboardState(nullptr);
            AccelerometerSource::current().setTiltKeys(keys[SDL_SCANCODE_LEFT], keys[SDL_SCANCODE_RIGHT]);
            break;
        }
        if (e.type == SDL_KEYUP || e.key.repeat) break;
        if (e.key.keysym.sym == SDLK_ESCAPE || e.key.keysym.sym == SDLK_AC_BACK) {
            client.backKey();
        } else if (e.key.keysym.sym == SDLK_RETURN || e.key.keysym.sym == SDLK_KP_ENTER) {
            client.keyDown(13);
        } else if (e.key.keysym.sym == SDLK_BACKSPACE) {
            client.keyDown(8);
        } else {
            client.keyDown(static_cast<int>(e.key.keysym.sym));
        }
        break;
    case SDL_TEXTINPUT: client.textInput(e.text.text); break;
    case SDL_WINDOWEVENT:
        switch (e.window.event) {
        case SDL_WINDOWEVENT_FOCUS_LOST:
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_HIDDEN: setActive(false, client); break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_RESTORED: setActive(true, client); break;
        default: break;
        }
        break;
    case SDL_APP_WILLENTERBACKGROUND: setActive(false, client); break;
    case SDL_APP_DIDENTERFOREGROUND: setActive(true, client); break;
    case SDL_RENDER_DEVICE_RESET:
    case SDL_RENDER_TARGETS_RESET: composer_->handleEvent(e); break;
    default: break;
    }
}

} // namespace nubo
