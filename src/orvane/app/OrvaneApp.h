#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "nubo/simple/App.h"
#include "orvane/app/services/AppEnvironment.h"

namespace nubo {
class Clip;
}

namespace orvane {

// The game's entry object: 480 x 320 layout, asset resolution, a catch-up frame when the
// device falls behind, pause on deactivation, the back key, platform flags, debug log.
class OrvaneApp : public nubo::App {
public:
    OrvaneApp();
    ~OrvaneApp() override;

    // Platform flags, set in begin() from the host's manufacturer text.
    static bool isiOS();
    static bool isAndroid();
    // One line of diagnostics (and the debug overlay when one is attached).
    static void debug_log(std::string_view text);
    // A clip with a text field `txt` that shows the last lines of the log; null detaches.
    static void attachDebugOverlay(std::shared_ptr<nubo::Clip> overlay);
    static constexpr std::size_t DEBUG_LINES = AppEnvironment::DEBUG_LINES;

    // The first scene; a LoadingScene unless set (tests, tools).
    static inline std::function<std::shared_ptr<nubo::Scene>()> makeFirstScene;

    // Tests and the headless runner may set the platform flags directly.
    static void setPlatformFlags(bool ios, bool android);

    void start(std::shared_ptr<nubo::Stage> stage) override;
    nubo::ScreenFit getScreenFit(const std::shared_ptr<nubo::Stage>& stage) override;
    void begin() override;
    void setScene(std::shared_ptr<nubo::Scene> scene) override;
    // The runtime's frame event: one logic frame, two after a gap of 50 ms or more.
    void onFrame() override;

    // Application events from the runtime.
    void activate();
    void deactivate();
    // A link could not be opened on this machine: the address is shown for a few seconds.
    void showLinkNotice(const std::string& url);
    static constexpr const char* LINK_NOTICE = "No web browser could be opened. The address is:";
    static constexpr int LINK_NOTICE_FRAMES = 180;
    const std::shared_ptr<nubo::DisplayObject>& linkNotice() const { return link_notice_; }

    // The process is ending (window closed, Quit, a signal): what analytics has open is closed.
    void shutdown();
    // The hardware back key: exits at once. True means the key was taken (no default action).
    bool backKey();

    // True while a run keeps its layout at a new window size until it ends.
    bool refitPending() const { return refit_pending_; }

    bool applicationIsActive() const { return application_is_active_; }
    double lastFrameTime() const { return last_frame_time_; }

    // 1000 / 30 * 1.5: a gap this long runs one extra logic frame.
    static constexpr double CATCH_UP_MS = 1000.0 / 30.0 * 1.5;

protected:
    void screenChanged(const nubo::ScreenFit& fit) override;

private:
    // Takes the fit for the whole screen: layout, asset suffix and the GPU layer's viewport.
    void takeFullFit(const nubo::ScreenFit& fit);

    bool application_is_active_ = false;
    bool refit_pending_ = false;
    std::shared_ptr<nubo::DisplayObject> link_notice_;
    double last_frame_time_;
};

} // namespace orvane
