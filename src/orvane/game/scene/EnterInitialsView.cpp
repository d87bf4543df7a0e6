/*
 * Shows the initials form and hands over to the game-over view once the player finishes.
 * addedToScene() routes pointer and key input here and fills the field with the stored initials;
 * onFrame() keeps the text in capitals. The button, the Enter key and a closing keyboard all end
 * in done(), which saves the initials and schedules the change of view. Whatever input routing is
 * switched on at the start has to be switched off again, by done() or, if the view is cut short,
 * by dispose().
 */
#include "orvane/game/scene/EnterInitialsView.h"

#include <algorithm>
#include <cctype>

#include "nubo/platform/display/ArtLibrary.h"
#include "nubo/platform/display/Clip.h"
#include "nubo/platform/display/Stage.h"
#include "nubo/platform/display/TextField.h"
#include "nubo/simple/App.h"
#include "nubo/utils/FrameDispatch.h"
#include "nubo/utils/TouchArea.h"
#include "orvane/app/services/Leaderboard.h"
#include "orvane/game/scene/GameScene.h"
#include "orvane/game/scene/GameoverView.h"
#include "orvane/game/rules/WaveSequence.h"

namespace orvane {

namespace {
std::string upper(std::string s) {
    // Taking the character as unsigned char matters: std::toupper is undefined for negative values
    // other than EOF, which bytes above 127 can be in a plain char.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return s;
}
} // namespace

EnterInitialsView::EnterInitialsView(GameScene* scene, std::shared_ptr<WaveSequence> sequence, const Job* last_job)
    : scene_(scene), sequence_(std::move(sequence)), last_job_(last_job) {}

void EnterInitialsView::addedToScene() {
    const double W = scene_ ? scene_->stageWidth() : 480;
    const double H = scene_ ? scene_->stageHeight() : 320;
    if (auto* app = nubo::App::sharedInstance()) {
        app->setPointerToChildren(true);
        if (auto* stage = app->stage().get()) {
            key_stage_ = stage;
            key_listener_ = stage->addKeyListener([this](int key) { keyDown(key); });
        }
    }
    clip_ = nubo::ArtLibrary::shared().create("EnterInitialsClip");
    // An empty clip stands in if the symbol cannot be made, so the code below needs no null checks
    // on it.
    if (!clip_) clip_ = std::make_shared<nubo::Clip>();
    clip_->stop();
    // Centres a 480 x 320 area: a stage 568 wide shifts the clip right by 44, and without a scene
    // the fallback size gives no shift.
    clip_->setPosition((W - 480) / 2, (H - 320) / 2);
    sprite()->addChild(clip_);

    field_ = clip_->findAs<nubo::TextField>("txt_initials");
    if (auto score = clip_->findAs<nubo::TextField>("txt_score"))
        score->setText(std::to_string(sequence_ ? sequence_->score() : 0) + "pts");
    if (field_) {
        field_->setText(Leaderboard::sharedInstance().getInitials());
        // A press empties the field so the player can type; the keyboard comes a frame later.
        const auto box = field_->getBounds(sprite().get());
        field_area_ = addDisposable(nubo::TouchArea::rect(sprite(), box));
        field_area_->onTouch = [this](nubo::TouchArea&) {
            if (done_ || !field_) return;
            field_->setText("");
            dispatch().inFrames(1, [this] { focusField(); });
        };
        focusField();
    }
    if (auto b = clip_->childAs<nubo::Clip>("btn_continue")) addButton(b, [this] { done(); });
}

void EnterInitialsView::stopListeningToKeys() {
    if (key_stage_ && key_listener_) key_stage_->removeKeyListener(key_listener_);
    // Clearing both makes a second call harmless, which dispose() relies on after done().
    key_stage_ = nullptr;
    key_listener_ = 0;
}

void EnterInitialsView::focusField() {
    if (!field_ || done_) return;
    if (auto* stage = field_->stage()) stage->setFocus(field_);
}

void EnterInitialsView::onFrame() {
    SimpleNode::onFrame();
    if (field_ && !done_) {
        const auto up = upper(field_->text());
        // Writes back only if a letter changed, so the field is not reset on frames without
        // lower-case input.
        if (up != field_->text()) field_->setText(up);
    }
}

void EnterInitialsView::keyDown(int key_code) {
    // Stage key listeners hear keys under the pause menu too.
    if (scene_ && scene_->paused()) return;
    if (key_code == ENTER_KEY) done();
}

void EnterInitialsView::typeText(const std::string& utf8) {
    if (!field_ || done_) return;
    if (!field_->hasFocus()) focusField();
    field_->typeText(utf8);
}

void EnterInitialsView::done() {
    // An empty field keeps the view open, and done_ lets just the first of several finishing
    // signals through.
    if (done_ || !field_ || field_->text().empty()) return;
    done_ = true;
    stopListeningToKeys();
    if (auto* stage = field_->stage()) stage->setFocus(nullptr);
    if (auto* app = nubo::App::sharedInstance()) app->setPointerToChildren(false);
    // Converted again here because text typed since the last onFrame() may still be in lower case.
    Leaderboard::sharedInstance().setInitials(upper(field_->text()));
    auto view = std::make_shared<GameoverView>(scene_, sequence_, last_job_);
    auto* scene = scene_;
    // The callback's own reference keeps this view alive until the scene receives both views five
    // frames later.
    auto self = std::static_pointer_cast<EnterInitialsView>(shared_from_this());
    dispatch().inFrames(5, [scene, view, self] {
        if (scene) scene->initialsDone(self, view);
    });
}

void EnterInitialsView::dispose() {
    stopListeningToKeys();
    // After done() the focus and pointer routing are already released, so this branch serves a
    // view that never finished.
    if (!done_) {
        // Ended from outside (quit): the keyboard goes with the view.
        if (field_ && field_->hasFocus())
            if (auto* stage = field_->stage()) stage->setFocus(nullptr);
        if (auto* app = nubo::App::sharedInstance()) app->setPointerToChildren(false);
    }
    scene_ = nullptr;
    SimpleNode::dispose();
}

} // namespace orvane
