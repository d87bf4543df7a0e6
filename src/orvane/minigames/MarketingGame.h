#pragma once

#include <memory>
#include <vector>

#include "orvane/minigames/MiniGame.h"

namespace nubo {
class Clip;
class TouchArea;
}

namespace orvane {

// Brands & Marketing: tap every shown building, the trees, the sky and the ground to give each
// the brand's look before the time runs out. Items are hit by their boxes, not their shapes.
class MarketingGame : public MiniGame {
public:
    static constexpr int MAX_FOREGROUND = 5;

    void begin(MiniGameHost* host, std::shared_ptr<WaveJob> wavejob) override;

    // Foreground items for a difficulty: one more than the difficulty, at most five.
    static int foregroundCount(int difficulty);
    // Frames to brand everything at a difficulty.
    static int timeLimit(int difficulty);

    const std::vector<std::shared_ptr<nubo::Clip>>& items() const { return items_; }
    const std::vector<std::shared_ptr<nubo::Clip>>& itemsSelected() const { return items_selected_; }
    const std::vector<std::shared_ptr<nubo::Clip>>& itemsBackground() const { return items_background_; }
    int itemsLeft() const { return items_left_; }
    bool didSucceed() const { return did_succeed_; }
    bool didFail() const { return did_fail_; }

private:
    void onTouchBegin(nubo::TouchArea& area);
    std::shared_ptr<nubo::Clip> findTarget(nubo::Point p) const;
    bool checkBackgroundItems(nubo::Point p);
    void checkSuccess();
    void brand(std::vector<std::shared_ptr<nubo::Clip>>& list, const std::shared_ptr<nubo::Clip>& item);
    bool contains(const std::shared_ptr<nubo::Clip>& item, nubo::Point p) const;
    void timeout();

    std::vector<std::shared_ptr<nubo::Clip>> items_;
    std::vector<std::shared_ptr<nubo::Clip>> items_selected_;
    std::vector<std::shared_ptr<nubo::Clip>> items_background_;
    int items_left_ = 0;
    bool did_succeed_ = false;
    bool did_fail_ = false;
};

} // namespace orvane
