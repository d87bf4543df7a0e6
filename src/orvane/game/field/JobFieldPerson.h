#pragma once

#include <memory>
#include <string>

#include "nubo/platform/display/Point.h"
#include "orvane/game/field/PersonLook.h"

namespace orvane {

class JobField;
class JobFieldPosition;

// A job seeker on the field: walks in from an edge to a desk, queues, idles, and leaves happy
// to the right edge or sad off the top or bottom. The field drives it once per frame.
class JobFieldPerson : public std::enable_shared_from_this<JobFieldPerson> {
public:
    using Point = nubo::Point;

    // The order of the codes is used: 3 and up counts as arrived.
    enum State {
        NONE = 0,
        WALKING_TO_QUEUE = 1,
        QUEUEING = 2,
        IDLE_IN_QUEUE = 3,
        WALKING_TO_VICTORY = 4,
        WALKING_TO_FAILURE = 5,
        RETIRED = 6,
    };

    // A person at the spawn point, bound for the desk; the index-th person of a wave waits
    // 3 x index frames before its first step.
    JobFieldPerson(JobFieldPosition& job_position, Point spawn, int index);
    JobFieldPerson(const JobFieldPerson&) = delete;
    JobFieldPerson& operator=(const JobFieldPerson&) = delete;

    void update(JobField& field);
    void exitHappy();
    void exitSad();
    void setAnimation(const std::string& name) { look_.setAnimation(name); }
    void dispose() { look_.dispose(); }

    State state = WALKING_TO_QUEUE;
    JobFieldPosition& job_position;
    Point position;
    Point destination;
    Point direction;
    double steering = 0;
    double speed = 2;
    int delay = 0;
    bool isMoving = true;
    bool hasSignalledSuccess = false;

    const std::shared_ptr<nubo::GpuSprite>& sprite() const { return look_.sprite(); }
    const std::shared_ptr<nubo::GpuImage>& shadow() const { return look_.shadow(); }
    const PersonLook& look() const { return look_; }
    int character() const { return look_.character(); }
    const std::string& animation() const { return look_.animation(); }

private:
    PersonLook look_;
};

} // namespace orvane
