/*
 * Runs a search game by drawing kinds and places from two shrinking pools, so neither a kind nor a
 * place is used twice. begin fills the pools, serves the list lines first, adds unwanted things
 * from what is left, then sorts by depth and starts the timer. Each find lowers a shared count; at
 * zero the win is flagged at once and shown a few frames later. The two outcome flags settle a
 * race between the last touch and the timeout: whichever comes first stands.
 */
#include "orvane/minigames/ProcurementGame.h"

#include <algorithm>

#include "nubo/platform/display/ArtLibrary.h"
#include "nubo/platform/display/Clip.h"
#include "nubo/platform/display/TextField.h"
#include "nubo/platform/host/Random.h"
#include "nubo/utils/FrameDispatch.h"
#include "nubo/utils/Sounds.h"
#include "nubo/utils/TouchArea.h"

namespace orvane {

// The symbol is the key for the art library and also becomes the placed clip's name; the second
// string is only text for the list.
const std::vector<ProcurementGame::ItemKind>& ProcurementGame::ITEM_KINDS() {
    static const std::vector<ItemKind> kinds{
        {"Procurement_CarKeys", "Car Keys"}, {"Procurement_Cat", "Cat"},
        {"Procurement_Football", "Football"}, {"Procurement_Milk", "Milk"},
        {"Procurement_Mouse", "Mouse"},     {"Procurement_Pen", "Pen"},
        {"Procurement_PlaneTickets", "Plane Tickets"}, {"Procurement_Plant", "Plant"},
        {"Procurement_Ruler", "Ruler"},     {"Procurement_Sombrero", "Sombrero"},
        {"Procurement_SoupBowl", "Soup Bowl"}, {"Procurement_Tablet", "Tablet"},
        {"Procurement_Teacup", "Teacup"}};
    return kinds;
}

const std::vector<nubo::Point>& ProcurementGame::PLACES() {
    // Rows -1 to 1, columns -2 to 1, without columns 1 in rows 0 and 1 (the list stands there):
    // x = 25 + 25 (column mod 2, signed) + 100 column, y = 40 + 80 row.
    static const std::vector<nubo::Point> places = [] {
        std::vector<nubo::Point> out;
        for (int row = -1; row <= 1; ++row)
            for (int column = -2; column <= 1; ++column) {
                // Twelve cells less these two leave ten places, just enough for LIST_LINES plus
                // MAX_UNWANTED.
                if (row >= 0 && column > 0) continue;
                // The remainder keeps the sign of the column: column -1 gives 25 - 25 - 100 =
                // -100, and column 1 gives 25 + 25 + 100 = 150.
                out.push_back({25.0 + 25.0 * (column % 2) + 100.0 * column, 40.0 + 80.0 * row});
            }
        return out;
    }();
    return places;
}

int ProcurementGame::timeLimit(int difficulty) { return frames(difficulty, 240, 70); }

// Difficulty 1 gives 3 unwanted things; from 5 upwards the count stays at 7, since more would find
// no free place.
int ProcurementGame::unwantedCount(int difficulty) { return std::clamp(2 + difficulty, 0, MAX_UNWANTED); }

void ProcurementGame::begin(MiniGameHost* host, std::shared_ptr<WaveJob> wavejob) {
    beginScene(host, std::move(wavejob), "Procurement_MiniGame");
    object_parent_ = sceneClip()->childAs<nubo::DisplayContainer>("object_parent");
    // Without the art's container the things still lie on the scene.
    if (!object_parent_) object_parent_ = sceneClip();

    // A kind without its drawing is left out: listed, it could never be found.
    possible_items_.clear();
    for (const auto& kind : ITEM_KINDS())
        if (nubo::ArtLibrary::shared().has(kind.symbol)) possible_items_.push_back(kind);
    // A copy, because addItemToFind erases from it while the static list has to stay whole for the
    // next game.
    possible_positions_ = PLACES();
    items_.assign(LIST_LINES, {});
    for (int line = 1; line <= LIST_LINES; ++line) {
        const std::string n = std::to_string(line);
        items_[line - 1].tick = sceneClip()->childByName("tick" + n);
        items_[line - 1].text = sceneClip()->childAs<nubo::TextField>("txt_list" + n);
    }
    items_left_ = LIST_LINES;

    const int frames = timeLimit(difficulty());
    // Listed things draw before unwanted ones, so if kinds run short the list is served first:
    // with five drawings, three are listed and two unwanted.
    for (int line = 1; line <= LIST_LINES; ++line) addItemToFind(line);
    for (int i = 0; i < unwantedCount(difficulty()); ++i) addItemToFind(0);
    // Only lines that got a thing count (fewer than three when drawings are missing); the
    // others stay blank.
    items_left_ = 0;
    for (auto& item : items_) {
        if (item.thing) {
            ++items_left_;
            continue;
        }
        if (item.text) item.text->setText("");
        if (item.tick) item.tick->setVisible(false);
    }
    reorderChildren();
    beginTimer(frames, [this] { onTimeout(); });
}

// Before begin the pools are empty, so a call then returns null ahead of any use of
// object_parent_.
std::shared_ptr<nubo::Clip> ProcurementGame::addItemToFind(int line) {
    if (possible_items_.empty() || possible_positions_.empty()) return nullptr;
    const int k = nubo::Random::below(static_cast<int>(possible_items_.size()));
    const ItemKind kind = possible_items_[static_cast<std::size_t>(k)];
    possible_items_.erase(possible_items_.begin() + k);
    const int p = nubo::Random::below(static_cast<int>(possible_positions_.size()));
    const nubo::Point place = possible_positions_[static_cast<std::size_t>(p)];
    possible_positions_.erase(possible_positions_.begin() + p);

    auto thing = nubo::ArtLibrary::shared().create(kind.symbol);
    if (!thing) thing = std::make_shared<nubo::Clip>();
    // Drawn in separate statements to fix their order, which C++ leaves open for the arguments of
    // a call. With rx 0.75 and ry 0.5, the place (25, 40) becomes (35, 25): x shifts to either
    // side, y only upwards.
    const double rx = nubo::Random::real();
    const double ry = nubo::Random::real();
    thing->setPosition(place.x + 40 * (rx - 0.5), place.y - 30 * ry);
    thing->setName(kind.symbol);
    object_parent_->addChild(thing);
    // Records the place as drawn from the pool, without the random shift.
    placed_.push_back({kind, place, thing, line});

    if (line >= 1 && line <= LIST_LINES) {
        ListLine& item = items_[static_cast<std::size_t>(line - 1)];
        item.thing = thing;
        if (item.text) item.text->setText(kind.name);
        if (item.tick) item.tick->setVisible(false);
        item.area = addDisposable(nubo::TouchArea::rect(thing, thing->getBounds(thing.get())));
        // Captures the line number rather than the ListLine, and the handler looks the entry up
        // again on each touch.
        item.area->onTouch = [this, line](nubo::TouchArea&) { onThingTouched(line); };
    }
    return thing;
}

// Works on a copy of the child list, since the loop changes the real one. Adding the children
// again in rising y relies on addChild moving an existing child to the end, which is the front.
// The stable sort keeps the order of things at equal y.
void ProcurementGame::reorderChildren() {
    auto children = object_parent_->children();
    std::stable_sort(children.begin(), children.end(),
                     [](const auto& a, const auto& b) { return a->y() < b->y(); });
    for (const auto& child : children) object_parent_->addChild(child);
}

void ProcurementGame::onThingTouched(int line) {
    ListLine& item = items_[static_cast<std::size_t>(line - 1)];
    // One touch per thing, whatever it found.
    auto area = item.area;
    // `found` keeps one thing from lowering the count twice, and the other flags make touches
    // after the end do nothing but dispose of the area.
    if (!did_succeed_ && !did_fail_ && !gameover() && !item.found) {
        playTap(0.5);
        item.found = true;
        if (item.tick) item.tick->setVisible(true);
        if (item.thing) item.thing->setVisible(false);
        --items_left_;
        if (items_left_ == 0) {
            // Set before the five-frame delay, so a timer that runs out during the wait finds the
            // game won and onTimeout returns.
            did_succeed_ = true;
            addDisposable(nubo::Sounds::sharedInstance().playSound("MG_procurement_success_02", {}, 0.5));
            dispatch().inFrames(5, [this] {
                auto clip = nubo::ArtLibrary::shared().create("Procurement_Success");
                if (clip) stockCupboard(*clip);
                succeedWith(clip);
            });
        }
    }
    if (area) area->dispose();
}

void ProcurementGame::stockCupboard(nubo::Clip& cupboard) const {
    // The cupboard holds what was on the list, in the places of the art's stand-ins.
    const int door = cupboard.childByName("door") ? cupboard.childIndex(*cupboard.childByName("door")) : -1;
    std::vector<std::string> listed;
    for (const auto& item : items_)
        if (item.thing) listed.push_back(item.thing->symbolName());
    for (int i = 1; i <= 4; ++i) {
        auto slot = cupboard.childByName("in" + std::to_string(i));
        if (!slot) continue;
        auto* held = dynamic_cast<nubo::Clip*>(slot.get());
        const bool duplicate = held && std::find(listed.begin(), listed.end(), held->symbolName()) != listed.end();
        if (i > LIST_LINES) {
            if (duplicate) slot->setVisible(false);
            continue;
        }
        const auto& thing = items_[static_cast<std::size_t>(i - 1)].thing;
        if (!thing) continue;
        auto bought = nubo::ArtLibrary::shared().create(thing->symbolName());
        if (!bought) continue;
        slot->setVisible(false);
        bought->setName("bought" + std::to_string(i));
        bought->setPosition(slot->x(), slot->y());
        // The door's index is looked up again for each thing, because every insertion pushes the
        // door up by one. Inserting at that index puts the thing right behind the door.
        if (door >= 0)
            cupboard.addChildAt(bought, cupboard.childIndex(*cupboard.childByName("door")));
        else
            cupboard.addChild(bought);
    }
}

void ProcurementGame::onTimeout() {
    if (did_succeed_ || did_fail_) return;
    did_fail_ = true;
    // The sound's 52 frames count from when failWith runs this callback, not from the timeout
    // itself.
    failWith("Procurement_Fail", [this] {
        dispatch().inFrames(52, [this] {
            addDisposable(nubo::Sounds::sharedInstance().playSound("MG_procurement_fail_02", {}, 1));
        });
    });
}

} // namespace orvane
