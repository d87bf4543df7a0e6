/*
 * Runs the title screen: the town behind it, the menu buttons, the overlays they open and the way
 * into a game. addedToApp() builds it all, onFrame() moves the town and the bird, and dispose()
 * gives back the GPU scene and sheets. Overlays and the quit question are attached to modal_,
 * whose child count also tells onFrame() to hold the town still. Meanwhile work for later is
 * spread over frames: the play field by this scene, the remaining art and the first game frame by
 * chains on the app's dispatcher, which go on after the title is left.
 */
#include "orvane/app/screens/TitleScene.h"

#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "nubo/platform/io/HttpTransport.h"
#include "nubo/platform/display/ArtLibrary.h"
#include "nubo/platform/io/KeyValueStore.h"
#include "nubo/platform/display/Shape.h"
#include "nubo/platform/display/TextField.h"
#include "nubo/simple/App.h"
#include "nubo/tween/Easing.h"
#include "nubo/tween/TweenManager.h"
#include "nubo/utils/FrameDispatch.h"
#include "nubo/utils/Sounds.h"
#include "nubo/platform/host/KeyCode.h"
#include "orvane/app/screens/AboutView.h"
#include "orvane/app/screens/LoadingScene.h"
#include "orvane/app/screens/QuitConfirmView.h"
#include "orvane/app/services/Analytics.h"
#include "orvane/app/services/AppEnvironment.h"
#include "orvane/app/services/GpuManager.h"
#include "orvane/app/overlays/LeaderboardView.h"
#include "orvane/app/screens/RolesView.h"
#include "orvane/app/services/Leaderboard.h"
#include "orvane/app/services/Unlocks.h"
#include "orvane/game/scene/GameScene.h"
#include "orvane/game/rules/Job.h"
#include "orvane/game/field/JobField.h"
#include "orvane/game/field/TitleField.h"

namespace orvane {

namespace {

// Then, once the title's own opening has played, what the first game frame would load, a
// piece a frame.
constexpr int PREPARE_GAME_AFTER_FRAMES = 12;
// Goes on for as long as prepareAhead() returns true. `after` delays only the first piece; later
// ones follow a frame apart.
void prepareGameAheadEachFrame(nubo::FrameDispatch& frames, int after = 1) {
    frames.inFrames(after, [&frames] {
        if (GameScene::prepareAhead()) prepareGameAheadEachFrame(frames);
    });
}

// The art files the title did not need, one a frame once it is up (or sooner, on first use).
void readArtAheadEachFrame(nubo::FrameDispatch& frames) {
    // Once readAhead() returns false this chain ends and starts the game's one, so the two never
    // compete for the same frame.
    frames.inFrames(1, [&frames] {
        if (nubo::ArtLibrary::shared().readAhead())
            readArtAheadEachFrame(frames);
        else
            prepareGameAheadEachFrame(frames, PREPARE_GAME_AFTER_FRAMES);
    });
}

} // namespace

// Empty when there is nothing left to unlock, which addedToApp() takes as the sign to hide the
// bird. A job called Chef at 500 reads "Score 500pts to unlock the Chef mini game"; other unlocks
// show their name alone.
std::string TitleScene::unlockText() {
    auto next = Unlocks::sharedInstance().next_unlock();
    if (!next) return "";
    const std::string score = "Score " + std::to_string(next->score) + "pts to unlock ";
    if (next->type == "job" && next->job) return score + "the " + next->job->name + " mini game";
    return score + next->name;
}

std::string TitleScene::progressText() {
    return std::to_string(Unlocks::sharedInstance().unlocked_jobs()) + "/" + std::to_string(Job::COUNT) + " MINI GAMES";
}

void TitleScene::addedToApp(nubo::App& app, const nubo::ScreenFit& screen) {
    Scene::addedToApp(app, screen);
    const int w = screen.nominal_stage_width;
    const int h = screen.nominal_stage_height;
    field_ = std::make_shared<TitleField>(w, h);
    GpuManager::setScene(field_->scene());
    // The field's x4 sheets are four times the bytes: a slice a frame, they and the field's
    // stretched copies would be ready only well after a quick Play. There it is made at once.
    if (screen.asset_scale_factor > kFieldWaitsUpToScale) field_ahead_wait_ = kFieldAheadWaitFrames;
    // Called after the wait is settled: starting at its limit, the count lets the first call
    // through even with sheets still deferred.
    prepareFieldAhead();
    Leaderboard::sharedInstance().updateConfigurationIfRequired();

    clip_ = nubo::ArtLibrary::shared().create("TitleClip");
    if (clip_) {
        clip_->setPosition((w - 480) / 2.0, (h - 320) / 2.0);
        sprite()->addChild(clip_);
        fail_ = clip_->childByName("leaderboard_fail");
        bird_ = clip_->childByName("bird");
    }
    if (fail_) fail_->setVisible(false);
    // Added after the clip, so that overlays are drawn over the title and its buttons.
    modal_ = std::make_shared<nubo::DisplayContainer>();
    modal_->setName("modal");
    sprite()->addChild(modal_);

    std::weak_ptr<nubo::SimpleNode> weak = weak_from_this();
    // Two ticks on, the first title picture has been drawn: start-up timing reads this line.
    static bool first_title = true;
    // Static, so it holds for the whole process: a title remade for a new window size, or shown
    // again after a game, does not start a second set of chains. The callback captures the app's
    // dispatcher and not the scene, since the reading outlasts this title.
    if (std::exchange(first_title, false))
        dispatch().inFrames(2, [&frames = app.enterFrame()] {
            AppEnvironment::debug_log("title shown");
            nubo::HttpTransport::startUpFinished();
            readArtAheadEachFrame(frames);
        });
    // Ties a named button to a method. A button the art lacks is passed over, and a press that
    // arrives once the scene is disposed does nothing.
    auto bind = [this, weak](const char* name, void (TitleScene::*action)()) {
        auto button = clip_ ? clip_->childAs<nubo::Clip>(name) : nullptr;
        if (!button) return;
        addButton(button, [weak, action] {
            if (auto self = std::static_pointer_cast<TitleScene>(weak.lock()); self && !self->disposed())
                ((*self).*action)();
        });
    };
    bind("btn_play", &TitleScene::doPlay);
    bind("btn_leaderboard", &TitleScene::doLeaderboard);
    bind("btn_credits", &TitleScene::doCredits);
    bind("btn_roles", &TitleScene::doRoles);

    const std::string banner = unlockText();
    if (bird_) {
        // Only a container can hold the text field, hence the cast; a bird of another type flies
        // without a banner.
        if (banner.empty()) {
            bird_->setVisible(false);
        } else if (auto* bird = dynamic_cast<nubo::DisplayContainer*>(bird_.get())) {
            if (auto text = bird->findAs<nubo::TextField>("txt_unlock")) text->setText(banner);
        }
    }
    nubo::Sounds::sharedInstance().setBackgroundMusic("music_title");
    if (clip_) {
        if (auto progress = clip_->childAs<nubo::TextField>("unlock_progress")) progress->setText(progressText());
    }
    showUnsavedNotice(w, h);
    doUpdateDetails();
    onKey([weak](int code) {
        auto self = std::static_pointer_cast<TitleScene>(weak.lock());
        if (!self || self->disposed() || code != nubo::KeyCode::ESCAPE) return false;
        self->doAskQuit();
        return true;
    });
}

// quit_view_ is also the flag that the question is up: a second Escape while it is set does
// nothing.
void TitleScene::doAskQuit() {
    if (quit_view_ || disposed()) return;
    const auto& fit = screen();
    std::weak_ptr<nubo::SimpleNode> weak = weak_from_this();
    quit_view_ = std::make_shared<QuitConfirmView>(fit.nominal_stage_width, fit.nominal_stage_height, [weak] {
        auto self = std::static_pointer_cast<TitleScene>(weak.lock());
        if (!self || self->disposed()) return;
        // Removed a frame later: the button that answered is still running.
        self->dispatch().inFrames(1, [weak] {
            auto s = std::static_pointer_cast<TitleScene>(weak.lock());
            if (!s || s->disposed() || !s->quit_view_) return;
            // Moved out first, so quit_view_ is already empty while the view is being removed, and
            // the local keeps the view alive until that is over.
            auto view = std::move(s->quit_view_);
            s->quit_view_ = nullptr;
            s->remove(view);
        });
    });
    attach(quit_view_, modal_.get());
}

// Shown only if some store could not be saved. The text box of 440 sits 5 from each side of the
// 450-wide plate, and on a 568 x 320 stage the panel lands at 59, 236. After UNSAVED_NOTICE_FRAMES
// it fades over 15 frames; it then stays in the scene at alpha 0.
void TitleScene::showUnsavedNotice(int w, int h) {
    if (nubo::KeyValueStore::unsavedStores().empty()) return;
    auto notice = std::make_shared<nubo::TextField>();
    notice->setName("txt_unsaved");
    notice->setFont("Lato");
    notice->setBold(true);
    notice->setSize(13);
    notice->setColor(0xFFF8EC);
    notice->setAlign(nubo::TextAlign::Center);
    notice->setBox(440, 20);
    notice->setText(UNSAVED_NOTICE);
    auto panel = std::make_shared<nubo::DisplayContainer>();
    panel->setName("unsaved_notice");
    auto plate = std::make_shared<nubo::Shape>();
    plate->graphics().beginFill(0x2B2D42, 0.9);
    plate->graphics().drawRoundRect(0, 0, 450, 26, 12, 12);
    plate->graphics().endFill();
    panel->addChild(plate);
    notice->setPosition(5, 3);
    panel->addChild(notice);
    // Over the town's path, clear of the title and the buttons.
    panel->setPosition((w - 450) / 2.0, (h - 320) / 2.0 + 236);
    sprite()->addChild(panel);
    nubo::Tween::Properties fade;
    fade.values = {{"alpha", 0}};
    fade.delay = UNSAVED_NOTICE_FRAMES;
    tween(panel, nubo::Easing::linear(15), fade);
}

// A value that is missing or not a boolean counts as not seen and is written back as false. The
// alert shows until doRoles() has set the value.
void TitleScene::doUpdateDetails() {
    auto& unlocks = Unlocks::sharedInstance();
    auto met = unlocks.hasMetTeam();
    const bool seen = met && met->is_boolean() && met->get<bool>();
    if (!seen) unlocks.setHasMetTeam(false);
    if (auto alert = clip_ ? clip_->childByName("meet_alert") : nullptr) alert->setVisible(!seen);
}

void TitleScene::doPlay() {
    Analytics::sharedInstance().event("play");
    // setScene() disposes this scene while its method is still running; the local pointer keeps
    // the object alive until the return.
    auto keep = shared_from_this();
    if (nubo::App* a = app()) a->setScene(makeGameScene ? makeGameScene() : std::make_shared<GameScene>());
}

void TitleScene::doLeaderboard() {
    if (leaderboard_pending_) return;
    // Set before the request, so that an answer given during the call itself can clear it again.
    // Until the answer comes, further presses are ignored and one overlay at most results.
    leaderboard_pending_ = true;
    Analytics::sharedInstance().event("view_leaderboard_title");
    std::weak_ptr<nubo::SimpleNode> weak = weak_from_this();
    Leaderboard::sharedInstance().get_data([weak](const std::optional<nlohmann::json>& data) {
        if (auto self = std::static_pointer_cast<TitleScene>(weak.lock()); self && !self->disposed())
            self->leaderboardAnswered(data);
    });
}

// With data the board opens; without it the failure note shows for 30 frames and fades over 15.
void TitleScene::leaderboardAnswered(const std::optional<nlohmann::json>& data) {
    leaderboard_pending_ = false;
    if (data) {
        openOverlay(std::make_shared<LeaderboardView>(std::static_pointer_cast<nubo::Scene>(shared_from_this()), data));
        return;
    }
    if (!fail_) return;
    // A fade still running from an earlier failure starts over.
    tweenManager().remove(fail_.get());
    // Alpha has to be set back as well, because an earlier fade has left it at or on its way to 0.
    fail_->setVisible(true);
    fail_->setAlpha(1);
    nubo::Tween::Properties fade;
    fade.values = {{"alpha", 0}};
    fade.delay = 30;
    tween(fail_, nubo::Easing::linear(15), fade);
}

void TitleScene::doCredits() {
    Analytics::sharedInstance().event("view_credits");
    openOverlay(std::make_shared<AboutView>(std::static_pointer_cast<nubo::Scene>(shared_from_this())));
}

void TitleScene::doRoles() {
    Analytics::sharedInstance().event("view_roles");
    openOverlay(std::make_shared<RolesView>(std::static_pointer_cast<nubo::Scene>(shared_from_this())));
    // Written before doUpdateDetails() reads it, or the alert would stay up.
    Unlocks::sharedInstance().setHasMetTeam(true);
    doUpdateDetails();
}

void TitleScene::openOverlay(const std::shared_ptr<SlideUpView>& view) {
    attach(view, modal_.get());
}

// The base call may run a handler that changes the scene. The local pointer keeps the object alive
// through that, and the check after it stops work on a field that dispose() has already let go.
void TitleScene::onFrame() {
    auto keep = shared_from_this();
    Scene::onFrame();
    if (disposed()) return;
    prepareFieldAhead();
    // The town stands still behind an open overlay.
    if (field_ && modal_->numChildren() == 0) field_->onFrame();
    // The bird moves one point left each frame, with or without an overlay, and starts again from
    // the right once past its limit.
    if (bird_) {
        bird_->setX(bird_->x() - 1);
        if (bird_->x() < BIRD_LEFT_LIMIT) bird_->setX(BIRD_RESTART_X);
    }
}

// Called every frame until it has done its work once. A negative wait means there is no engine and
// ends the attempts for this scene; a set field_ahead_ means the field is ready.
void TitleScene::prepareFieldAhead() {
    if (field_ahead_ || field_ahead_wait_ < 0) return;
    auto engine = GpuManager::engine();
    if (!engine) {
        field_ahead_wait_ = -1;
        return;
    }
    // Made once the sheets put off at the start are decoded, a slice a frame: made sooner it
    // would decode them whole before the title's first picture.
    if (GpuManager::deferredCount() > 0 && field_ahead_wait_++ < kFieldAheadWaitFrames) return;
    const auto& fit = screen();
    field_ahead_ = std::make_shared<JobField>(fit.nominal_stage_width, fit.nominal_stage_height);
    engine->prepare(field_ahead_->scene);
}

// The check at the top matters beyond saving work: a late second call would take away the GPU
// scene that the next screen may have set. The fields go first, then the GPU layer's scene, and
// only then the sheets they were drawn from.
void TitleScene::dispose() {
    if (disposed()) return;
    quit_view_ = nullptr;
    if (auto f = std::move(field_)) f->dispose();
    if (auto f = std::move(field_ahead_)) f->dispose();
    GpuManager::setScene(nullptr);
    // Nothing else draws the title's own sheets; they are decoded again while a run ends.
    GpuManager::releaseSheets(LoadingScene::titleOnlySheets());
    Scene::dispose();
}

// A new size gets a new title built from the start; an open overlay or quit question is not
// carried over.
std::shared_ptr<nubo::Scene> TitleScene::remake() { return std::make_shared<TitleScene>(); }

} // namespace orvane
