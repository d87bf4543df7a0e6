#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "nubo/utils/Disposable.h"
#include "nubo/utils/TouchArea.h"

namespace nubo {

class Clip;
class EventDispatch;

// A two-state art clip as a push button: pressed look while a touch that began on it is
// over it (with 20 units of slack), a click, and its action on release.
class Button : public Disposable, public std::enable_shared_from_this<Button> {
public:
    using Action = std::function<void()>;

    // Runs a released button's action later; the app schedules it for the next logic frame.
    static inline std::function<void(Action)> delayedCallbackFunction;

    explicit Button(std::shared_ptr<Clip> clip, Action action = nullptr);
    ~Button() override;

    void setFrames(int up, int down);
    bool enabled() const { return enabled_; }
    void setEnabled(bool on);
    void dispose() override;

    const std::shared_ptr<Clip>& clip() const { return clip_; }
    bool releasing() const { return releasing_; }
    const std::shared_ptr<TouchArea>& innerArea() const { return inner_; }
    const std::shared_ptr<TouchArea>& outerArea() const { return outer_; }

    // Every live, enabled, visible button listening to the given bus, in making order: what
    // the keyboard focus can move over.
    static std::vector<Button*> focusable(const EventDispatch* bus);
    // Stage-pixel bounds of the clip, for the focus ring and key presses.
    Rect stageBounds() const;

private:
    bool shown() const;
    void update();
    void release();
    void showFrame(int frame);

    std::shared_ptr<Clip> clip_;
    Action action_;
    std::shared_ptr<TouchArea> inner_;
    std::shared_ptr<TouchArea> outer_;
    std::weak_ptr<EventDispatch> bus_;
    bool enabled_ = false;
    int up_frame_ = 1;
    int down_frame_ = 2;
    bool releasing_ = false;
};

} // namespace nubo
