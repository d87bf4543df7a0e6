/*
 * Gives overlay views their common life: open an art clip, take over the input bus, slide up, and
 * slide away again on Escape or the close button. openClip() comes first, because makeScrollList()
 * puts its list inside that clip if there is one; slideIn() then starts the motion. doClose()
 * hands the bus back and leaves the holder once the slide ends, while dispose() covers a view that
 * goes away earlier.
 */
#include "orvane/app/overlays/SlideUpView.h"

#include "nubo/platform/host/KeyCode.h"

#include "nubo/platform/display/ArtLibrary.h"
#include "nubo/platform/display/Shape.h"
#include "nubo/tween/Easing.h"
#include "nubo/utils/EventDispatch.h"
#include "nubo/utils/ScrollBehaviour.h"
#include "nubo/utils/TouchArea.h"

namespace orvane {

// Without a holder the scene itself is the one the view is later removed from.
SlideUpView::SlideUpView(std::shared_ptr<nubo::Scene> scene, std::shared_ptr<nubo::SimpleNode> holder)
    : scene_(scene), holder_(holder ? holder : std::shared_ptr<nubo::SimpleNode>(scene)) {
    if (scene) screen_ = scene->screen();
}

SlideUpView::~SlideUpView() = default;

double SlideUpView::stageWidth() const { return screen_.nominal_stage_width; }
double SlideUpView::stageHeight() const { return screen_.nominal_stage_height; }

std::shared_ptr<nubo::Clip> SlideUpView::openClip(const std::string& symbol) {
    clip_ = nubo::ArtLibrary::shared().create(symbol);
    // The close button is placed in the clip's coordinates, so x is subtracted again there: with a
    // stage of 568 and x = 44 it sits at 504 in the clip, 548 on the stage.
    const double x = (stageWidth() - CLIP_WIDTH) / 2;
    if (clip_) {
        clip_->setX(x);
        sprite()->addChild(clip_);
    }
    // Happens even when the clip is missing. bus_pushed_ records that one pop is owed, so that the
    // push is undone exactly once.
    nubo::EventDispatch::pushSharedInstance();
    bus_pushed_ = true;
    // The handlers hold the view weakly so that they do not keep it alive. The view must already
    // be owned by a shared_ptr, so this cannot run from a constructor.
    std::weak_ptr<nubo::SimpleNode> me = weak_from_this();
    onKey([me](int code) {
        auto self = std::static_pointer_cast<SlideUpView>(me.lock());
        if (!self || code != nubo::KeyCode::ESCAPE) return false;
        self->doClose();
        return true;
    });
    auto close = clip_ ? clip_->childAs<nubo::Clip>("btn_close") : nullptr;
    if (close) {
        // 20 points from the right edge of the screen, however wide it is.
        close->setX(stageWidth() - x - 20);
        std::weak_ptr<nubo::SimpleNode> weak = weak_from_this();
        addButton(close, [weak] {
            if (auto self = std::static_pointer_cast<SlideUpView>(weak.lock())) self->doClose();
        });
    }
    return clip_;
}

void SlideUpView::makeScrollList() {
    const double w = stageWidth();
    const double h = stageHeight();
    outer_ = std::make_shared<nubo::DisplayContainer>();
    outer_->setName("scroll_outer");
    outer_->setY(LIST_TOP);
    inner_ = std::make_shared<nubo::DisplayContainer>();
    inner_->setName("scroll_inner");
    auto mask = std::make_shared<nubo::Shape>();
    mask->graphics().beginFill(0xffffff);
    mask->graphics().drawRect(0, 0, w, h - LIST_TOP);
    mask->graphics().endFill();
    // Serves as the clipping shape alone; its white fill is not meant to be seen.
    mask->setVisible(false);
    outer_->addChild(mask);
    outer_->addChild(inner_);
    outer_->setMask(mask);
    // Over the clip's backdrop, under its header strip, close button and hints.
    if (clip_) {
        // Cancels the clip's own offset, so the list starts at the left edge of the stage and its
        // mask spans the full width.
        outer_->setX(-clip_->x());
        clip_->addChildAt(outer_, clip_->numChildren() > 0 ? 1 : 0);
    } else {
        sprite()->addChild(outer_);
    }
    area_ = addDisposable(nubo::TouchArea::rect(outer_, {0, 0, w, h}));
    scroll_ = addDisposable(std::make_shared<nubo::ScrollBehaviour>(area_));
    std::weak_ptr<nubo::SimpleNode> weak = weak_from_this();
    scroll_->onUpdate = [weak](nubo::ScrollBehaviour& s) {
        auto self = std::static_pointer_cast<SlideUpView>(weak.lock());
        if (!self || !self->inner_) return;
        // The content moves against the offset: scrolled down by 30, inner_ goes to -30, before
        // align() adjusts it.
        const double y = self->screen_.align(-s.offset().y);
        self->inner_->setY(y);
        self->scrolled(y);
    };
    // One wheel notch moves three lines of about 16 points; Page keys a screenful.
    onWheel([weak](double lines, nubo::Point) {
        auto self = std::static_pointer_cast<SlideUpView>(weak.lock());
        return self && self->scroll_ && self->scroll_->scrollBy({0, lines * WHEEL_LINE});
    });
    onKey([weak](int code) {
        auto self = std::static_pointer_cast<SlideUpView>(weak.lock());
        if (!self || !self->scroll_) return false;
        // The visible list less 40 points, so a strip of the old page stays in view.
        const double page = self->stageHeight() - LIST_TOP - 40;
        if (code == nubo::KeyCode::PAGE_DOWN) return self->scroll_->scrollBy({0, page});
        if (code == nubo::KeyCode::PAGE_UP) return self->scroll_->scrollBy({0, -page});
        return false;
    });
}

void SlideUpView::slideIn() {
    // Starts one full stage height down, out of sight, before the tween brings it to 0.
    sprite()->setY(stageHeight());
    tween(sprite(), nubo::Easing::easeOut(SLIDE_FRAMES), {{{"y", 0}}});
}

void SlideUpView::doClose() {
    // Escape and the button can both come again during the slide-out; the flag is not reset, so
    // there is one closing tween.
    if (closing_) return;
    closing_ = true;
    std::weak_ptr<nubo::SimpleNode> weak = weak_from_this();
    nubo::Tween::Properties out;
    out.values = {{"y", stageHeight()}};
    out.onComplete = [weak] {
        auto self = std::static_pointer_cast<SlideUpView>(weak.lock());
        if (!self) return;
        if (self->bus_pushed_) {
            // Cleared before the pop, so a dispose() that follows from the removal does not pop a
            // second time.
            self->bus_pushed_ = false;
            nubo::EventDispatch::popSharedInstance();
        }
        if (auto holder = self->holder_.lock()) holder->remove(self);
    };
    tween(sprite(), nubo::Easing::easeIn(SLIDE_FRAMES), out);
}

void SlideUpView::onFrame() {
    // A closing tween can finish in this frame and remove the view from its holder; this reference
    // keeps it alive until the method returns.
    auto keep = shared_from_this();
    SimpleNode::onFrame();
    if (auto s = scroll_) s->tick();
}

void SlideUpView::dispose() {
    // Disposed while still up (its scene ended): the input goes back all the same.
    if (bus_pushed_) {
        bus_pushed_ = false;
        nubo::EventDispatch::popSharedInstance();
    }
    // Once these are empty, the wheel and page key handlers and the tick in onFrame() do nothing.
    scroll_.reset();
    area_.reset();
    SimpleNode::dispose();
}

} // namespace orvane
