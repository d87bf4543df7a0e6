/*
 * Carries a mini game from its start to the report of its result. The per-frame countdown fires
 * the timeout action, a subclass decides from there or from its own play, and the decision stops
 * the timer, plays a sound and swaps the picture for a closing clip whose end calls close().
 * gameover_ keeps the first decision, and clearing scene_ keeps the report from being made twice.
 * begin must come first, since close() has nobody to report to without a host.
 */
#include "orvane/minigames/MiniGame.h"

#include <cctype>
#include <cmath>

#include "nubo/platform/display/ArtLibrary.h"
#include "nubo/platform/display/Clip.h"
#include "nubo/simple/App.h"
#include "nubo/utils/FrameDispatch.h"
#include "nubo/utils/Sounds.h"
#include "orvane/game/rules/WaveJob.h"
#include "orvane/minigames/MiniGameHost.h"
#include "orvane/minigames/VisualTimer.h"

namespace orvane {

namespace {
// The casts are needed because std::tolower is undefined for negative char values.
bool sameIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}
} // namespace

MiniGame::MiniGame() = default;
MiniGame::~MiniGame() = default;

double MiniGame::stageWidth() {
    const int w = nubo::App::sharedInstance() ? nubo::App::screen().nominal_stage_width : 0;
    return w > 0 ? w : 480;
}

double MiniGame::stageHeight() {
    const int h = nubo::App::sharedInstance() ? nubo::App::screen().nominal_stage_height : 0;
    return h > 0 ? h : 320;
}

void MiniGame::begin(MiniGameHost* host, std::shared_ptr<WaveJob> wavejob) {
    scene_ = host;
    wavejob_ = std::move(wavejob);
    sprite()->setPosition((stageWidth() - 480) / 2, (stageHeight() - 320) / 2);
}

void MiniGame::beginScene(MiniGameHost* host, std::shared_ptr<WaveJob> wavejob, const std::string& symbol) {
    // The qualified call stays in the base; a virtual one would reach the subclass's begin, which
    // calls beginScene, and recurse. It must precede the next line, which replaces the position it
    // sets: on a 480 by 320 stage the origin moves from (0, 0) to (240, 160).
    MiniGame::begin(host, std::move(wavejob));
    sprite()->setPosition(stageWidth() / 2, stageHeight() / 2);
    addSceneClip(symbol);
}

const std::shared_ptr<nubo::Clip>& MiniGame::addSceneClip(const std::string& symbol) {
    scene_clip_ = nubo::ArtLibrary::shared().create(symbol);
    if (!scene_clip_) scene_clip_ = std::make_shared<nubo::Clip>();
    sprite()->addChild(scene_clip_);
    return scene_clip_;
}

int MiniGame::difficulty() const { return wavejob_ ? wavejob_->difficulty : 1; }

void MiniGame::close() {
    auto* host = scene_;
    if (!host) return;
    // Cleared before the report, so a close() made during it or later finds no host. Without a
    // wave job nothing is reported, yet the game still counts as closed.
    scene_ = nullptr;
    // Keep the wave job alive across the report: the host disposes of this node inside it.
    auto job = wavejob_;
    if (job) host->miniGameResult(*job, success_);
}

void MiniGame::beginTimer(int frames, Action on_timeout) {
    // A running countdown is dropped first, with its bar and action, so a restart does not leave
    // two bars.
    endTimer();
    timing_ = true;
    frames_left_ = frames;
    total_frames_ = frames;
    timeout_action_ = std::move(on_timeout);
    time_bar_ = VisualTimer::create(stageHeight());
    time_bar_->showTime(frames_left_, total_frames_);
    // The bar goes beside the game, in the mini game layer, above the game's picture.
    if (auto* layer = sprite()->parent()) {
        layer->addChild(time_bar_);
    } else {
        sprite()->addChild(time_bar_);
    }
}

void MiniGame::endTimer() {
    // The bar may hang in the host's layer rather than under this node, so it has to be taken out
    // explicitly, also when the node is disposed of.
    if (time_bar_) {
        time_bar_->removeFromParent();
        time_bar_ = nullptr;
    }
    timing_ = false;
    timeout_action_ = nullptr;
}

void MiniGame::onFrame() {
    if (timing_) {
        frames_left_ -= 1;
        if (time_bar_) time_bar_->showTime(frames_left_, total_frames_);
        if (frames_left_ <= 0) {
            // The action may lead to close(), where the host disposes of the node, so self holds
            // it through the action and endTimer(). The action is moved out first because deciding
            // the game calls endTimer(), which would otherwise clear the function while it runs. A
            // countdown begun inside the action is ended as well.
            auto self = shared_from_this();
            auto action = std::move(timeout_action_);
            timeout_action_ = nullptr;
            if (action) action();
            endTimer();
        }
    }
    SimpleNode::onFrame();
}

void MiniGame::dispose() {
    endTimer();
    scene_ = nullptr;
    SimpleNode::dispose();
}

const std::vector<std::string>& MiniGame::SUCCEED_SOUNDS() {
    static const std::vector<std::string> names{
        "UI_reward_01",   "UI_reward_02",   "UI_reward_03",   "UI_reward_04_last",
        "UI_reward_extra_01", "UI_sparkle_01", "UI_special_01", "UI_special_02",
        "UI_special_03",  "UI_special_04",  "UI_special_05",  "UI_special_06"};
    return names;
}

const std::vector<std::string>& MiniGame::FAIL_SOUNDS() {
    static const std::vector<std::string> names{"UI_fail_01", "UI_fail_fall_01", "UI_fail_negative_01",
                                                "UI_unavailable_01"};
    return names;
}

void MiniGame::succeed(std::shared_ptr<nubo::Clip> clip) { decide(true, std::move(clip)); }
void MiniGame::fail(std::shared_ptr<nubo::Clip> clip) { decide(false, std::move(clip)); }

void MiniGame::decide(bool success, std::shared_ptr<nubo::Clip> clip) {
    // The first decision stands; a later one changes neither the result nor the clip.
    if (gameover_) return;
    gameover_ = true;
    success_ = success;
    endTimer();
    if (success) {
        nubo::Sounds::sharedInstance().playAny(SUCCEED_SOUNDS(), 0.5);
    } else {
        nubo::Sounds::sharedInstance().playAny(FAIL_SOUNDS(), 1);
    }
    if (clip) playoutClip(std::move(clip), success ? "SuccessEnd" : "FailEnd", [this] { close(); });
}

void MiniGame::succeedWith(const std::string& symbol, Action also) {
    decideWith(true, nubo::ArtLibrary::shared().create(symbol), std::move(also));
}
void MiniGame::succeedWith(std::shared_ptr<nubo::Clip> clip, Action also) {
    decideWith(true, std::move(clip), std::move(also));
}
void MiniGame::failWith(const std::string& symbol, Action also) {
    decideWith(false, nubo::ArtLibrary::shared().create(symbol), std::move(also));
}
void MiniGame::failWith(std::shared_ptr<nubo::Clip> clip, Action also) {
    decideWith(false, std::move(clip), std::move(also));
}

void MiniGame::decideWith(bool success, std::shared_ptr<nubo::Clip> clip, Action also) {
    // Both are read before decide(), which sets gameover_ and takes the clip. A second call during
    // a play-out therefore does not cut it short with an early close().
    const bool deciding = !gameover_;
    const bool playout = clip != nullptr;
    decide(success, std::move(clip));
    if (also) also();
    // The report disposes of this node; the caller returns straight after.
    if (deciding && !playout) close();
}

void MiniGame::playoutClip(std::shared_ptr<nubo::Clip> clip, const std::string& label, Action then) {
    if (!clip) {
        if (then) then();
        return;
    }
    sprite()->removeChildren();
    sprite()->addChild(clip);
    int frame = 0;
    if (!label.empty()) {
        for (const auto& l : clip->labels())
            if (sameIgnoringCase(l.name, label)) frame = l.frame;
    }
    // With a label the follow-up runs after that many frames counted from now, while the clip
    // plays on: a label on frame 40 gives 40 frames. A label on frame 0 counts as none.
    if (frame > 0) {
        playOnce(clip);
        dispatch().inFrames(frame, std::move(then));
    } else {
        playOnce(clip, std::move(then));
    }
}

namespace {
void playFrom(const std::vector<std::string>& names, double volume) {
    nubo::Sounds::sharedInstance().playAny(names, volume);
}
} // namespace

void MiniGame::playTap(double volume) {
    playFrom({"UI_tap_01", "UI_tap_02", "UI_tap_03", "UI_tap_04", "UI_tap_05"}, volume);
}
void MiniGame::playSwipe(double volume) { playFrom({"UI_swipe_bright_01"}, volume); }
void MiniGame::playWoosh(double volume) { playFrom({"UI_whoosh_01", "UI_whoosh_02", "UI_whoosh_03"}, volume); }
void MiniGame::playImpact(double volume) {
    playFrom({"UI_extra_impact_01", "UI_extra_impact_02", "UI_extra_impact_03"}, volume);
}

double MiniGame::scaleDifficulty(int difficulty, double a, double b) {
    // x runs from 0 at difficulty 1 to 4 at difficulty 7. At difficulty 4, x is 2 and t is 1/3,
    // which the next step stretches to 0.2, so 270 to 80 gives 54 + 64 = 118. At 7 t is still
    // 0.04; from 9 on it is negative.
    const double x = (difficulty - 1) * (5.0 - 1.0) / (7.0 - 1.0);
    double t = 1.0 / (1.0 + x);
    t = t * (1.0 + 1.0 / 5.0) - 1.0 / 5.0;
    return a * t + b * (1.0 - t);
}

double MiniGame::scaleDifficulty(double a, double b) const { return scaleDifficulty(difficulty(), a, b); }

int MiniGame::frames(int difficulty, double a, double b) {
    const double v = scaleDifficulty(difficulty, a, b);
    return static_cast<int>(v + std::copysign(1e-9, v));
}

int MiniGame::frames(double a, double b) const { return frames(difficulty(), a, b); }
int MiniGame::counts(int difficulty, double a, double b) { return frames(difficulty, a, b); }
int MiniGame::counts(double a, double b) const { return frames(difficulty(), a, b); }

} // namespace orvane
