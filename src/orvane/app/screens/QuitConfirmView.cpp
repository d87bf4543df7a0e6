/*
 * Asks whether to quit and passes the answer on once. While the question is up it has its own
 * event bus on the stack, and each push must be matched by one pop: bus_pushed_ records whether
 * that is still owed, by stay() or else by dispose(). done_ lets only the first answer count.
 */
#include "orvane/app/screens/QuitConfirmView.h"

#include "nubo/platform/display/ArtLibrary.h"
#include "nubo/platform/host/Host.h"
#include "nubo/platform/host/KeyCode.h"
#include "nubo/tween/Easing.h"
#include "nubo/utils/EventDispatch.h"

namespace orvane {

QuitConfirmView::QuitConfirmView(double stage_width, double stage_height, std::function<void()> on_stay)
    : width_(stage_width), height_(stage_height), on_stay_(std::move(on_stay)) {}

QuitConfirmView::~QuitConfirmView() = default;

void QuitConfirmView::addedToScene() {
    clip_ = nubo::ArtLibrary::shared().create("QuitConfirmClip");
    // An empty clip when the art is missing: there are no buttons then, but Escape still answers.
    if (!clip_) clip_ = std::make_shared<nubo::Clip>();
    clip_->stop();
    clip_->setPosition((width_ - 480) / 2, (height_ - 320) / 2);
    sprite()->addChild(clip_);
    nubo::EventDispatch::pushSharedInstance();
    bus_pushed_ = true;
    if (auto panel = clip_->childAs<nubo::Clip>("panel")) {
        panel->setAlpha(0);
        tween(panel, nubo::Easing::easeOut(6), {{{"alpha", 1}}});
        if (auto b = panel->childAs<nubo::Clip>("btn_stay")) addButton(b, [this] { stay(); });
        if (auto b = panel->childAs<nubo::Clip>("btn_quit")) addButton(b, [this] { quit(); });
    }
    onKey([this](int code) {
        if (code == nubo::KeyCode::ESCAPE) {
            stay();
            return true;
        }
        return false;
    });
}

void QuitConfirmView::stay() {
    if (done_) return;
    done_ = true;
    if (bus_pushed_) {
        bus_pushed_ = false;
        nubo::EventDispatch::popSharedInstance();
    }
    // The holder removes this view; nothing of it may run afterwards.
    if (auto then = std::move(on_stay_)) then();
}

// The bus stays pushed here; dispose() pops it.
void QuitConfirmView::quit() {
    if (done_) return;
    done_ = true;
    nubo::Host::current().exit();
}

void QuitConfirmView::dispose() {
    if (bus_pushed_) {
        bus_pushed_ = false;
        nubo::EventDispatch::popSharedInstance();
    }
    on_stay_ = nullptr;
    SimpleNode::dispose();
}

} // namespace orvane
