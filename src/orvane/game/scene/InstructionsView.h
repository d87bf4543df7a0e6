#pragma once

#include <memory>
#include <vector>

#include "nubo/simple/SimpleNode.h"

namespace nubo {
class Clip;
class DisplayObject;
class TouchArea;
}

namespace orvane {

class GameScene;

// The first-run instructions: six cards paged by swiping, or skipped. Closing hands over to the
// game scene's doSequence().
class InstructionsView : public nubo::SimpleNode {
public:
    static constexpr double CARD_WIDTH = 395;
    static constexpr double DRAG_THRESHOLD = 80;
    static constexpr int CARDS = 6;
    // A release closer than this to where it began is a click on the cards.
    static constexpr double TAP_SLOP = 12;
    // Clicks below this line (the page dots and Skip) do not turn cards.
    static constexpr double TAP_BOTTOM = 250;
    static constexpr const char* TURN_HINT = "Swipe, click a card or use the arrow keys to turn the cards";

    explicit InstructionsView(GameScene* scene);
    void dispose() override;

    int page() const { return page_; }
    bool ending() const { return ending_; }
    const std::shared_ptr<nubo::Clip>& clip() const { return clip_; }
    const std::shared_ptr<nubo::TouchArea>& touchArea() const { return area_; }
    // The group's x (in the clip) at which page p is shown.
    double pagePosition(int p) const;
    // Skip: closes the cards and starts the game.
    void end();
    const std::shared_ptr<nubo::DisplayObject>& hint() const { return hint_; }

protected:
    void addedToScene() override;

private:
    void addHint();
    void makeTouchArea();
    void drag();
    void swipe(bool left);
    void moveToPage();
    void showPage();

    GameScene* scene_;
    double width_ = 480;
    double height_ = 320;
    std::shared_ptr<nubo::Clip> clip_;
    std::shared_ptr<nubo::Clip> group_;
    std::vector<std::shared_ptr<nubo::Clip>> cards_;
    std::shared_ptr<nubo::TouchArea> area_;
    std::shared_ptr<nubo::DisplayObject> hint_;
    int page_ = 0;
    bool turned_ = false;
    bool ending_ = false;
};

} // namespace orvane
