#pragma once

#include <memory>
#include <string>

#include "nubo/platform/display/Point.h"
#include "orvane/game/field/PersonLook.h"

namespace orvane {

// A job seeker behind the title screen: walks in from one side to the meeting point, then
// shrinks and fades into the doorway. Looks and animations are the field people's; the title
// keeps its own rotation of ordinary characters.
class TitleFieldPerson {
public:
    enum State { NONE = 0, WALKING_TO_CENTER = 1, ENTERING_DOOR = 2, RETIRED = 3 };

    static constexpr double SCALE = 0.8;

    explicit TitleFieldPerson(int delay);
    TitleFieldPerson(const TitleFieldPerson&) = delete;
    TitleFieldPerson& operator=(const TitleFieldPerson&) = delete;

    void update();
    void setAnimation(const std::string& name) { look_.setAnimation(name); }
    void dispose() { look_.dispose(); }

    State state = NONE;
    // In the coordinates of the shadow and main layers: the origin is the meeting point.
    nubo::Point position;
    nubo::Point destination;
    double speed = 0;
    int delay = 0;
    bool isMoving = false;

    const std::shared_ptr<nubo::GpuSprite>& sprite() const { return look_.sprite(); }
    const std::shared_ptr<nubo::GpuImage>& shadow() const { return look_.shadow(); }
    const PersonLook& look() const { return look_; }
    int character() const { return look_.character(); }

private:
    void place();

    PersonLook look_;
};

} // namespace orvane
