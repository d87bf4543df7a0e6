/*
 * Runs a play-along game in which a random queue of notes is asked for one at a time and each must
 * be answered with its key. A note moves from queue_notes_ to next_note_ in playNextNote, which
 * also slides its bubble in. Touches and number keys meet in pressKey, which compares the press
 * with next_note_ and then schedules the following note, completes the song or fails. The flags
 * did_succeed_ and did_fail_ close the game to further presses and to the timeout. The keyboard
 * listener has to be removed at either ending or on disposal.
 */
#include "orvane/minigames/ExecSupportGame.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "nubo/platform/display/ArtLibrary.h"
#include "nubo/platform/display/Clip.h"
#include "nubo/platform/display/Stage.h"
#include "nubo/platform/display/TextField.h"
#include "nubo/platform/host/Random.h"
#include "nubo/simple/App.h"
#include "nubo/tween/TweenManager.h"
#include "nubo/utils/FrameDispatch.h"
#include "nubo/utils/Sounds.h"
#include "nubo/utils/TouchArea.h"
#include "orvane/app/services/AppEnvironment.h"
#include "orvane/minigames/MiniGameHost.h"

namespace orvane {

namespace {
constexpr const char* TRUMPET_CHANNEL = "trumpet_notes";
constexpr const char* PIANO_CHANNEL = "piano_notes";
} // namespace

int ExecSupportGame::timeLimit(int difficulty) { return frames(difficulty, 210, 90); }
int ExecSupportGame::noteCount(int difficulty) { return counts(difficulty, 3, 6); }
int ExecSupportGame::delayFor(int difficulty) { return frames(difficulty, 10, 6); }

void ExecSupportGame::begin(MiniGameHost* host, std::shared_ptr<WaveJob> wavejob) {
    beginScene(host, std::move(wavejob), "EA_Minigame");

    delay_ = delayFor(difficulty());
    for (int n = 1; n <= KEYS; ++n) setupKey(keys_[static_cast<std::size_t>(n - 1)], n);

    const int notes = noteCount(difficulty());
    for (int i = 0; i < notes; ++i) {
        // One number from 1 to 6 serves as the bubble's frame, the key to press and the sound
        // suffix. Draws are independent, so the same note can come twice in a row.
        const int note = nubo::Random::below(KEYS) + 1;
        auto bubble = nubo::ArtLibrary::shared().create("EA_Bubble");
        if (!bubble) bubble = std::make_shared<nubo::Clip>();
        bubble->gotoAndStop(note);
        // Places run 130, 236, 342 and so on, the same formula playNextNote uses when it moves the
        // queue up.
        bubble->setPosition(QUEUE_X + QUEUE_SPACING * i, BUBBLE_Y);
        bubble->setScaleX(QUEUE_SCALE);
        bubble->setScaleY(QUEUE_SCALE);
        sprite()->addChild(bubble);
        queue_notes_.push_back({bubble, note});
    }

    if (!AppEnvironment::isiOS() && !AppEnvironment::isAndroid()) {
        if (auto prompt = sceneClip()->childAs<nubo::TextField>("txt_instruction")) prompt->setText(DESKTOP_PROMPT);
    }
    if (auto* app = nubo::App::sharedInstance()) {
        if (const auto& stage = app->stage()) {
            key_stage_ = stage;
            // The listener holds a bare this, so its id is kept for stopListeningToKeys to remove
            // it before the game goes away.
            key_listener_ = stage->addKeyListener([this](int code) { keyDown(code); });
        }
    }

    // Sets the alphas now, so the far bubbles do not show at full strength before the first
    // onFrame.
    fadeQueue();
    dispatch().inFrames(delay_, [this] { playNextNote(); });
    beginTimer(timeLimit(difficulty()), [this] {
        if (!did_succeed_ && !did_fail_) doFailEnding();
    });
}

void ExecSupportGame::onFrame() {
    MiniGame::onFrame();
    fadeQueue();
}

void ExecSupportGame::fadeQueue() {
    for (const auto& waiting : queue_notes_) {
        const auto& bubble = waiting.bubble;
        const double right = bubble->x() + bubble->width() / 2;
        // A bubble whose right edge is at 220 gets (240 - 220) / 40 = 0.5; at 200 or less it is
        // opaque, at 240 or more invisible.
        bubble->setAlpha(std::clamp((DESIGN_RIGHT - right) / QUEUE_FADE, 0.0, 1.0));
    }
}

void ExecSupportGame::setupKey(Key& key, int number) {
    key.note = number;
    key.clip = sceneClip()->childAs<nubo::Clip>("key" + std::to_string(number));
    // A key without art gets no touch area, but its number is already set and the keyboard can
    // still press it.
    if (!key.clip) return;
    key.rest_y = key.clip->y();
    auto area = nubo::TouchArea::rect(sprite(), key.clip->getBounds(sprite().get()));
    area->onTouch = [this, number](nubo::TouchArea&) { onTouchBegin(number); };
    addDisposable(area);
}

void ExecSupportGame::onTouchBegin(int number) { pressKey(number); }

void ExecSupportGame::keyDown(int key_code) {
    // The stage hears keys under the pause menu too.
    if (scene() && scene()->paused()) return;
    // The upper bound is '7', exclusive, so only '1' to '6' pass; '4' - '0' gives key 4.
    if (key_code >= '1' && key_code < '1' + KEYS) pressKey(key_code - '0');
}

void ExecSupportGame::pressKey(int number) {
    if (did_succeed_ || did_fail_ || number < 1 || number > KEYS) return;
    Key& key = keys_[static_cast<std::size_t>(number - 1)];
    if (key.is_touched) return;
    // Without its art a failure reports at once, and the host may let go of this game then.
    const auto keep = shared_from_this();

    // Sounds before the match is checked, so wrong presses and presses made before the first note
    // are heard too.
    nubo::Sounds::sharedInstance().playSound("MG_exec_ass_piano_0" + std::to_string(number), PIANO_CHANNEL, 1);
    key.is_touched = true;
    if (key.clip) {
        key.clip->setY(key.rest_y + KEY_DROP);
        nubo::Tween::Properties back{{{"y", key.rest_y}}};
        back.delay = KEY_HOLD_FRAMES;
        // The key frees up one frame after it has risen: 4 held + 2 rising + 1 = 7 frames, the
        // same pace as the branch without art.
        back.onComplete = [this, number] {
            dispatch().inFrames(1, [this, number] { keys_[static_cast<std::size_t>(number - 1)].is_touched = false; });
        };
        tween(key.clip, nubo::Easing::easeOut(KEY_RISE_FRAMES), std::move(back));
    } else {
        // Without its art the key still takes presses at the same pace.
        dispatch().inFrames(KEY_HOLD_FRAMES + KEY_RISE_FRAMES + 1, [&key] { key.is_touched = false; });
    }

    // Until the first playNextNote has run there is nothing to match, and a press only makes its
    // sound.
    if (!next_note_) return;
    if (number != next_note_->note) {
        doFailEnding();
        return;
    }
    // The matched note stays in next_note_ until playNextNote replaces it delay_ frames later. An
    // empty queue means it was the last one.
    if (!queue_notes_.empty()) {
        dispatch().inFrames(delay_, [this] { playNextNote(); });
    } else {
        completeSong();
    }
}

void ExecSupportGame::playNextNote() {
    // A second match asked for more notes than were left: the current note stays, to be
    // matched again.
    if (queue_notes_.empty()) return;
    auto& tweens = tweenManager();
    if (next_note_) {
        const auto& leaving = next_note_->bubble;
        tweens.remove(leaving.get());
        // With a delay of 10 this takes 9 frames, so the old bubble is gone just before the new
        // one arrives. It has left queue_notes_, so fadeQueue does not overwrite this alpha.
        tween(leaving, nubo::Easing::linear(static_cast<int>(std::floor(0.9 * delay_))),
              {{{"x", leaving->x() + LEAVE_DX}, {"alpha", 0}}});
    }
    next_note_ = queue_notes_.front();
    queue_notes_.pop_front();
    // Places, not steps: a note asked for while the last move is still under way ends up
    // where it belongs all the same.
    const auto& bubble = next_note_->bubble;
    tweens.remove(bubble.get());
    tween(bubble, nubo::Easing::easeOut(delay_), {{{"x", QUEUE_X + ARRIVE_DX}, {"scaleX", 1}, {"scaleY", 1}}});
    const std::string trumpet = "MG_exec_ass_trumpet_0" + std::to_string(next_note_->note);
    // The name is captured by value because next_note_ may have moved on by then; the trumpet
    // sounds as the bubble arrives.
    dispatch().inFrames(delay_, [trumpet] {
        nubo::Sounds::sharedInstance().playSound(trumpet, TRUMPET_CHANNEL, 0.5);
    });
    // The front note is already popped, so index 0 is the next in line and moves to 130, index 1
    // to 236.
    for (std::size_t i = 0; i < queue_notes_.size(); ++i) {
        const auto& waiting = queue_notes_[i].bubble;
        tweens.remove(waiting.get());
        tween(waiting, nubo::Easing::easeInOut(delay_), {{{"x", QUEUE_X + QUEUE_SPACING * static_cast<double>(i)}}});
    }
}

void ExecSupportGame::completeSong() {
    // The timer keeps running, but its callback does nothing once this is set.
    did_succeed_ = true;
    stopListeningToKeys();
    const auto& bubble = next_note_->bubble;
    tweenManager().remove(bubble.get());
    tween(bubble, nubo::Easing::linear(LAST_LEAVE_FRAMES), {{{"x", bubble->x() + LAST_LEAVE_DX}, {"alpha", 0}}});
    addDisposable(nubo::Sounds::sharedInstance().playSound("crowd_medium", {}, 0.5));
    dispatch().inFrames(SUCCEED_DELAY, [this] { succeedWith("EA_Success"); });
}

void ExecSupportGame::doFailEnding() {
    auto& sounds = nubo::Sounds::sharedInstance();
    // Cuts off notes still sounding before the trombone, which is played without either channel
    // name.
    sounds.clearChannel(TRUMPET_CHANNEL);
    sounds.clearChannel(PIANO_CHANNEL);
    // Must be set before failWith, which can report to the host at once.
    did_fail_ = true;
    stopListeningToKeys();
    failWith("EA_Fail", [&sounds] { sounds.playSound("MG_exec_ass_trombone_02", {}, 0.5); });
}

void ExecSupportGame::stopListeningToKeys() {
    // May be called repeatedly: an ending calls it and dispose calls it again, and by then the id
    // is 0 and nothing is removed twice.
    if (auto stage = key_stage_.lock(); stage && key_listener_) stage->removeKeyListener(key_listener_);
    key_stage_.reset();
    key_listener_ = 0;
}

void ExecSupportGame::dispose() {
    stopListeningToKeys();
    MiniGame::dispose();
}

} // namespace orvane
