#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "orvane/minigames/MiniGame.h"

namespace nubo {
class Clip;
class DisplayContainer;
class TouchArea;
} // namespace nubo

namespace orvane {

// Legal: objects are thrown at the lawyer from six directions; swiping towards the next one
// turns him into the pose that knocks it away. Outlast the time bar without being hit.
class LawyerGame : public MiniGame {
public:
    // One throw in flight: the holder moves along the straight line, the object clip inside it
    // hops and spins.
    struct ThrownObject {
        std::shared_ptr<nubo::DisplayContainer> holder;
        std::shared_ptr<nubo::Clip> item;
        int position = 0;
        double starting_x = 0;
        double travel = 0;
        double travel_step = 0;
        double rotate_speed = 0;
        bool hasBeenDefended = false;
        bool hasHit = false;
    };

    // What a difficulty makes of the game.
    struct Plan {
        int throws = 0;
        int between = 0;  // frames between throws
        int flight = 0;   // frames of one flight
        int hop_up = 0;
        int hop_down = 0;
        int time_bar = 0;
    };

    static constexpr int FIRST_THROW = 45;
    static constexpr int POSES = 7;
    static const std::array<const char*, POSES>& POSE_LABELS();
    static const std::array<double, POSES>& POSE_ANGLES();

    static Plan planFor(int difficulty);
    // The pose a swipe angle asks for (degrees clockwise from straight up, in [-180, 180]).
    static int poseForAngle(double a);
    // The hit point of an unblocked object at `position` against the lawyer in `pose`.
    static double hitPoint(int position, int pose);

    void begin(MiniGameHost* host, std::shared_ptr<WaveJob> wavejob) override;

    const Plan& plan() const { return plan_; }
    const std::vector<int>& positions() const { return positions_; }
    int characterState() const { return character_state_; }
    bool wasHit() const { return was_hit_; }
    const std::vector<std::shared_ptr<ThrownObject>>& attackingSprites() const { return attacking_sprites_; }
    const std::shared_ptr<nubo::DisplayContainer>& effectLayer() const { return effect_layer_; }
    const std::shared_ptr<nubo::DisplayContainer>& itemLayer() const { return item_layer_; }

private:
    void launch(int position);
    void update(ThrownObject& object);
    void complete(ThrownObject& object);
    void onTouchBegin();
    void onTouchMove();
    void burst(const char* symbol, const ThrownObject& object, bool stays);

    Plan plan_;
    std::vector<int> positions_;
    std::shared_ptr<nubo::Clip> character_;
    std::shared_ptr<nubo::DisplayContainer> effect_layer_;
    std::shared_ptr<nubo::DisplayContainer> item_layer_;
    std::shared_ptr<nubo::TouchArea> touch_area_;
    std::vector<std::shared_ptr<ThrownObject>> attacking_sprites_;
    int character_state_ = 0;
    bool hasActionedTouch_ = false;
    bool was_hit_ = false;
};

} // namespace orvane
