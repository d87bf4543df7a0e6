/*
 * Declares an aiming game in two stages, with most of its state held in paired fields, one for
 * each stage. Play enters through begin, the frame step and three touch handlers; the accessors
 * only read. The handlers and onFrame take no arguments and return nothing, so whatever one of
 * them works out reaches the others through the members.
 */
#pragma once

#include <memory>
#include <vector>

#include "orvane/minigames/MiniGame.h"

namespace nubo {
// Forward declarations are enough for the shared_ptr members and references below; code that uses
// the objects themselves needs the full headers.
class Clip;
class DisplayContainer;
class DisplayObject;
class TouchArea;
} // namespace nubo

namespace orvane {

// Network engineering: turn the ground dish onto the satellite, then the satellite onto the
// house; a beam grows out of each and locks when it points at its target closely enough.
class NetworkGame : public MiniGame {
public:
    static constexpr int SEGMENTS = 30;

    // Frames of the time bar at a difficulty.
    static int timeLimit(int difficulty);

    void begin(MiniGameHost* host, std::shared_ptr<WaveJob> wavejob) override;
    void onFrame() override;

    void onTouchBegin();
    void onTouchMove();
    void onTouchEnd();

    bool firstSatelliteCorrect() const { return first_satellite_correct_; }
    bool secondSatelliteCorrect() const { return second_satellite_correct_; }
    bool didFail() const { return did_fail_; }
    double firstSatelliteRotation() const { return first_satellite_rotation_; }
    double firstSatelliteRotateTo() const { return first_satellite_rotate_to_; }
    double secondSatelliteRotation() const { return second_satellite_rotation_; }
    double secondSatelliteRotateTo() const { return second_satellite_rotate_to_; }
    int segmentsVisible1() const { return segments_visible1_; }
    int segmentsVisible2() const { return segments_visible2_; }
    double distance1() const { return distance1_; }
    double distance2() const { return distance2_; }
    double tolerance1() const { return tolerance1_; }
    double tolerance2() const { return tolerance2_; }
    double correctAngle1() const { return correct_angle1_; }
    double correctAngle2() const { return correct_angle2_; }
    int isMovingSatellite() const { return is_moving_satellite_; }
    // These four return references to the game's own members, not copies. They are valid only
    // while the game lives, so copy the shared_ptr or the vector to keep it longer.
    const std::shared_ptr<nubo::DisplayContainer>& beamParent1() const { return beam_parent1_; }
    const std::shared_ptr<nubo::DisplayContainer>& beamParent2() const { return beam_parent2_; }
    const std::vector<std::shared_ptr<nubo::DisplayObject>>& beams1() const { return beams1_; }
    const std::vector<std::shared_ptr<nubo::DisplayObject>>& beams2() const { return beams2_; }

private:
    // The result comes in two parts: the container is returned, and `segments` is the caller's own
    // vector, open to change in place. One method can thus serve either beam.
    std::shared_ptr<nubo::DisplayContainer> makeBeam(double x0, double y0,
                                                     std::vector<std::shared_ptr<nubo::DisplayObject>>& segments);
    void dragStep();
    void timeout();
    void keep(const char* sound, double volume);

    std::shared_ptr<nubo::DisplayObject> dish_, satellite_, house_, dish_arrows_, satellite_arrows_;
    std::shared_ptr<nubo::DisplayContainer> beam_parent1_, beam_parent2_;
    std::vector<std::shared_ptr<nubo::DisplayObject>> beams1_, beams2_;
    std::shared_ptr<nubo::TouchArea> touch_area_;

    // This and the values below have initialisers, so the accessors return defined values even
    // before begin.
    bool first_satellite_correct_ = false;
    bool second_satellite_correct_ = false;
    bool did_fail_ = false;
    double first_satellite_rotation_ = 0, first_satellite_rotate_to_ = 0;
    double second_satellite_rotation_ = 0, second_satellite_rotate_to_ = 0;
    int segments_visible1_ = 0, segments_visible2_ = 0;
    double distance1_ = 0, distance2_ = 0;
    double tolerance1_ = 0, tolerance2_ = 0;
    double correct_angle1_ = 0, correct_angle2_ = 0;
    // An int, unlike the flags above, so it can tell more than two states apart; 0 at the start.
    int is_moving_satellite_ = 0;
    double touchStartAngle_ = 0;
    double touchStartSatelliteAngle_ = 0;
};

} // namespace orvane
