#pragma once

#include <array>
#include <memory>
#include <optional>

#include "nubo/platform/audio/AudioBackend.h"
#include "nubo/platform/display/Point.h"
#include "orvane/minigames/MiniGame.h"

namespace nubo {
class Clip;
class TouchArea;
} // namespace nubo

namespace orvane {

// Managed services: drag each of three pieces onto the place of the shop marked for it. A
// piece dropped near its place snaps on, anywhere else it slides back. The music is turned
// down under the failure and given back when the game goes.
class ManagedServicesGame : public MiniGame {
public:
    static constexpr int PIECES = 3;
    // A drop closer than this to the piece's own place is correct.
    static constexpr double SNAP_DISTANCE = 60;
    static constexpr double DUCKED_MUSIC_VOLUME = 0.05;

    struct Item {
        std::shared_ptr<nubo::Clip> clip;
        int kind = 0;  // 1 to 3
        nubo::Point start;
        bool done = false;
        std::shared_ptr<nubo::TouchArea> area;
        nubo::Point pickup;
    };
    struct Position {
        std::shared_ptr<nubo::Clip> clip;
        int frame = 0;  // the kind of piece it takes
        nubo::Point adjusted;
    };

    static int timeLimit(int difficulty);

    void begin(MiniGameHost* host, std::shared_ptr<WaveJob> wavejob) override;
    void dispose() override;

    void touchAreaOnTouch(Item& item);
    void touchAreaOnDrag();
    void touchAreaOnRelease();

    const std::array<Item, PIECES>& items() const { return items_; }
    const std::array<Position, PIECES>& positions() const { return positions_; }
    int itemsLeft() const { return items_left_; }
    // The piece being carried, or null.
    const Item* carried() const { return carried_; }
    bool didSucceed() const { return did_succeed_; }
    bool didFail() const { return did_fail_; }
    const std::shared_ptr<nubo::TouchArea>& dragTouchArea() const { return drag_touch_area_; }

private:
    void followFinger(Item& item);
    void showSuccess();
    void timeout();
    void restoreMusic();

    std::array<Item, PIECES> items_;
    std::array<Position, PIECES> positions_;
    int items_left_ = PIECES;
    std::shared_ptr<nubo::TouchArea> drag_touch_area_;
    Item* carried_ = nullptr;
    // The music channel turned down at the failure and the volume it had.
    std::shared_ptr<nubo::SoundChannel> ducked_music_;
    std::optional<double> saved_music_volume_;
    bool did_succeed_ = false;
    bool did_fail_ = false;
};

} // namespace orvane
