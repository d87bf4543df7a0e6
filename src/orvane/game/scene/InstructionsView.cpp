/*
 * Pages through a row of cards by sliding the group that holds them sideways. Keys, clicks and
 * long enough drags all lead to one step that changes the page number and slides the group; the
 * new card's animation starts once the slide is done. Going on from the last card, skipping and
 * missing art all end in the same closing step, which takes effect once, fades the view out and
 * then has the scene run doSequence().
 */
#include "orvane/game/scene/InstructionsView.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "nubo/platform/display/ArtLibrary.h"
#include "nubo/platform/display/Clip.h"
#include "nubo/platform/display/TextField.h"
#include "nubo/platform/host/KeyCode.h"
#include "nubo/simple/App.h"
#include "nubo/tween/Easing.h"
#include "nubo/tween/TweenManager.h"
#include "nubo/utils/FrameDispatch.h"
#include "nubo/utils/TouchArea.h"
#include "orvane/game/scene/GameScene.h"

namespace orvane {

namespace {
// Puts the target at its start height at once, so it waits there during the delay. A missing
// target still runs done, so that what hangs on the arrival, such as makeTouchArea(), happens
// without that piece of art.
void tweenY(nubo::SimpleNode& node, const std::shared_ptr<nubo::DisplayObject>& target, double from, double to,
            int delay, nubo::Tween::Action done = nullptr) {
    if (!target) {
        if (done) done();
        return;
    }
    target->setY(from);
    nubo::Tween::Properties props;
    props.values = {{"y", to}};
    props.delay = delay;
    props.onComplete = std::move(done);
    node.tween(target, nubo::Easing::easeOut(20), std::move(props));
}
} // namespace

InstructionsView::InstructionsView(GameScene* scene) : scene_(scene) {
    if (scene_) {
        width_ = scene_->stageWidth();
        height_ = scene_->stageHeight();
    }
}

// The group's x is relative to the clip, so the clip's own offset is taken off. On a stage 568
// wide the clip stands at 44, which gives 284 - 44 = 240 for page 0 and 240 - 568 = -328 for page
// 1.
double InstructionsView::pagePosition(int p) const {
    // The group sits at W / 2 on the stage; the clip itself is offset to centre the 480 area.
    const double clip_x = clip_ ? clip_->x() : 0;
    return width_ / 2 - p * width_ - clip_x;
}

void InstructionsView::addedToScene() {
    clip_ = nubo::ArtLibrary::shared().create("InstructionsClip");
    if (!clip_) {
        // Without its art there is nothing to page through: hand over to the game.
        clip_ = std::make_shared<nubo::Clip>();
        // Put off by a frame so that the rest of this method has run before end() closes the view.
        dispatch().inFrames(1, [this] { end(); });
    }
    clip_->stop();
    // Must come before the cards are laid out, because pagePosition() reads the clip's x.
    clip_->setPosition((width_ - 480) / 2, (height_ - 320) / 2);
    sprite()->addChild(clip_);

    if (auto modal = clip_->childByName("modal")) {
        modal->setAlpha(0);
        tween(modal, nubo::Easing::linear(20), {{{"alpha", 1}}});
    }
    group_ = clip_->childAs<nubo::Clip>("instructionsGroup");
    auto nav = clip_->childByName("pageNavigation");
    auto skip = clip_->childAs<nubo::Clip>("btnSkipIntro");
    tweenY(*this, group_, 170 + height_, 170, 10);
    tweenY(*this, nav, 280 + height_, 280, 10, [this] { makeTouchArea(); });
    tweenY(*this, skip, 280 + height_, 280, 20);
    if (skip) addButton(skip, [this] { end(); });
    addHint();
    onKey([this](int code) {
        if (ending_) return false;
        switch (code) {
        case nubo::KeyCode::RIGHT:
        case nubo::KeyCode::DOWN:
        case nubo::KeyCode::PAGE_DOWN: swipe(true); return true;
        case nubo::KeyCode::LEFT:
        case nubo::KeyCode::UP:
        case nubo::KeyCode::PAGE_UP: swipe(false); return true;
        default: return false;
        }
    });

    if (group_) {
        group_->stop();
        for (int i = 0; i < CARDS; ++i) {
            auto card = group_->childAs<nubo::Clip>("InstructionCard0" + std::to_string(i + 1));
            // The cards stand one stage width apart, the first from -197.5 to 197.5 in the group,
            // so the neighbours of the shown card lie off the stage.
            if (card) card->setX(-CARD_WIDTH / 2 + i * width_);
            // A missing card is stored as null too, so that an index in cards_ stays equal to its
            // page number.
            cards_.push_back(card);
        }
        group_->setX(pagePosition(0));
    }
    showPage();
}

void InstructionsView::makeTouchArea() {
    // The view may already be closing when the page dots arrive.
    if (ending_ || area_) return;
    area_ = addDisposable(nubo::TouchArea::rect(sprite(), {0, 0, 480, 320}));
    area_->onTouch = [this](nubo::TouchArea&) { turned_ = false; };
    area_->onDrag = [this](nubo::TouchArea&) { drag(); };
    area_->onRelease = [this](nubo::TouchArea&) {
        if (!group_ || ending_) return;
        const auto whole = area_->dragDistance();
        const double moved = whole ? std::hypot(whole->x, whole->y) : 0;
        const auto at = area_->touchPosition();
        // A click on a card turns it: the right half forwards, the left half back. The strip
        // of the page dots and Skip below the cards is left to them.
        if (!turned_ && moved < TAP_SLOP && at.y < TAP_BOTTOM) {
            turned_ = true;
            swipe(at.x >= 240);
            return;
        }
        tween(group_, nubo::Easing::easeIn(10), {{{"x", pagePosition(page_)}}});
    };
}

void InstructionsView::addHint() {
    if (!clip_) return;
    auto hint = std::make_shared<nubo::TextField>();
    hint->setName("txt_turn_hint");
    hint->setFont("Lato");
    hint->setSize(12.5);
    hint->setColor(0xFFF8EC);
    hint->setAlign(nubo::TextAlign::Center);
    hint->setBox(400, 18);
    hint->setText(TURN_HINT);
    // In the strip between the header and the cards, light on the dimmed town: over the card
    // it would be light on light, and run into Skip.
    hint->setPosition(40, 33);
    hint->setAlpha(0);
    clip_->addChild(hint);
    nubo::Tween::Properties show;
    show.values = {{"alpha", 1}};
    show.delay = 25;
    tween(hint, nubo::Easing::linear(10), std::move(show));
    hint_ = hint;
}

void InstructionsView::drag() {
    if (turned_ || !group_ || ending_) return;
    const auto move = area_->moveDistance();
    const auto whole = area_->dragDistance();
    if (!whole) return;
    const bool left = whole->x < 0;
    const double step = move ? std::hypot(move->x, move->y) : 0;
    tween(group_, nubo::Easing::easeIn(1), {{{"x", group_->x() + (left ? -step : step)}}});
    // The threshold is a straight line over the whole drag: 64 to the left and 48 down reach it
    // with exactly 80. turned_ then keeps the rest of this drag from turning another page and its
    // release from counting as a click.
    if (std::hypot(whole->x, whole->y) >= DRAG_THRESHOLD) {
        turned_ = true;
        swipe(left);
    }
}

void InstructionsView::swipe(bool left) {
    if (left) {
        // Going on from the last card leaves page_ at 6, one past the last index. The group still
        // slides on, and showPage() returns early for that value. Going back stops at page 0.
        if (page_ == CARDS - 1) end();
        ++page_;
    } else {
        page_ = std::max(0, page_ - 1);
    }
    moveToPage();
}

void InstructionsView::moveToPage() {
    if (!group_) return;
    nubo::Tween::Properties props;
    props.values = {{"x", pagePosition(page_)}};
    props.onComplete = [this] { showPage(); };
    tween(group_, nubo::Easing::easeIn(10), std::move(props));
}

void InstructionsView::showPage() {
    if (page_ >= CARDS || !clip_) return;
    if (auto nav = clip_->childAs<nubo::Clip>("pageNavigation")) nav->gotoAndStop(page_ + 1);
    for (int i = 0; i < static_cast<int>(cards_.size()); ++i) {
        const auto& card = cards_[static_cast<std::size_t>(i)];
        auto animation = card ? card->childAs<nubo::Clip>("animation") : nullptr;
        if (!animation) continue;
        if (i == page_) {
            // The shown card starts again from frame 2 each time, also when paged back to, while
            // the others rest on frame 1.
            animation->gotoAndPlay(2);
        } else {
            animation->gotoAndStop(1);
        }
    }
}

void InstructionsView::end() {
    if (ending_) return;
    ending_ = true;
    if (area_) {
        area_->onTouch = nullptr;
        area_->onDrag = nullptr;
        area_->onRelease = nullptr;
    }
    // Copied so that the callbacks below need nothing of the view when they run.
    auto* scene = scene_;
    auto modal = clip_ ? clip_->childByName("modal") : nullptr;
    if (modal) {
        nubo::Tween::Properties props;
        props.values = {{"alpha", 0}};
        props.onComplete = [scene] {
            if (scene) scene->doSequence();
        };
        tween(modal, nubo::Easing::easeIn(10), std::move(props));
    }
    for (const char* name : {"pageNavigation", "btnSkipIntro"})
        if (auto part = clip_ ? clip_->childByName(name) : nullptr)
            tween(part, nubo::Easing::easeIn(10), {{{"y", height_ + 50}}});
    if (group_) tween(group_, nubo::Easing::easeIn(10), {{{"alpha", 0}}});
    if (hint_) {
        // The hint's fade-in waits 25 frames, so when the view closes early it could still bring
        // the hint up again.
        tweenManager().remove(hint_.get());
        tween(hint_, nubo::Easing::easeIn(10), {{{"alpha", 0}}});
    }
    // Stands in for the modal's callback, so doSequence() is reached by exactly one of the two
    // ways.
    if (!modal && scene) dispatch().inFrames(10, [scene] { scene->doSequence(); });
}

void InstructionsView::dispose() {
    scene_ = nullptr;
    SimpleNode::dispose();
}

} // namespace orvane
