/*
 * Drives a two-state clip from two touch areas, an inner one sized to the clip and an outer one
 * grown by 20. Area callbacks lead to update(), which picks the frame, or to release(), which
 * repeats the same test and then runs the action, at once or through delayedCallbackFunction.
 * Buttons also enter themselves in one shared list, from which focusable() draws its answer. After
 * dispose() the clip, the areas and the action are gone and the other methods do nothing or return
 * empty results.
 */
#include "nubo/utils/Button.h"

#include <algorithm>

#include "nubo/platform/display/Clip.h"
#include "nubo/platform/display/Stage.h"
#include "nubo/utils/EventDispatch.h"
#include "nubo/utils/Sounds.h"

namespace nubo {

namespace {
// Plain pointers that keep no button alive, so the destructor has to take its entry out.
std::vector<Button*>& liveButtons() {
    static std::vector<Button*> all;
    return all;
}
} // namespace

Button::Button(std::shared_ptr<Clip> clip, Action action) : clip_(std::move(clip)), action_(std::move(action)) {
    liveButtons().push_back(this);
    // Has to come before setEnabled(), which sizes the touch areas from the frame on show.
    showFrame(up_frame_);
    setEnabled(true);
}

Button::~Button() {
    // Does nothing after an explicit dispose(). The list entry goes only here, so focusable() has
    // to skip disposed buttons.
    dispose();
    auto& all = liveButtons();
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
}

std::vector<Button*> Button::focusable(const EventDispatch* bus) {
    std::vector<Button*> out;
    for (Button* b : liveButtons()) {
        // bus_ is the bus that was on top at the last setEnabled(true), so asking for a newly
        // pushed bus leaves out the buttons made before it.
        if (b->disposed() || !b->enabled_ || !b->shown() || b->bus_.lock().get() != bus) continue;
        if (b->stageBounds().isEmpty()) continue;
        out.push_back(b);
    }
    return out;
}

Rect Button::stageBounds() const {
    if (!clip_ || !clip_->stage()) return {};
    return clip_->getBounds(clip_->stage());
}

void Button::showFrame(int frame) {
    if (!clip_) return;
    // A clip on the right frame that is still playing has to be stopped, so only a stopped one is
    // left alone.
    if (clip_->currentFrame() == frame && !clip_->isPlaying()) return;
    clip_->gotoAndStop(frame);
}

bool Button::shown() const { return clip_ && clip_->isShownOnSurface(); }

void Button::setFrames(int up, int down) {
    up_frame_ = up;
    down_frame_ = down;
    update();
}

void Button::setEnabled(bool on) {
    if (disposed()) return;
    enabled_ = on;
    if (on) {
        if (clip_) {
            // Measured once, on the frame shown now.
            const Rect bounds = clip_->getBounds(clip_.get());
            // The areas listen to the bus on top now; so does the keyboard focus on this button.
            bus_ = EventDispatch::sharedInstance();
            // An area that exists keeps its size. Disabling drops both, so the next enabling
            // measures the clip anew.
            if (!inner_) inner_ = TouchArea::rect(clip_, bounds);
            if (!outer_) outer_ = TouchArea::rect(clip_, bounds.inflated(20, 20));
            outer_->margin = true;
            // Areas are owned by the button and disposed with it, so a plain pointer is safe.
            inner_->onTouch = [this](TouchArea&) { update(); };
            inner_->onDrag = [this](TouchArea&) { update(); };
            inner_->onRelease = [this](TouchArea&) { release(); };
            outer_->onTouch = [this](TouchArea&) { update(); };
            outer_->onDrag = [this](TouchArea&) { update(); };
            outer_->onRelease = [this](TouchArea&) { update(); };
        }
    } else {
        if (inner_) inner_->dispose();
        if (outer_) outer_->dispose();
        inner_ = nullptr;
        outer_ = nullptr;
    }
    update();
}

void Button::update() {
    if (disposed() || !clip_) return;
    if (enabled_ && shown() && inner_ && inner_->isTouched() && outer_ && outer_->isTouchOver()) {
        // Drags call this again and again; the sound belongs to the change of frame and so plays
        // once per press.
        if (clip_->currentFrame() != down_frame_) {
            Sounds::sharedInstance().playSound("UI_click_01", "click", 0.2);
            clip_->gotoAndStop(down_frame_);
        }
    } else {
        showFrame(up_frame_);
    }
}

void Button::release() {
    if (disposed() || !clip_) return;
    // Comes before the tests, so a touch let go outside the slack also ends the pressed look.
    showFrame(up_frame_);
    if (releasing_ || !enabled_ || !shown() || !inner_ || !inner_->isTouched() || !outer_ || !outer_->isTouchOver())
        return;
    // Blocks a second release while the first action is still waiting to run.
    releasing_ = true;
    Sounds::sharedInstance().playSound("UI_click_02", "click", 0.1);
    std::weak_ptr<Button> weak = weak_from_this();
    // Whether a shared_ptr held the button is noted now, because a failed lock() later looks the
    // same for a destroyed button and for one never shared.
    Action run = [weak, this, owned = !weak.expired()] {
        std::shared_ptr<Button> self = weak.lock();
        // A button not held by a shared_ptr has no later; one that was disposed skips.
        if (owned && !self) return;
        if (disposed()) return;
        // A copy, since the action may dispose the button, which clears action_ during the call.
        // For a shared button, self keeps the object alive until releasing_ is written.
        Action action = action_;
        if (action) action();
        releasing_ = false;
    };
    if (delayedCallbackFunction) {
        if (weak.expired()) {
            run();  // nothing could tell us later whether the button still exists
        } else {
            delayedCallbackFunction(std::move(run));
        }
    } else {
        run();
    }
}

void Button::dispose() {
    if (!markDisposed()) return;
    if (inner_) inner_->dispose();
    if (outer_) outer_->dispose();
    inner_ = nullptr;
    outer_ = nullptr;
    clip_ = nullptr;
    action_ = nullptr;
}

} // namespace nubo
