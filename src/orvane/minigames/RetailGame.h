#pragma once

#include <memory>
#include <string>
#include <vector>

#include "orvane/minigames/MiniGame.h"

namespace nubo {
class Clip;
class DisplayContainer;
class TouchArea;
}

namespace orvane {

// Retail: customers run in out of the depth of the shop; swipe up to throw each a phone before
// they reach the front. From difficulty 2 on, a jumper and a pop-up catch phones in the way.
class RetailGame : public MiniGame {
public:
    enum Type { RUNNER = 1, JUMPER = 2, POPUP = 3, PHONE = 4 };

    // One character or thrown phone in the field.
    struct Object {
        int type = RUNNER;
        std::shared_ptr<nubo::DisplayContainer> sprite;
        std::shared_ptr<nubo::Clip> clip;
        double speed = 0;
        double move = 0;
        double tolerance = 0;
        double move_x = 0;
        double move_z = 0;
    };
    using ObjectPtr = std::shared_ptr<Object>;

    // What a difficulty gives.
    struct Plan {
        int step = 0;
        std::vector<int> customer_frames;
        int jumper_frame = 0;  // 0: none
        int popup_frame = 0;   // 0: none
        int time_bar = 0;
        double speed = 0;
    };
    static Plan plan(int difficulty);

    static constexpr double VANISHING_Y = -190;
    // Chosen so customers at depth 1100 show at under a third of their size near the vanishing
    // point, and the ready phone at -400 shows full size near the bottom.
    static constexpr double FOCAL_LENGTH = 500;
    static constexpr double START_Z = 1100;
    static constexpr double PHONE_Z = -400;
    static constexpr double PHONE_GONE_Z = 900;
    static constexpr double PHONE_SPEED = 40;

    void begin(MiniGameHost* host, std::shared_ptr<WaveJob> wavejob) override;
    void onFrame() override;

    const std::shared_ptr<nubo::DisplayContainer>& field() const { return field_; }
    const std::vector<ObjectPtr>& objects() const { return objects_; }
    const std::vector<ObjectPtr>& phones() const { return phones_; }
    const std::shared_ptr<nubo::DisplayContainer>& nextPhone() const { return next_phone_; }
    const std::vector<std::string>& runnerClasses() const { return runner_classes_; }
    int charactersLeft() const { return characters_left_; }
    bool isPlaying() const { return is_playing_; }
    bool didFail() const { return did_fail_; }
    // The symbols of the customers shown so far, in order.
    const std::vector<std::string>& customersShown() const { return customers_shown_; }

private:
    // A clip in a holder (clip at display scale, holder at its inverse) in an outer container.
    std::shared_ptr<nubo::DisplayContainer> wrap(const std::shared_ptr<nubo::Clip>& clip);
    ObjectPtr addCharacter(int type, const std::string& symbol);
    void addCustomer(double speed);
    void addJumper();
    void addPopup();
    void readyPhone();
    void onTouchBegin();
    void onTouchMove(nubo::TouchArea& area);
    void movePhones();
    void moveCharacters();
    void catchPhone(const ObjectPtr& character, const ObjectPtr& phone);
    void win();
    void failGame();
    void sortField();

    std::shared_ptr<nubo::DisplayContainer> field_;
    std::vector<ObjectPtr> objects_;
    std::vector<ObjectPtr> phones_;
    std::shared_ptr<nubo::DisplayContainer> next_phone_;
    std::vector<std::string> runner_classes_;
    std::vector<std::string> customers_shown_;
    int characters_left_ = 0;
    bool is_playing_ = false;
    bool did_fail_ = false;
    bool has_actioned_touch_ = false;
    std::shared_ptr<nubo::TouchArea> touch_area_;
};

} // namespace orvane
