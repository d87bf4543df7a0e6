#include "nubo/platform/host/SdlRuntime.h"

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <iterator>
#include <cstdio>

#include "nubo/platform/host/AccelerometerSource.h"
#include "nubo/platform/audio/AudioBackend.h"
#include "nubo/platform/host/Clock.h"
#include "nubo/platform/host/DiagnosticOutput.h"
#include "nubo/platform/host/KeyCode.h"
#include "nubo/platform/io/AssetLocator.h"
#include "nubo/platform/io/FileLoader.h"
#include "nubo/platform/io/PngDecoder.h"
#include "nubo/platform/io/UserPreferences.h"
#include "nubo/platform/vector/FrameComposer.h"
#ifdef NUBO_WEB
#include <emscripten.h>
#include <emscripten/html5.h>

#include "nubo/platform/host/WebAccelerometerSource.h"
#else
#include "nubo/platform/host/SdlAccelerometerSource.h"
#endif

namespace nubo {

namespace {
double nowMs() { return static_cast<double>(SDL_GetPerformanceCounter()) / SDL_GetPerformanceFrequency() * 1000.0; }

#ifndef NUBO_WEB
// Who draws for an OpenGL renderer, asked of its context (current once the renderer is made);
// empty for any other renderer.
std::string glRendererOf(SDL_Renderer* renderer) {
    SDL_RendererInfo info;
    if (!renderer || SDL_GetRendererInfo(renderer, &info) != 0 || std::string(info.name).rfind("opengl", 0) != 0 ||
        !SDL_GL_GetCurrentContext())
        return "";
    using GetString = const unsigned char* (*)(unsigned int);
    constexpr unsigned int kGlRenderer = 0x1F01;
    const auto get = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned char* who = get ? get(kGlRenderer) : nullptr;
    return who ? reinterpret_cast<const char*>(who) : "";
}
#endif

} // namespace

int SdlRuntime::keyCode(int sym, int mod) {
    switch (sym) {
    case SDLK_ESCAPE: return KeyCode::ESCAPE;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return KeyCode::ENTER;
    case SDLK_BACKSPACE: return KeyCode::BACKSPACE;
    case SDLK_TAB: return (mod & KMOD_SHIFT) ? KeyCode::BACK_TAB : KeyCode::TAB;
    case SDLK_SPACE: return KeyCode::SPACE;
    case SDLK_LEFT: return KeyCode::LEFT;
    case SDLK_RIGHT: return KeyCode::RIGHT;
    case SDLK_UP: return KeyCode::UP;
    case SDLK_DOWN: return KeyCode::DOWN;
    case SDLK_PAGEUP: return KeyCode::PAGE_UP;
    case SDLK_PAGEDOWN: return KeyCode::PAGE_DOWN;
    default: break;
    }
    // Printable keys are their character; other named keys have no use in the game.
    return sym > 0 && sym < 127 ? sym : 0;
}

int SdlRuntime::padKeyCode(int button) {
    switch (button) {
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return KeyCode::LEFT;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return KeyCode::RIGHT;
    case SDL_CONTROLLER_BUTTON_DPAD_UP: return KeyCode::UP;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return KeyCode::DOWN;
    case SDL_CONTROLLER_BUTTON_A: return KeyCode::ENTER;
    case SDL_CONTROLLER_BUTTON_B:
    case SDL_CONTROLLER_BUTTON_BACK: return KeyCode::ESCAPE;
    case SDL_CONTROLLER_BUTTON_START: return 'p';
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: return KeyCode::PAGE_UP;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: return KeyCode::PAGE_DOWN;
    default: return 0;
    }
}

void SdlRuntime::updateTilt() {
    const Uint8* keys = SDL_GetKeyboardState(nullptr);
    // Past about a third of the stick's travel counts as a held arrow.
    constexpr int kStickDeadZone = 12000;
    AccelerometerSource::current().setTiltKeys(keys[SDL_SCANCODE_LEFT] || stick_x_ < -kStickDeadZone,
                                               keys[SDL_SCANCODE_RIGHT] || stick_x_ > kStickDeadZone);
}

SdlRuntime::SdlRuntime(const RunOptions& options) : options_(options) {}

SdlRuntime::~SdlRuntime() {
    savePlace();
    AccelerometerSource::setCurrent(nullptr);
    for (SDL_GameController* pad : pads_) SDL_GameControllerClose(pad);
    pads_.clear();
    if (pads_open_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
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
    // The window comes back where and as the player left it, unless the command line says otherwise.
    [[maybe_unused]] auto& prefs = UserPreferences::shared();
    int x = SDL_WINDOWPOS_CENTERED, y = SDL_WINDOWPOS_CENTERED;
#ifdef NUBO_WEB
    // The page lays the canvas out; the window takes its size in CSS pixels.
    double css_w = 0, css_h = 0;
    if (emscripten_get_element_css_size("#canvas", &css_w, &css_h) == EMSCRIPTEN_RESULT_SUCCESS && css_w >= 1 &&
        css_h >= 1) {
        width_ = static_cast<int>(css_w);
        height_ = static_cast<int>(css_h);
    }
    const bool fullscreen = false;
#else
    if (!options_.size_given) {
        const auto w = prefs.whole("window_width");
        const auto h = prefs.whole("window_height");
        if (w && h && *w >= kMinWidth && *h >= kMinHeight && *w <= 16384 && *h <= 16384) {
            width_ = *w;
            height_ = *h;
        }
        const auto px = prefs.whole("window_x");
        const auto py = prefs.whole("window_y");
        if (px && py && onSomeDisplay(*px, *py, width_, height_)) {
            x = *px;
            y = *py;
        }
    }
    const bool fullscreen = options_.fullscreen || (!options_.size_given && prefs.flag("fullscreen", false));
#endif
    window_w_ = width_;
    window_h_ = height_;
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (fullscreen) {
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
    // The software renderer's window surface goes to the display as it is; by default SDL
    // would upload it through a GL texture each frame, doubling the drawing work.
    SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
    // Gamepads are optional: without the subsystem the keyboard and mouse still work.
    pads_open_ = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
    window_ = SDL_CreateWindow("Orvane", x, y, width_, height_, flags);
    if (!window_) {
        error_ = std::string("cannot open a window: ") + SDL_GetError();
        return false;
    }
    setWindowIcon();
    renderer_ = createRenderer();
    if (!renderer_) {
        error_ = std::string("cannot draw in the window: ") + SDL_GetError();
        return false;
    }
#ifndef NUBO_WEB
    // OpenGL asked for on a CPU rasteriser: the frame is put together as the software
    // renderer's is and only its changed parts are copied, so the rasteriser blends nothing.
    if (const std::string gl = glRendererOf(renderer_); softwareRasteriser(gl)) {
        compose_on_cpu_ = true;
        logLine("renderer: OpenGL here is " + gl + ", drawn on the CPU; frames are composed before they reach it");
    }
#endif
#ifdef NUBO_WEB
    // The picture has the canvas's device pixels, not its CSS ones.
    if (int w = 0, h = 0; SDL_GetRendererOutputSize(renderer_, &w, &h) == 0 && w > 0 && h > 0) {
        width_ = w;
        height_ = h;
    }
#endif
    // Mouse positions come in picture pixels; a resized window gets a picture of its new size.
    SDL_RenderSetLogicalSize(renderer_, width_, height_);
    composer_ = std::make_unique<FrameComposer>(renderer_, width_, height_, compose_on_cpu_);
    // Desktops start with text input on; it is only wanted while initials are typed.
    SDL_StopTextInput();
    SDL_DisableScreenSaver();

#ifdef NUBO_WEB
    // "Web" on phones too: the game's phone paths assume an app (its GPU context restored by
    // the system, the phone's own leaderboard), which a browser page is not.
    host_ = std::make_shared<RuntimeHost>(width_, height_, "Web");
#else
    host_ = std::make_shared<RuntimeHost>(width_, height_);
#endif
    host_->on_keep_awake = [](bool on) { on ? SDL_DisableScreenSaver() : SDL_EnableScreenSaver(); };
    // Typed-text events only while an input field has focus, so game keys never type.
    host_->on_text_input = [](bool on) { on ? SDL_StartTextInput() : SDL_StopTextInput(); };
#ifdef NUBO_WEB
    host_->on_scene_shown = [](const std::string& kind) {
        EM_ASM({ if (Module.onScene) Module.onScene(UTF8ToString($0)); }, kind.c_str());
    };
#endif
    Host::setCurrent(host_);
#ifdef NUBO_WEB
    AccelerometerSource::setCurrent(std::make_shared<WebAccelerometerSource>());
#else
    AccelerometerSource::setCurrent(std::make_shared<SdlAccelerometerSource>());
#endif
    logLine("window " + std::to_string(width_) + "x" + std::to_string(height_) + " with " + rendererName());
    return true;
}

bool SdlRuntime::softwareRasteriser(const std::string& gl_renderer) {
    std::string lower = gl_renderer;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    for (const char* name : {"llvmpipe", "softpipe", "software rasterizer"})
        if (lower.find(name) != std::string::npos) return true;
    return false;
}

SDL_Renderer* SdlRuntime::createRenderer() {
    const char* hint = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
    std::string asked = hint ? hint : "";
    if (asked.empty()) {
        const auto& values = UserPreferences::shared().values();
        if (auto it = values.find("renderer"); it != values.end()) {
            if (!it->is_string()) logLine("preference renderer is not a renderer name; ignored");
            else if (it->get<std::string>() != "auto") asked = it->get<std::string>();
        }
        if (!asked.empty()) SDL_SetHint(SDL_HINT_RENDER_DRIVER, asked.c_str());
    }
    SDL_Renderer* renderer = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
#ifndef NUBO_WEB
    if (asked.empty()) {
        const std::string gl = glRendererOf(renderer);
        if (softwareRasteriser(gl)) {
            SDL_DestroyRenderer(renderer);
            if (SDL_Renderer* software = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE)) {
                logLine("renderer: OpenGL here is " + gl + ", drawn on the CPU; SDL's software renderer draws " +
                        "instead (renderer in preferences.json or SDL_RENDER_DRIVER chooses another)");
                return software;
            }
            logLine(std::string("renderer: no software renderer (") + SDL_GetError() + "); OpenGL it is");
            renderer = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
        }
    }
#endif
    if (!renderer) renderer = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (renderer && !asked.empty()) {
        SDL_RendererInfo got;
        if (SDL_GetRendererInfo(renderer, &got) == 0 && SDL_strcasecmp(got.name, asked.c_str()) != 0)
            logLine("renderer " + asked + " is not available here");
    }
    return renderer;
}

std::string SdlRuntime::rendererName() const {
    SDL_RendererInfo info;
    if (!renderer_ || SDL_GetRendererInfo(renderer_, &info) != 0) return "none";
    return info.name;
}

int SdlRuntime::run(RuntimeClient& client) {
    if (!window_ && !open()) return 1;
#ifdef NUBO_WEB
    client_ = &client;
    next_tick_ = nowMs();
    // Animation frames, not a timer: they follow the display and stop in a hidden tab.
    emscripten_set_main_loop_arg(&SdlRuntime::browserFrame, this, 0, 0);
    return 0;
#else
    double next_tick = nowMs();
    while (!quit_ && !host_->exitRequested()) {
        // Wait for the tick, handing events over as they come.
        for (;;) {
            const double now = nowMs();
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
        frame(client);
    }
    return 0;
#endif
}

void SdlRuntime::replay(InputScript script, int stop_frame) {
    replay_script_ = std::move(script);
    replay_stop_ = stop_frame;
    replay_clock_ = std::make_shared<ManualClock>(0);
    Clock::setCurrent(replay_clock_);
    // As headless: scripted time must not race the file reads.
    FileLoader::setWaitForAllOnPoll(true);
}

void SdlRuntime::browserFrame(void* runtime) {
    auto& self = *static_cast<SdlRuntime*>(runtime);
    RuntimeClient& client = *self.client_;
    SDL_Event e;
    // A replay takes its input from the script alone.
    while (SDL_PollEvent(&e))
        if (!self.replay_clock_) self.handle(e, client);
    const bool stopped = self.replay_clock_ && self.replay_stop_ > 0 && self.replay_frame_ >= self.replay_stop_;
    if (self.quit_ || self.host_->exitRequested() || stopped) {
#ifdef NUBO_WEB
        emscripten_cancel_main_loop();
        if (stopped) EM_ASM({ if (Module.onStopped) Module.onStopped(); });
#endif
        return;
    }
    if (self.replay_clock_) {
        [[maybe_unused]] const double start = nowMs();
        self.replay_clock_->advance(kTickMs);
        ++self.replay_frame_;
        for (const auto& event : self.replay_script_.eventsAt(self.replay_frame_)) {
            if (!InputScript::deliver(event, client, self.replay_clock_->millisecondsSinceStart()))
                logLine("replay: the canvas keeps its size; resize at frame " + std::to_string(self.replay_frame_) +
                        " left out");
        }
        if (!self.host_->exitRequested()) self.frame(client);
#ifdef NUBO_WEB
        EM_ASM({ if (Module.onFrame) Module.onFrame($0); }, nowMs() - start);
#endif
        return;
    }
    // Displays run at 60 Hz or more: a tick on the frames where one is due, a little early
    // rather than a whole display frame late.
    const double now = nowMs();
    if (now < self.next_tick_ - 2.0) return;
    self.next_tick_ = now - self.next_tick_ > 100 ? now + kTickMs : self.next_tick_ + kTickMs;
    self.frame(client);
#ifdef NUBO_WEB
    // The page hides its loading cover on the first frame and keeps the frame times.
    EM_ASM({ if (Module.onFrame) Module.onFrame($0); }, nowMs() - now);
#endif
}

void SdlRuntime::frame(RuntimeClient& client) {
    AccelerometerSource::current().poll();
    client.frameEvent();
    AudioBackend::current().update();
    if (host_->exitRequested()) return;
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
    present();
}

void SdlRuntime::present() {
    if (composer_->presentKept()) return;
    if (!composer_->targetKeepsPixels() || composer_->drewWholeFrame()) {
        SDL_RenderPresent(renderer_);
        return;
    }
    // The window's pixels are the renderer's own: only what was drawn again goes to the
    // display, and an unchanged frame not at all.
    SDL_RenderFlush(renderer_);
    const auto& rects = composer_->drawnRects();
    if (!rects.empty()) SDL_UpdateWindowSurfaceRects(window_, rects.data(), static_cast<int>(rects.size()));
}

void SdlRuntime::resize(int width, int height, RuntimeClient& client) {
    if (width < 1 || height < 1 || (width == width_ && height == height_)) return;
    width_ = width;
    height_ = height;
    if (!(SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP)) {
        window_w_ = width;
        window_h_ = height;
    }
    // The picture is drawn at the window's own size: no scaling, no bars.
    SDL_RenderSetLogicalSize(renderer_, width_, height_);
    composer_ = std::make_unique<FrameComposer>(renderer_, width_, height_, compose_on_cpu_);
    host_->setSize(width_, height_);
    logLine("window resized to " + std::to_string(width_) + "x" + std::to_string(height_));
    client.resized(width_, height_);
}

void SdlRuntime::toggleFullScreen(RuntimeClient& client) {
    (void)client;
#ifdef NUBO_WEB
    // The page goes full screen as a whole (its own controls stay on top); the canvas then
    // resizes like a window.
    EM_ASM({ if (Module.toggleFullScreen) Module.toggleFullScreen(); });
    return;
#endif
    const bool on = !(SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP);
    if (SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
        logLine(std::string("full screen could not be switched: ") + SDL_GetError());
        return;
    }
    logLine(on ? "full screen on" : "full screen off");
}

void SdlRuntime::setWindowIcon() {
    const auto path = AssetLocator::gameDir() / "icons" / "window.png";
    std::ifstream in(path, std::ios::binary);
    if (!in) return;  // a build without icons still runs
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string error;
    auto image = PngDecoder::decode(bytes, false, &error);
    if (!image || image->width < 1) {
        logLine("window icon " + path.string() + " unreadable: " + error);
        return;
    }
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(image->pixels.data(), image->width, image->height, 32,
                                                           image->width * 4, SDL_PIXELFORMAT_ARGB8888);
    if (!icon) return;
    SDL_SetWindowIcon(window_, icon);
    SDL_FreeSurface(icon);
}

bool SdlRuntime::onSomeDisplay(int x, int y, int w, int /*h*/) {
    // At least a corner's worth of the title bar must be on a screen that exists now.
    for (int i = 0; i < SDL_GetNumVideoDisplays(); ++i) {
        SDL_Rect b;
        if (SDL_GetDisplayBounds(i, &b) != 0) continue;
        if (x + std::min(w, 100) > b.x && x < b.x + b.w - 50 && y >= b.y - 10 && y < b.y + b.h - 50) return true;
    }
    return false;
}

void SdlRuntime::savePlace() {
#ifdef NUBO_WEB
    return;  // the page places the canvas
#endif
    if (!window_) return;
    auto& prefs = UserPreferences::shared();
    prefs.set("fullscreen", (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0);
    if (window_w_ >= kMinWidth && window_h_ >= kMinHeight) {
        prefs.set("window_width", window_w_);
        prefs.set("window_height", window_h_);
    }
    if (placed_) {
        prefs.set("window_x", window_x_);
        prefs.set("window_y", window_y_);
    }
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
        double px = 0, py = 0;
#ifdef NUBO_WEB
        // Finger places are fractions of the canvas, which the picture fills.
        px = e.tfinger.x * width_;
        py = e.tfinger.y * height_;
#else
        int ww = 0, wh = 0;
        SDL_GetWindowSize(window_, &ww, &wh);
        windowToPicture(e.tfinger.x * ww, e.tfinger.y * wh, px, py);
#endif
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
            // Arrow keys tilt where there is no accelerometer; they also move the keyboard focus.
            updateTilt();
        }
        if (e.type == SDL_KEYUP) break;
        if (e.key.keysym.sym == SDLK_F11 ||
            ((e.key.keysym.sym == SDLK_RETURN || e.key.keysym.sym == SDLK_KP_ENTER) && (e.key.keysym.mod & KMOD_ALT))) {
            if (!e.key.repeat) toggleFullScreen(client);
            break;
        }
        if (e.key.keysym.sym == SDLK_AC_BACK) {
            if (!e.key.repeat) client.backKey();
            break;
        }
        // Held arrows and Page keys repeat, like a held key in any list; the rest act once.
        if (const int code = keyCode(e.key.keysym.sym, e.key.keysym.mod); code != 0) {
            const bool repeats = code == KeyCode::LEFT || code == KeyCode::RIGHT || code == KeyCode::UP ||
                                 code == KeyCode::DOWN || code == KeyCode::PAGE_UP || code == KeyCode::PAGE_DOWN ||
                                 code == KeyCode::BACKSPACE;
            if (!e.key.repeat || repeats) client.keyDown(code);
        }
        break;
    case SDL_CONTROLLERDEVICEADDED:
        if (SDL_IsGameController(e.cdevice.which)) {
            if (SDL_GameController* pad = SDL_GameControllerOpen(e.cdevice.which)) {
                pads_.push_back(pad);
                logLine(std::string("gamepad: ") + (SDL_GameControllerName(pad) ? SDL_GameControllerName(pad) : "unnamed"));
            }
        }
        break;
    case SDL_CONTROLLERDEVICEREMOVED:
        for (auto it = pads_.begin(); it != pads_.end(); ++it) {
            if (SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(*it)) == e.cdevice.which) {
                SDL_GameControllerClose(*it);
                pads_.erase(it);
                break;
            }
        }
        stick_x_ = 0;
        updateTilt();
        break;
    case SDL_CONTROLLERBUTTONDOWN:
        if (const int code = padKeyCode(e.cbutton.button); code != 0) client.keyDown(code);
        break;
    case SDL_CONTROLLERAXISMOTION:
        if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX) {
            stick_x_ = e.caxis.value;
            updateTilt();
        }
        break;
    case SDL_MOUSEWHEEL: {
        if (e.wheel.which == SDL_TOUCH_MOUSEID) break;
        double lines = e.wheel.y;
        if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) lines = -lines;
        int mx = 0, my = 0;
        SDL_GetMouseState(&mx, &my);
#ifdef NUBO_WEB
        // The mouse state is in CSS pixels, the picture in device pixels.
        if (int ww = 0, wh = 0; (SDL_GetWindowSize(window_, &ww, &wh), ww > 0 && wh > 0)) {
            mx = mx * width_ / ww;
            my = my * height_ / wh;
        }
#endif
        // SDL's wheel is positive away from the player, which scrolls a page up.
        client.wheel(-lines, mx, my);
        break;
    }
    case SDL_TEXTINPUT: client.textInput(e.text.text); break;
    case SDL_WINDOWEVENT:
        switch (e.window.event) {
        case SDL_WINDOWEVENT_FOCUS_LOST:
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_HIDDEN: setActive(false, client); break;
        case SDL_WINDOWEVENT_FOCUS_GAINED: setActive(true, client); break;
        case SDL_WINDOWEVENT_RESTORED:
            composer_->redrawAll();
            setActive(true, client);
            break;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SHOWN: composer_->redrawAll(); break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            // The window's pixels may have been made anew, even at the same size.
            composer_->redrawAll();
#ifdef NUBO_WEB
            // The event has CSS pixels; the canvas has already taken its device pixels.
            if (int w = 0, h = 0; SDL_GetRendererOutputSize(renderer_, &w, &h) == 0) resize(w, h, client);
#else
            resize(e.window.data1, e.window.data2, client);
#endif
            break;
        case SDL_WINDOWEVENT_MOVED:
            if (!(SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP)) {
                window_x_ = e.window.data1;
                window_y_ = e.window.data2;
                placed_ = true;
            }
            break;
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
