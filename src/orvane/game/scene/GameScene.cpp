/*
 * Runs the wave cycle as a loop of steps that lead to one another: beginWave sends people to the
 * desks, onFrame sees them arrive and schedules the mini games, miniGameResult moves to the next
 * game or to endMiniGames, and that starts another wave or prepares an end view. current_job_
 * switches between the two halves: while it is set, the field and the score counter stand still.
 * paused_ cuts each frame down to the pause work, and its push of the event bus is matched by one
 * pop, in doResume or in dispose.
 */
#include "orvane/game/scene/GameScene.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "nubo/platform/display/ArtLibrary.h"
#include "nubo/platform/display/Clip.h"
#include "nubo/platform/display/DisplayContainer.h"
#include "nubo/platform/gpu/GpuImage.h"
#include "nubo/platform/gpu/GpuSprite.h"
#include "nubo/platform/display/Stage.h"
#include "nubo/platform/display/TextField.h"
#include "nubo/platform/host/DiagnosticOutput.h"
#include "nubo/platform/host/KeyCode.h"
#include "nubo/simple/App.h"
#include "nubo/tween/Easing.h"
#include "nubo/tween/TweenManager.h"
#include "nubo/utils/EventDispatch.h"
#include "nubo/utils/FrameDispatch.h"
#include "nubo/utils/Sounds.h"
#include "orvane/app/services/Analytics.h"
#include "orvane/app/services/GpuManager.h"
#include "orvane/app/services/Leaderboard.h"
#include "orvane/app/services/AppEnvironment.h"
#include "orvane/app/services/JobDetails.h"
#include "orvane/app/services/Sharing.h"
#include "orvane/app/services/Unlocks.h"
#include "orvane/game/scene/EnterInitialsView.h"
#include "orvane/game/scene/GameoverView.h"
#include "orvane/game/scene/InstructionsView.h"
#include "orvane/game/rules/Job.h"
#include "orvane/game/field/JobField.h"
#include "orvane/game/field/JobFieldPosition.h"
#include "orvane/game/field/TitleField.h"
#include "orvane/game/scene/PauseView.h"
#include "orvane/game/rules/Wave.h"
#include "orvane/game/rules/WaveJob.h"
#include "orvane/game/rules/WaveSequence.h"
#include "orvane/minigames/MiniGame.h"
#include "orvane/minigames/MiniGameFactory.h"

namespace orvane {

namespace {
// Below the header strip (32 units) and the pause button that hangs over it.
constexpr double NAME_BUBBLE_TOP = 44;
// Gap that showNewDesk keeps between a bubble and the left and right edges of the stage.
constexpr double NAME_BUBBLE_MARGIN = 6;
} // namespace

namespace {
// Names the sound channel, so that stopCounter can clear the very one countScore started.
const char* const COUNTER_KEY = "counter";

// Accepts a null clip and gives null back, so callers need only test the result.
std::shared_ptr<nubo::Clip> findClip(const std::shared_ptr<nubo::Clip>& in, std::string_view path) {
    return in ? in->findAs<nubo::Clip>(path) : nullptr;
}

// Walks the tree depth first and appends to `out`. The two casts are tested separately, and a null
// object fails both, so it adds nothing.
void collectTexts(const std::shared_ptr<nubo::DisplayObject>& object,
                  std::vector<std::shared_ptr<nubo::TextField>>& out) {
    if (auto text = std::dynamic_pointer_cast<nubo::TextField>(object)) out.push_back(text);
    if (auto container = std::dynamic_pointer_cast<nubo::DisplayContainer>(object))
        for (const auto& child : container->children())
            if (child) collectTexts(child, out);
}
} // namespace

// Alternates between two kinds of call: with no texts pending it creates the next symbol and
// gathers its texts, otherwise it measures up to three of them. A symbol with 7 texts therefore
// takes four calls: one to create it, then 3, 3 and 1. The progress lives in function statics, so
// the work is done once per process, however many scenes are made.
bool GameScene::prepareAhead() {
    static const char* const symbols[] = {"GameClip", "InstructionsClip"};
    static std::size_t next = 0;
    static std::vector<std::shared_ptr<nubo::TextField>> texts;
    // Creating a clip uses up the whole call, even if the symbol is absent or holds no text; true
    // then only means that the caller should ask again.
    if (texts.empty()) {
        if (next >= std::size(symbols)) return false;
        auto& library = nubo::ArtLibrary::shared();
        const char* name = symbols[next++];
        // The clip itself goes at the end of this statement; the texts live on through the
        // pointers in `texts`.
        if (library.has(name))
            if (auto clip = library.create(name)) collectTexts(clip, texts);
        return true;
    }
    for (int i = 0; i < TEXTS_PREPARED_PER_FRAME && !texts.empty(); ++i) {
        (void)texts.back()->textWidth();
        texts.pop_back();
    }
    return !texts.empty() || next < std::size(symbols);
}

GameScene::GameScene() = default;
GameScene::~GameScene() = default;

// Builds the scene in a fixed order: the run first, then the art and the mini game layer, then the
// field, and only then the intro or the first wave, because doSequence reads field_ and its
// captions.
void GameScene::addedToApp(nubo::App& app, const nubo::ScreenFit& screen) {
    Scene::addedToApp(app, screen);
    // A screen that reports no nominal size falls back to 480 by 320, since positions below are
    // worked out from these two values.
    width_ = screen.nominal_stage_width > 0 ? screen.nominal_stage_width : 480;
    height_ = screen.nominal_stage_height > 0 ? screen.nominal_stage_height : 320;
    wave_sequence_ = newRun();

    game_clip_ = nubo::ArtLibrary::shared().create("GameClip");
    // An empty clip stands in for missing art, so later lookups find nothing instead of meeting a
    // null pointer.
    if (!game_clip_) game_clip_ = std::make_shared<nubo::Clip>();
    game_clip_->stop();
    sprite()->addChild(game_clip_);

    minigame_layer_ = std::make_shared<nubo::DisplayContainer>();
    minigame_layer_->setName("minigame_layer");
    auto pause_button = findClip(game_clip_, "btn_pause");
    // Below the pause button, so it stays above every mini game.
    game_clip_->addChildAt(minigame_layer_, pause_button ? game_clip_->childIndex(*pause_button) : game_clip_->numChildren());

    auto score = game_clip_->findAs<nubo::TextField>("header.txt_score");
    if (score) {
        score->setText("0pts");
        score->setX(width_ - 240);
    }
    if (pause_button) {
        addButton(pause_button, [this] { doPause(); });
        pause_button->setX(width_ - 26);
    }
    if (auto progress = game_clip_->findAs<nubo::TextField>("header.txt_progress")) {
        // Must come before the loop below: the progress text takes the place life3 has in the art,
        // and the loop then moves life3 to x 80.
        if (auto life3 = findClip(game_clip_, "header.life3")) progress->setX(life3->x());
        progress->setText(std::to_string(Unlocks::sharedInstance().unlocked_jobs()) + "/15 mini games unlocked");
    }
    const double life_x[3] = {20, 50, 80};
    for (int i = 0; i < 3; ++i) {
        if (auto life = findClip(game_clip_, "header.life" + std::to_string(i + 1))) {
            life->setX(life_x[i]);
            // Stored left to right; loseLife takes from the back, so the rightmost icon goes
            // first.
            life_icons_.push_back(life);
        }
    }

    field_ = std::make_shared<JobField>(width_, height_);
    // The GPU layer is given the field's scene here, and dispose() takes it back.
    GpuManager::setScene(field_->scene);

    auto seen = Unlocks::sharedInstance().hasSeenIntro();
    // A missing value or one that is not a boolean counts as not seen; the type is tested first
    // because get<bool>() throws on any other JSON type. The flag turns true in doSequence, once
    // the cards have been left.
    if (!seen || !seen->is_boolean() || !seen->get<bool>()) {
        Unlocks::sharedInstance().setHasSeenIntro(false);
        doInstructions();
    } else {
        doSequence();
    }
    Analytics::sharedInstance().begin_game();
    Leaderboard::sharedInstance().beginRun();
    nubo::Sounds::sharedInstance().setBackgroundMusic("music_gameplay_loop", 0.4);
    onKey([this](int code) { return key(code); });
}

// Tests the states from the most exclusive down, and returns false for keys it leaves alone.
// endMiniGames sets the end view pointers before the views are attached, so Escape already leads
// to the title during the wait for the game-over panels.
bool GameScene::key(int code) {
    if (disposed() || paused_) return false;
    const bool escape = code == nubo::KeyCode::ESCAPE;
    const bool pause_key = code == 'p' || code == 'P';
    if (!escape && !pause_key) return false;
    // The end-of-run views: Escape leaves for the title as Continue does; the initials wait.
    if (gameover_view_) {
        if (escape) goToTitle();
        return escape;
    }
    if (initials_view_) return false;
    // Once the cards are ending, Escape falls through and pauses instead of ending them twice. P
    // pauses over the cards at any time.
    if (escape && instructions_view_ && !instructions_view_->ending()) {
        instructions_view_->end();
        return true;
    }
    doPause();
    return true;
}

void GameScene::focusLost() {
    // Coming back to a running countdown loses the mini game; the menu waits instead.
    if (disposed() || paused_ || gameover_view_ || initials_view_) return;
    // The cards have no countdown to lose, so they stay up without a pause menu until they are on
    // their way out.
    if (instructions_view_ && !instructions_view_->ending()) return;
    doPause();
}

// While paused, only the pause set and the menu are served. Otherwise the base class runs first,
// then the field and the score, and those two only between mini games.
void GameScene::onFrame() {
    // Holds the scene through the frame, since a step below may make the app replace it; the
    // disposed() test after Scene::onFrame() covers that case.
    auto self = shared_from_this();
    if (paused_) {
        nubo::PauseSet::applyPauseSet(pause_set_);
        // The local copy keeps the menu alive if its own frame leads to doResume, which clears
        // pause_view_.
        if (auto view = pause_view_) view->onFrame();
        return;
    }
    Scene::onFrame();
    if (disposed()) return;
    prepareTitleAhead();
    if (!current_job_) {
        field_->onFrame();
        if (waiting_for_people_ && field_->haveReachedJobs()) {
            // Cleared before scheduling, so the mini games are started once per wave and not again
            // on each frame that still finds everybody at a desk.
            waiting_for_people_ = false;
            dispatch().inFrames(2, [this] { startMiniGames(); });
        }
        countScore();
    }
}

void GameScene::prepareTitleAhead() {
    // Handed over again each time more of its sheets are made: a sheet's pictures are copied
    // soon after it is made, and its pixels can rest before the next sheet comes back.
    if (!title_ahead_wanted_ || title_ahead_made_ == TitleField::sceneryCount()) return;
    // Records the count only when an engine took the scenery, so without one the hand-over is
    // tried again on the next frame.
    const int made = TitleField::sceneryMade();
    if (made == title_ahead_made_) return;
    if (auto engine = GpuManager::engine()) {
        title_ahead_ = TitleField::scenery(static_cast<int>(width_), static_cast<int>(height_));
        engine->prepare(title_ahead_);
        title_ahead_made_ = made;
    }
}

// Moves the shown score toward the field's by 5 each frame, so a gain of 100 points takes 20
// frames. The sound starts with the first step and is stopped by the first frame that has nothing
// left to count.
void GameScene::countScore() {
    if (displayed_score_ < field_->visible_score) {
        displayed_score_ += COUNTER_STEP;
        if (auto score = game_clip_->findAs<nubo::TextField>("header.txt_score"))
            score->setText(std::to_string(displayed_score_) + "pts");
        if (!counter_sound_) {
            counter_sound_ = nubo::Sounds::sharedInstance().playSound("UI_counter_loop_01", COUNTER_KEY, 0.25, true);
        }
    } else {
        stopCounter();
    }
}

void GameScene::stopCounter() {
    if (!counter_sound_) return;
    counter_sound_ = nullptr;
    nubo::Sounds::sharedInstance().clearChannel(COUNTER_KEY);
}

void GameScene::doInstructions() {
    instructions_view_ = attach(std::make_shared<InstructionsView>(this));
}

// Entered straight from addedToApp when the intro was seen before. If the cards are up, this takes
// them down and records the intro as seen.
void GameScene::doSequence() {
    if (auto view = std::move(instructions_view_)) {
        instructions_view_ = nullptr;
        remove(view);
        Unlocks::sharedInstance().setHasSeenIntro(true);
    }
    for (std::size_t i = 0; i < field_->field_text.size() && i < 3; ++i) {
        const auto& caption = field_->field_text[i];
        caption->visible = true;
        caption->alpha = 0;
        nubo::Tween::Properties props;
        props.values = {{"alpha", 1}};
        props.delay = CAPTION_DELAYS[i];
        tween(caption, nubo::Easing::linear(5), std::move(props));
    }
    // The first wave does not wait for the captions: it starts 45 frames from now, while the third
    // caption has a delay of 170.
    dispatch().inFrames(FIRST_WAVE_DELAY, [this] { beginWave(wave_sequence_->next_wave()); });
}

// Puts up the desks of new roles before any people are sent, so that each person has a desk to go
// to. A null wave changes nothing, and current_wave_ keeps its old value.
void GameScene::beginWave(std::shared_ptr<Wave> wave) {
    if (!wave) return;
    current_wave_ = wave;
    for (const auto& job : wave->jobs())
        if (job->is_new) showNewDesk(job->job);
    waiting_for_people_ = true;
    if (wave->number == 1) {
        // The captured pointer keeps the wave alive for the 60 frames until its people set out.
        dispatch().inFrames(FIRST_PEOPLE_DELAY, [this, wave] { field_->beginWave(*wave); });
    } else {
        field_->beginWave(*wave);
    }
}

void GameScene::showNewDesk(const Job* job) {
    // One bubble at a time: when a wave brings two new roles, both desks are added but only the
    // second keeps its name bubble.
    removeNameBubble();
    auto place = field_->addJob(job);
    auto bubble = nubo::ArtLibrary::shared().create("JobNameBubble");
    if (!bubble || !place) return;
    name_bubble_ = bubble;
    // A top-row desk's bubble would rise past the header over the score and the pause button:
    // it comes down (and in from the edges) far enough to stay on the field.
    double x = place->position.x - 4, y = place->position.y - 56;
    // The box is in the bubble's own coordinates, so subtracting it turns limits for the edges
    // into limits for the origin. With box.y at -20, a desk at y 80 gives 24, which becomes 64 and
    // puts the top edge at 44.
    const auto box = bubble->getBounds(bubble.get());
    y = std::max(y, NAME_BUBBLE_TOP - box.y);
    // std::clamp needs its lower bound at or below the upper one, so the bubble may be at most the
    // stage width less 12 wide: 468 on a stage of 480.
    x = std::clamp(x, NAME_BUBBLE_MARGIN - box.x, width_ - NAME_BUBBLE_MARGIN - (box.x + box.width));
    bubble->setPosition(x, y);
    bubble->gotoAndStop(job->id + 1);
    bubble->setAlpha(0);
    game_clip_->addChild(bubble);
    nubo::Tween::Properties fade_in;
    fade_in.values = {{"alpha", 1}};
    fade_in.delay = 30;
    // The callbacks hold the bubble weakly, so a pending tween does not keep a bubble alive that
    // has already been taken away.
    std::weak_ptr<nubo::Clip> weak = bubble;
    fade_in.onComplete = [this, weak] {
        auto b = weak.lock();
        if (!b) return;
        nubo::Tween::Properties fade_out;
        fade_out.values = {{"alpha", 0}};
        fade_out.delay = 60;
        fade_out.onComplete = [this, weak] {
            auto gone = weak.lock();
            if (!gone) return;
            gone->removeFromParent();
            // A newer bubble may have taken the member by now; it must not be dropped on behalf of
            // this one.
            if (name_bubble_ == gone) name_bubble_ = nullptr;
        };
        tween(b, nubo::Easing::linear(15), std::move(fade_out));
    };
    tween(bubble, nubo::Easing::linear(3), std::move(fade_in));
}

void GameScene::removeNameBubble() {
    if (!name_bubble_) return;
    // The tweens go first, so a fade still running cannot act on a bubble that has left the stage.
    tweenManager().remove(name_bubble_);
    name_bubble_->removeFromParent();
    name_bubble_ = nullptr;
}

// Works on a copy of the wave's list, because nextMiniGame erases entries from it while endWave
// still needs the whole wave. An empty list or a finished run goes directly to endMiniGames.
void GameScene::startMiniGames() {
    minigame_jobs_ = current_wave_ ? current_wave_->jobs() : std::vector<std::shared_ptr<WaveJob>>{};
    dispatch().inFrames(1, [this] {
        if (!wave_sequence_->gameover() && !minigame_jobs_.empty()) {
            setHeaderVisible(false);
            nextMiniGame();
        } else {
            endMiniGames();
        }
    });
}

// Needs a non-empty minigame_jobs_; both callers test for that before calling.
void GameScene::nextMiniGame() {
    // countScore does not run while a job is current, so nothing else would end the sound during
    // the mini game.
    stopCounter();
    current_job_ = minigame_jobs_.front();
    minigame_jobs_.erase(minigame_jobs_.begin());
    dispatch().inFrames(2, [this] {
        // Only while a mini game is on: a game decided in under two frames leaves the field shown.
        if (!current_job_) return;
        field_->scene->visible = false;
        for (const auto& caption : field_->field_text) caption->visible = false;
    });
    removeNameBubble();
    auto game = MiniGameFactory::create(*current_job_->job);
    if (!game) {
        // A role with nothing to play counts as done, so the run goes on.
        nubo::logLine("no mini game for " + current_job_->job->minigame + "; counted as a success");
        // Keeps the job alive through the call below: miniGameResult takes a reference, while the
        // steps it starts replace or clear current_job_.
        auto job = current_job_;
        miniGameResult(*job, true);
        return;
    }
    current_game_ = attach(std::move(game), minigame_layer_.get());
    current_game_->begin(this, current_job_);
}

// Records the result before asking whether the run is over, then either plays the next job or
// closes the wave. Jobs still waiting when the run ends are not played.
void GameScene::miniGameResult(WaveJob& wavejob, bool success) {
    wavejob.setResult(success);
    // The local pointer holds the game until remove() has returned, as the member is already empty
    // by then.
    if (auto game = std::move(current_game_)) {
        current_game_ = nullptr;
        remove(game);
    }
    if (!minigame_jobs_.empty() && !wave_sequence_->gameover()) {
        nextMiniGame();
    } else {
        endMiniGames();
    }
}

void GameScene::endMiniGames() {
    // Read before current_job_ is cleared; the end views are built with this role.
    if (current_job_) last_job_ = current_job_->job;
    current_job_ = nullptr;
    field_->scene->visible = true;
    setHeaderVisible(true);
    if (current_wave_) field_->endWave(*current_wave_);
    // Failures are shown only now that the header is back. With 1 shown and 3 counted, two icons
    // drop together.
    while (displayed_failures_ < wave_sequence_->failures()) {
        ++displayed_failures_;
        loseLife();
    }
    if (wave_sequence_->gameover()) {
        field_->gameover();
        // Sheets let go for the run (the title's) are decoded again while it ends; the title's
        // town is handed to the GPU layer once they are back, not before (asking sooner would
        // decode them all in one frame).
        GpuManager::loadAllAhead();
        title_ahead_wanted_ = true;
        nubo::Sounds::sharedInstance().setBackgroundMusic("music_gameover");
        if (Leaderboard::sharedInstance().isNewBestScore(wave_sequence_->score())) {
            initials_view_ = std::make_shared<EnterInitialsView>(this, wave_sequence_, last_job_);
            dispatch().inFrames(INITIALS_DELAY, [this] {
                nubo::Sounds::sharedInstance().playSound("UI_special_01");
                showEndOfRun();
                attach(initials_view_);
            });
        } else {
            // Built now but attached 90 frames later. Its constructor submits the score, so the
            // reply can arrive during the wait, and key() and focusLost() already treat the run as
            // over.
            gameover_view_ = std::make_shared<GameoverView>(this, wave_sequence_, last_job_);
            dispatch().inFrames(GAMEOVER_DELAY, [this] {
                showEndOfRun();
                attach(gameover_view_);
            });
        }
        Analytics::sharedInstance().end_game();
    } else {
        beginWave(wave_sequence_->next_wave());
        // Runs 90 steps of walking in one go, so people are already on their way when the field
        // returns. Only wave 1 delays its people, and this point comes after it.
        for (int i = 0; i < CATCH_UP_UPDATES; ++i) field_->updateIncomingPeople();
    }
}

void GameScene::initialsDone(const std::shared_ptr<EnterInitialsView>& initials, std::shared_ptr<GameoverView> gameover) {
    attach(gameover);
    remove(initials);
    if (initials_view_ == initials) initials_view_ = nullptr;
    // Moved from last, because attach() above still needs the pointer.
    gameover_view_ = std::move(gameover);
}

// Both tweens aim at positions measured from the y before the rise: an icon at y 10 goes up to 4,
// then falls to 26 while it flattens and fades.
void GameScene::loseLife() {
    if (life_icons_.empty()) return;
    auto icon = life_icons_.back();
    life_icons_.pop_back();
    const double y0 = icon->y();
    nubo::Tween::Properties rise;
    rise.values = {{"y", y0 - 6}, {"scaleY", 1.2}};
    rise.delay = 30;
    std::weak_ptr<nubo::Clip> weak = icon;
    rise.onComplete = [this, weak, y0] {
        auto i = weak.lock();
        if (!i) return;
        nubo::Tween::Properties drop;
        drop.values = {{"y", y0 + 16}, {"scaleY", 0}, {"alpha", 0.1}};
        tween(i, nubo::Easing::easeIn(10), std::move(drop));
    };
    tween(icon, nubo::Easing::easeOut(5), std::move(rise));
}

void GameScene::setHeaderVisible(bool on) {
    if (auto header = game_clip_->childByName("header")) header->setVisible(on);
}

void GameScene::showEndOfRun() {
    // The end-of-run panels carry the score; the header and a pause button would peek out beside them.
    setHeaderVisible(false);
    if (auto pause = game_clip_->childByName("btn_pause")) pause->setVisible(false);
}

// The steps are undone in doResume. The menu is attached after the push, so it comes up with the
// new event bus already in place.
void GameScene::doPause() {
    if (paused_) return;
    paused_ = true;
    // Frames skip countScore while paused, so the sound would otherwise play on behind the menu.
    stopCounter();
    pause_set_ = nubo::PauseSet::getPauseSet(*minigame_layer_);
    nubo::EventDispatch::pushSharedInstance();
    // Keys bypass the event bus: the initials field behind the menu gets the keyboard back on resume.
    if (auto* stage = sprite()->stage()) {
        paused_focus_ = stage->focus();
        stage->setFocus(nullptr);
    }
    pause_view_ = attach(std::make_shared<PauseView>(this));
}

// Takes the menu down first, then brings back the event bus, the paused mini game layer and the
// keyboard focus. paused_ is cleared last.
void GameScene::doResume() {
    if (!paused_) return;
    if (auto view = std::move(pause_view_)) {
        pause_view_ = nullptr;
        remove(view);
    }
    nubo::EventDispatch::popSharedInstance();
    nubo::PauseSet::restorePauseSet(pause_set_);
    pause_set_.clear();
    // The field is held weakly: if it has gone, or is no longer on a stage, the focus stays where
    // it is.
    if (auto field = paused_focus_.lock())
        if (auto* stage = field->stage()) stage->setFocus(field);
    paused_focus_.reset();
    paused_ = false;
}

std::shared_ptr<WaveSequence> GameScene::newRun() {
    auto run = WaveSequence::create(JobDetails::allUnlockedJobs(), Unlocks::sharedInstance().last_unlock_job());
    // The listeners capture nothing, so the sequence may outlive the scene. Each failure replaces
    // the sharing content, so the latest failed role is the one shared.
    run->setFailureListener([](const WaveJob& wj) {
        Sharing::sharedInstance().setSharingContent(wj.job);
        Analytics::sharedInstance().event("fail", {{"game", wj.job->id}, {"difficulty", wj.difficulty}});
    });
    // Plays and success rates per role need the wins as well as the losses.
    run->setSuccessListener([](const WaveJob& wj) {
        Analytics::sharedInstance().event("success", {{"game", wj.job->id}, {"difficulty", wj.difficulty}});
    });
    return run;
}

void GameScene::goToTitle() {
    auto* app = this->app();
    if (!app) return;
    // An empty std::function tests false, so the installed factory is used unless makeTitleScene
    // has been set.
    auto& make = makeTitleScene ? makeTitleScene : title_scene_factory;
    if (!make) {
        AppEnvironment::debug_log("no title scene to go back to");
        return;
    }
    app->setScene(make());
}

// Does its work once; later calls return at the top. field_ is tested because it stays null until
// addedToApp has run.
void GameScene::dispose() {
    if (disposed()) return;
    stopCounter();
    // Quitting from the pause menu leaves the pause's bus on the stack otherwise.
    if (paused_) {
        paused_ = false;
        nubo::EventDispatch::popSharedInstance();
    }
    if (field_) field_->dispose();
    GpuManager::setScene(nullptr);
    title_ahead_ = nullptr;
    title_ahead_wanted_ = false;
    title_ahead_made_ = 0;
    current_game_ = nullptr;
    pause_view_ = nullptr;
    instructions_view_ = nullptr;
    initials_view_ = nullptr;
    gameover_view_ = nullptr;
    Scene::dispose();
}

} // namespace orvane
