/*
 * Runs a matching puzzle with two rotating blocks, each holding a chosen kind that has to equal a
 * hidden wanted kind. Touches change a choice at once and replace that block's queue of animation
 * frames, and onFrame then plays one queued frame per block per tick. The handle, or the timer
 * running out, leads to launch, which shuts off input, lets the queues drain and then has resolve
 * compare choices with wanted kinds. A match plays two success clips in a row; anything else
 * builds the failure clip.
 */
#include "orvane/minigames/HRGame.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "nubo/platform/display/ArtLibrary.h"
#include "nubo/platform/display/Clip.h"
#include "nubo/platform/host/Random.h"
#include "nubo/utils/FrameDispatch.h"
#include "nubo/utils/Sounds.h"
#include "nubo/utils/TouchArea.h"

namespace orvane {

namespace {

// The second addition keeps negative input in 0..3: -1 gives -1 % 4 = -1, then 3. Callers rely on
// this when they step below kind 0.
int wrap(int kind) { return ((kind % HRGame::KINDS) + HRGame::KINDS) % HRGame::KINDS; }

// Kinds count from 0 and clip frames from 1, so kind 0 shows frame 1 and kind 3 frame 4. A part
// that the clip lacks is skipped.
void showKind(nubo::DisplayContainer& clip, const std::string& path, int kind) {
    if (auto part = clip.findAs<nubo::Clip>(path)) part->gotoAndStop(wrap(kind) + 1);
}

void playNamed(const std::string& name) { nubo::Sounds::sharedInstance().playSound(name, {}, 1); }

} // namespace

// Gives 70, 10, 30 and 50 for kinds 0 to 3; the shift by three puts kind 1 on the lowest frame.
int HRGame::restingFrame(int kind) { return 20 * wrap(kind + 3) + 10; }

std::vector<int> HRGame::get_animate_frames(int from, int to) {
    // The difference is brought into -2..2 to take the shorter way round. From 3 to 0 it is -3,
    // which becomes 1, so the turn runs forward; half turns keep the sign they came with.
    int k = to - from;
    while (k > 2) k -= 4;
    while (k < -2) k += 4;
    const int ra = restingFrame(from);
    const int rb = restingFrame(to);
    // Forward turns run up to the target's rest, backward ones run down from the old rest and then
    // jump to the new one. From 0 to 1 this gives 70, 2, 4, 6, 8, 10, so crossing the end of the
    // strip needs no special case.
    if (k > 0) return {ra, rb - 8, rb - 6, rb - 4, rb - 2, rb};
    return {ra, ra - 1, ra - 3, ra - 5, ra - 7, rb};
}

int HRGame::timeLimit(int difficulty) { return frames(difficulty, 270, 80); }

void HRGame::begin(MiniGameHost* host, std::shared_ptr<WaveJob> wavejob) {
    beginScene(host, std::move(wavejob), "Human_Minigame");
    auto handle = sceneClip()->childAs<nubo::Clip>("btn_hire");
    if (handle) handle->gotoAndStop(1);

    const int frames = timeLimit(difficulty());

    top_selection_ = nubo::Random::below(KINDS);
    bottom_selection_ = nubo::Random::below(KINDS);
    // Both blocks start on a wrong kind.
    do {
        top_user_selection_ = nubo::Random::below(KINDS);
    } while (top_user_selection_ == top_selection_);
    do {
        bottom_user_selection_ = nubo::Random::below(KINDS);
    } while (bottom_user_selection_ == bottom_selection_);

    // Each Block points at this game's own choice and frame queue, so the block handlers serve
    // both blocks and the accessors see every change.
    top_ = Block{sceneClip()->childAs<nubo::Clip>("block_top"), nullptr, &top_user_selection_, &top_animate_frames_, false};
    bottom_ = Block{sceneClip()->childAs<nubo::Clip>("block_bottom"), nullptr, &bottom_user_selection_,
                    &bottom_animate_frames_, false};

    // The starting turns: the top block swings back into place, the bottom one forward, later.
    for (int f : get_animate_frames(top_user_selection_ + 1, top_user_selection_)) top_animate_frames_.push_back(f);
    // The start kind may be -1 here; restingFrame wraps it, and the difference of 1 still means
    // forward.
    const auto bottom_turn = get_animate_frames(bottom_user_selection_ - 1, bottom_user_selection_);
    // Eight extra copies of the first frame hold the bottom block still, making its queue 14 long
    // against 6 for the top.
    for (int i = 0; i < 8; ++i) bottom_animate_frames_.push_back(bottom_turn.front());
    for (int f : bottom_turn) bottom_animate_frames_.push_back(f);
    stepBlock(top_);
    stepBlock(bottom_);

    showWanted(*sceneClip());

    beginTimer(frames, [this] {
        if (!has_launched_) launch();
    });

    makeBlockArea(top_, -55, 110);
    makeBlockArea(bottom_, -50, 100);
    if (handle) {
        touch_handle_ = nubo::TouchArea::rect(handle, nubo::Rect{-60, -95, 100, 190});
        touch_handle_->onTouch = [this](nubo::TouchArea&) { onHandleTouchBegin(); };
        addDisposable(touch_handle_);
    }
}

void HRGame::makeBlockArea(Block& block, double top, double height) {
    if (!block.clip) return;
    block.area = nubo::TouchArea::rect(block.clip, nubo::Rect{-100, top, 200, height});
    Block* b = &block;
    block.area->onTouch = [this, b](nubo::TouchArea&) { onBlockTouchBegin(*b); };
    block.area->onDrag = [this, b](nubo::TouchArea&) { onBlockTouchMove(*b); };
    block.area->onRelease = [this, b](nubo::TouchArea&) { onBlockTouchEnd(*b); };
    addDisposable(block.area);
}

void HRGame::onBlockTouchBegin(Block& block) { block.did_drag = false; }

// A drag turns the block once, as soon as it passes 5 units sideways. did_drag then blocks further
// turns until the next touch, and also keeps the release from counting as a tap.
void HRGame::onBlockTouchMove(Block& block) {
    if (block.did_drag || has_launched_ || !block.area) return;
    const auto d = block.area->dragDistance();
    if (!d || std::abs(d->x) <= 5) return;
    block.did_drag = true;
    playSwipe();
    if (d->x < 0) {
        turn(block, *block.choice + 1);
    } else {
        turn(block, *block.choice - 1);
    }
}

void HRGame::onBlockTouchEnd(Block& block) {
    if (block.did_drag || has_launched_) return;
    playTap();
    turn(block, *block.choice + 1);
}

// The choice changes immediately while the picture catches up over six frames. Assigning drops
// whatever was left of an earlier turn, so the new one starts from the resting frame of the
// previous choice even if that was never reached.
void HRGame::turn(Block& block, int to) {
    const int from = *block.choice;
    *block.choice = wrap(to);
    // get_animate_frames picks the direction from the kinds; one step either way is unambiguous.
    const auto frames = get_animate_frames(from, *block.choice);
    block.frames->assign(frames.begin(), frames.end());
}

void HRGame::onHandleTouchBegin() {
    if (has_launched_) return;
    launch();
}

void HRGame::stepBlock(Block& block) {
    if (block.frames->empty()) return;
    const int f = block.frames->front();
    block.frames->pop_front();
    if (block.clip) block.clip->gotoAndStop(f);
}

void HRGame::onFrame() {
    stepBlock(top_);
    stepBlock(bottom_);
    MiniGame::onFrame();
}

// Setting the flag first makes the choices final, since the touch handlers and the timer action
// all test it. The wait is the longer of the two queues, so both blocks are at rest before the
// result shows: with 5 and 13 frames left it is 13.
void HRGame::launch() {
    has_launched_ = true;
    for (auto* area : {&top_.area, &bottom_.area, &touch_handle_}) {
        if (*area) (*area)->dispose();
    }
    const int wait = static_cast<int>(std::max(top_animate_frames_.size(), bottom_animate_frames_.size()));
    if (wait == 0) {
        resolve();
    } else {
        dispatch().inFrames(wait, [this] { resolve(); });
    }
}

// Compares the choices rather than the displayed frames, and both halves must match. The failure
// clip gets wanted and chosen kinds alike, so it shows the mismatch.
void HRGame::resolve() {
    playNamed("UI_switch_01");
    dispatch().inFrames(4, [] { playNamed("UI_whoosh_03"); });
    if (top_user_selection_ == top_selection_ && bottom_user_selection_ == bottom_selection_) {
        showSuccess1();
        return;
    }
    auto end = nubo::ArtLibrary::shared().create("Human_Fail");
    if (end) {
        showWanted(*end);
        showChosen(*end);
    }
    failWith(end, [this] { dispatch().inFrames(10, [] { playNamed("MG_human_fail_01"); }); });
}

void HRGame::showSuccess1() {
    auto first = nubo::ArtLibrary::shared().create("Human_Success1");
    if (first) {
        showWanted(*first);
        showChosen(*first);
    }
    // Not decided yet: the countdown runs on under the first play-out, and its action is spent.
    playoutClip(first, "SuccessEnd", [this] { showSuccess2(); });
}

// Only here is the win declared, through succeedWith. The upper body follows the player's choice,
// which equals the wanted kind by now.
void HRGame::showSuccess2() {
    auto second = nubo::ArtLibrary::shared().create("Human_Success2");
    if (second) {
        showWanted(*second);
        showKind(*second, "body_upper_success", top_user_selection_);
    }
    succeedWith(second,
                [this] { addDisposable(nubo::Sounds::sharedInstance().playSound("MG_human_success_01", {}, 1)); });
}

void HRGame::showWanted(nubo::DisplayContainer& clip) const {
    showKind(clip, "body_upper_dark", top_selection_);
    showKind(clip, "body_upper_light", top_selection_);
    showKind(clip, "body_lower_dark", bottom_selection_);
    showKind(clip, "body_lower_light", bottom_selection_);
}

void HRGame::showChosen(nubo::DisplayContainer& clip) const {
    showKind(clip, "character_launch.character_top_back", top_user_selection_);
    showKind(clip, "blocks.box_body_upper_front", top_user_selection_);
    showKind(clip, "character_launch.character_bottom", bottom_user_selection_);
    showKind(clip, "blocks.box_body_lower", bottom_user_selection_);
}

} // namespace orvane
