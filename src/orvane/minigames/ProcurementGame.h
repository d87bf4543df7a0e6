#pragma once

#include <memory>
#include <string>
#include <vector>

#include "nubo/platform/display/Point.h"
#include "orvane/minigames/MiniGame.h"

namespace nubo {
class Clip;
class DisplayContainer;
class DisplayObject;
class TextField;
class TouchArea;
}

namespace orvane {

// Procurement: a shopping list names three things lying among unwanted ones; tap each listed
// thing to tick it off before the time runs out. Only listed things take touches, each by its
// own box, so an unwanted thing drawn over one never blocks it.
class ProcurementGame : public MiniGame {
public:
    struct ItemKind {
        std::string symbol;
        std::string name;  // as the list shows it
    };
    // One line of the list and the thing it asks for.
    struct ListLine {
        std::shared_ptr<nubo::DisplayObject> tick;
        std::shared_ptr<nubo::TextField> text;
        std::shared_ptr<nubo::Clip> thing;
        std::shared_ptr<nubo::TouchArea> area;
        bool found = false;
    };
    // A thing on the scene, listed or not.
    struct Placed {
        ItemKind kind;
        nubo::Point place;
        std::shared_ptr<nubo::Clip> thing;
        int line = 0;  // 1 to 3 for a listed thing, 0 otherwise
    };

    static constexpr int LIST_LINES = 3;
    static constexpr int MAX_UNWANTED = 7;

    static const std::vector<ItemKind>& ITEM_KINDS();
    // The ten places, in the order drawn from.
    static const std::vector<nubo::Point>& PLACES();

    void begin(MiniGameHost* host, std::shared_ptr<WaveJob> wavejob) override;

    static int timeLimit(int difficulty);
    // Unwanted things on the scene at a difficulty.
    static int unwantedCount(int difficulty);

    // Places one thing of a kind not used yet on a place not used yet; `line` (1 to 3) makes it
    // the thing of that list line, 0 an unwanted one. Null when kinds or places ran out.
    std::shared_ptr<nubo::Clip> addItemToFind(int line);
    // Things lower on the scene are drawn in front.
    void reorderChildren();

    const std::shared_ptr<nubo::DisplayContainer>& objectParent() const { return object_parent_; }
    const std::vector<ListLine>& items() const { return items_; }
    const std::vector<Placed>& placed() const { return placed_; }
    const std::vector<ItemKind>& possibleItems() const { return possible_items_; }
    const std::vector<nubo::Point>& possiblePositions() const { return possible_positions_; }
    int itemsLeft() const { return items_left_; }
    bool didSucceed() const { return did_succeed_; }
    bool didFail() const { return did_fail_; }

private:
    void onThingTouched(int line);
    void onTimeout();
    void stockCupboard(nubo::Clip& cupboard) const;

    std::shared_ptr<nubo::DisplayContainer> object_parent_;
    std::vector<ItemKind> possible_items_;
    std::vector<nubo::Point> possible_positions_;
    std::vector<ListLine> items_;
    std::vector<Placed> placed_;
    int items_left_ = LIST_LINES;
    bool did_succeed_ = false;
    bool did_fail_ = false;
};

} // namespace orvane
