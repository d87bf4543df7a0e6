/*
 * Slides a menu up from the bottom edge of the stage and waits for a choice. Resuming slides it
 * back down and only then calls the scene's doResume(), whereas quitting goes to the title at
 * once. Both check and set the same closing flag, so only the first of them takes effect. The
 * sound button switches in place and leaves the menu open.
 */
#include "orvane/game/scene/PauseView.h"

#include "nubo/platform/display/ArtLibrary.h"
#include "nubo/platform/display/Clip.h"
#include "nubo/platform/host/KeyCode.h"
#include "nubo/tween/Easing.h"
#include "nubo/utils/Button.h"
#include "nubo/utils/FrameDispatch.h"
#include "nubo/utils/Sounds.h"
#include "orvane/app/overlays/VolumeControl.h"
#include "orvane/app/services/Analytics.h"
#include "orvane/app/services/Unlocks.h"
#include "orvane/game/scene/GameScene.h"

namespace orvane {

PauseView::PauseView(GameScene* scene) : scene_(scene) {}

void PauseView::addedToScene() {
    const double W = scene_ ? scene_->stageWidth() : 480;
    const double H = scene_ ? scene_->stageHeight() : 320;
    clip_ = nubo::ArtLibrary::shared().create("PauseClip");
    if (!clip_) clip_ = std::make_shared<nubo::Clip>();
    clip_->stop();
    clip_->setPosition((W - 480) / 2, (H - 320) / 2);
    sprite()->addChild(clip_);

    menu_ = clip_->childAs<nubo::Clip>("menu_clip");
    // Without a menu there is no way to resume: let the game go on.
    if (!menu_) dispatch().inFrames(1, [this] { resume(); });
    if (menu_) {
        // The stage's bottom edge in the clip's coordinates: on a stage 360 high the clip stands
        // at 20, so this is 340. resume() slides the menu back to it.
        bottom_ = H - clip_->y();
        menu_->setPosition(W - clip_->x() - 150, bottom_);
        // The curve passes 1, so the menu climbs to about 211 (1.03 times RISE) before it settles
        // at 205.
        tween(menu_, nubo::Easing::custom({0, 0.3, 0.55, 0.75, 0.9, 1, 1.02, 1.03, 1.02, 1}),
              {{{"y", bottom_ - RISE}}});
        if (auto b = menu_->childAs<nubo::Clip>("btn_resume")) addButton(b, [this] { resume(); });
        if (auto b = menu_->childAs<nubo::Clip>("btn_quit")) addButton(b, [this] { quit(); });
        if (auto b = menu_->childAs<nubo::Clip>("btn_audio")) {
            audio_button_ = addButton(b, [this] { toggleSound(); });
            showSoundFrames();
        }
        // Beside the menu, rising with it.
        volume_ = std::make_shared<VolumeControl>();
        attach(volume_, menu_.get());
        volume_->sprite()->setPosition(-VOLUME_OFFSET_X, VOLUME_OFFSET_Y);
    }
    onKey([this](int code) {
        if (code != nubo::KeyCode::ESCAPE && code != 'p' && code != 'P') return false;
        resume();
        return true;
    });
}

// Reads the stored setting, so toggleSound() has to store the new one before it calls this.
void PauseView::showSoundFrames() {
    if (!audio_button_) return;
    if (Unlocks::sharedInstance().sounds_enabled()) {
        audio_button_->setFrames(1, 2);
    } else {
        audio_button_->setFrames(3, 4);
    }
}

void PauseView::resume() {
    if (closing_) return;
    closing_ = true;
    auto* scene = scene_;
    // With no menu to slide away, the scene resumes at once.
    if (!menu_) {
        if (scene) scene->doResume();
        return;
    }
    nubo::Tween::Properties props;
    props.values = {{"y", bottom_}};
    props.onComplete = [scene] {
        if (scene) scene->doResume();
    };
    tween(menu_, nubo::Easing::easeIn(5), std::move(props));
}

void PauseView::quit() {
    if (closing_) return;
    closing_ = true;
    Analytics::sharedInstance().end_game();
    Analytics::sharedInstance().event("quit");
    if (scene_) scene_->goToTitle();
}

void PauseView::toggleSound() {
    auto& unlocks = Unlocks::sharedInstance();
    const bool on = !unlocks.sounds_enabled();
    unlocks.set_sounds_enabled(on);
    nubo::Sounds::sharedInstance().setEnabled(on);
    showSoundFrames();
}

void PauseView::dispose() {
    // Cleared before the base class tidies up, so a later call finds no scene or button to act on.
    scene_ = nullptr;
    audio_button_ = nullptr;
    volume_ = nullptr;
    SimpleNode::dispose();
}

} // namespace orvane
