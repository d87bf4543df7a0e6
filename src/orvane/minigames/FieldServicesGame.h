#pragma once

#include <array>
#include <memory>
#include <optional>

#include "nubo/platform/display/Point.h"
#include "orvane/minigames/MiniGame.h"

namespace nubo {
class Clip;
class Shape;
class TouchArea;
} // namespace nubo

namespace orvane {

// Field services: draw a cable with one finger from one line end to the other around the
// electrified hazard. Touching the hazard breaks the cable, lifting the finger erases it.
class FieldServicesGame : public MiniGame {
public:
    static constexpr double START_RADIUS = 40;   // a line starts this close to an end
    static constexpr double FINISH_RADIUS = 30;  // and completes this close to the other
    static constexpr double STEP = 10;           // a move is tested against the hazard this often
    static constexpr std::uint32_t LINE_COLOUR = 0xF15153;
    static constexpr double LINE_WIDTH = 10;

    void begin(MiniGameHost* host, std::shared_ptr<WaveJob> wavejob) override;

    // Frames allowed at a difficulty.
    static int timeLimit(int difficulty);

    const std::array<nubo::Point, 2>& lineEnds() const { return line_ends_; }
    const std::optional<nubo::Point>& startPoint() const { return start_point_; }
    bool didSucceed() const { return did_succeed_; }
    const std::shared_ptr<nubo::Shape>& drawLayer() const { return draw_layer_; }
    const std::shared_ptr<nubo::TouchArea>& touchArea() const { return touch_area_; }

private:
    void onTouchBegin(nubo::TouchArea& area);
    void onTouchMove(nubo::TouchArea& area);
    void onTouchEnd(nubo::TouchArea& area);
    void drawTo(nubo::Point p);
    void complete(nubo::Point end);
    void breakLine();
    void onTimeout();

    std::array<nubo::Point, 2> line_ends_{nubo::Point{-158, -57}, nubo::Point{177, -95}};
    std::optional<nubo::Point> start_point_;
    bool did_succeed_ = false;
    std::shared_ptr<nubo::Shape> draw_layer_;
    std::shared_ptr<nubo::TouchArea> touch_area_;
};

} // namespace orvane
