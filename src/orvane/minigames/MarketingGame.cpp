/*
 * Runs a tap game: begin draws which foreground items take part, hides the rest and sets up one
 * touch area and the countdown. A touch brands at most one item, foreground before background, and
 * takes it off its list, so the lists hold what is still to do while items_left_ counts down to
 * the win. The win and the timeout shut each other out through did_succeed_ and did_fail_.
 */
#include "orvane/minigames/MarketingGame.h"

#include <algorithm>
#include <string>

#include "nubo/platform/display/Clip.h"
#include "nubo/platform/host/Random.h"
#include "nubo/utils/FrameDispatch.h"
#include "nubo/utils/Sounds.h"
#include "nubo/utils/TouchArea.h"

namespace orvane {

int MarketingGame::foregroundCount(int difficulty) { return std::min(difficulty + 1, MAX_FOREGROUND); }

int MarketingGame::timeLimit(int difficulty) { return frames(difficulty, 210, 80); }

void MarketingGame::begin(MiniGameHost* host, std::shared_ptr<WaveJob> wavejob) {
    beginScene(host, std::move(wavejob), "Brands_Minigame");

    const int wanted = foregroundCount(difficulty());
    const int frames = timeLimit(difficulty());

    auto area = nubo::TouchArea::rect(sceneClip(), sceneClip()->getBounds(sceneClip().get()));
    area->onTouch = [this](nubo::TouchArea& a) { onTouchBegin(a); };
    addDisposable(area);

    // building01 always, then a fair draw among the rest.
    std::vector<std::shared_ptr<nubo::Clip>> pool;
    for (const char* name : {"building02", "building03", "building04", "trees"})
        if (auto item = sceneClip()->childAs<nubo::Clip>(name)) pool.push_back(item);
    if (auto first = sceneClip()->childAs<nubo::Clip>("building01")) items_selected_.push_back(first);
    while (static_cast<int>(items_selected_.size()) < wanted && !pool.empty()) {
        const int i = nubo::Random::below(static_cast<int>(pool.size()));
        items_selected_.push_back(pool[i]);
        pool.erase(pool.begin() + i);
    }
    // What the draw left over is hidden. From difficulty 4 on five items are wanted, which takes
    // the whole pool and leaves none to hide.
    items_ = pool;
    for (const auto& item : items_) item->setVisible(false);
    for (const char* name : {"sky", "ground"})
        if (auto item = sceneClip()->childAs<nubo::Clip>(name)) items_background_.push_back(item);
    items_left_ = static_cast<int>(items_selected_.size()) + 2;
    for (const auto& item : items_selected_) item->gotoAndStop(1);
    for (const auto& item : items_background_) item->gotoAndStop(1);

    beginTimer(frames, [this] { timeout(); });
}

bool MarketingGame::contains(const std::shared_ptr<nubo::Clip>& item, nubo::Point p) const {
    return item->getBounds(sceneClip().get()).contains(p);
}

std::shared_ptr<nubo::Clip> MarketingGame::findTarget(nubo::Point p) const {
    // Later picks are tested first, so they win where boxes overlap. Branded items have left the
    // list, so a touch on one reaches what lies behind it.
    for (auto it = items_selected_.rbegin(); it != items_selected_.rend(); ++it)
        if (contains(*it, p)) return *it;
    return nullptr;
}

void MarketingGame::brand(std::vector<std::shared_ptr<nubo::Clip>>& list, const std::shared_ptr<nubo::Clip>& item) {
    item->gotoAndStop(2);
    list.erase(std::remove(list.begin(), list.end(), item), list.end());
    playTap(0.5);
    --items_left_;
}

bool MarketingGame::checkBackgroundItems(nubo::Point p) {
    for (const auto& item : items_background_) {
        if (contains(item, p)) {
            // brand erases from the list this loop walks, and item refers into that list, so a
            // copy must hold the clip through the call. Returning at once matters too, since the
            // erase invalidates the loop's iterators.
            auto keep = item;
            brand(items_background_, keep);
            return true;
        }
    }
    return false;
}

void MarketingGame::onTouchBegin(nubo::TouchArea& area) {
    if (did_succeed_ || did_fail_ || gameover()) return;
    const auto p = area.touchPosition();
    if (auto target = findTarget(p)) {
        if (target->currentFrame() == 1) brand(items_selected_, target);
    } else {
        checkBackgroundItems(p);
    }
    checkSuccess();
}

void MarketingGame::checkSuccess() {
    if (items_left_ > 0 || did_succeed_) return;
    // Set five frames before the game is decided, so that further touches and a timeout are turned
    // away in the meantime.
    did_succeed_ = true;
    endTimer();
    addDisposable(nubo::Sounds::sharedInstance().playSound("MG_brands_success_02", {}, 1));
    dispatch().inFrames(5, [this] { succeedWith("Brands_Success"); });
}

void MarketingGame::timeout() {
    if (did_succeed_) return;
    did_fail_ = true;
    failWith("Brands_Fail",
             [this] { addDisposable(nubo::Sounds::sharedInstance().playSound("MG_brands_fail_01", {}, 1)); });
}

} // namespace orvane
