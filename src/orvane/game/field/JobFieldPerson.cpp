/*
 * Moves one job seeker through its states, one step per update call. A new person waits out its
 * delay, walks to a point near the desk's row, joins that desk's queue and ends idle in the line.
 * exitHappy and exitSad later aim it off the stage, where arrival makes it RETIRED. Each step
 * blends the old direction with the pull towards the destination, so turns become curves.
 */
#include "orvane/game/field/JobFieldPerson.h"

#include <cmath>

#include "nubo/platform/host/Random.h"
#include "orvane/app/services/Unlocks.h"
#include "orvane/game/field/JobField.h"
#include "orvane/game/field/JobFieldPosition.h"

namespace orvane {

JobFieldPerson::JobFieldPerson(JobFieldPosition& desk, Point spawn, int index) : job_position(desk) {
    look_.setCharacter(
        PersonLook::chooseCharacter(PersonLook::fieldRotation(), Unlocks::sharedInstance().unlocked_special_customers()));
    look_.setAnimation("Walk");
    // Out of view until the first step places it: a waiting person must not show at its
    // spawn point or at the field's corner.
    sprite()->visible = false;
    shadow()->visible = false;

    position = spawn;
    const Point begin = desk.queue_begin_position;
    // Stops 24 units short of the row, on the side the person comes from: for a row at y 100, a
    // spawn at 300 gives 124 and one at 40 gives 76.
    destination = {begin.x, begin.y + (spawn.y > begin.y ? 24 : -24)};
    speed = 2;
    delay = index * 3;
    isMoving = true;
    steering = 0;
    state = WALKING_TO_QUEUE;
    if (spawn.y < 0) {
        direction = {0, speed};
    } else if (spawn.y > desk.field().stageHeight()) {
        direction = {0, -speed};
    } else {
        direction = {speed, 0};
    }
}

void JobFieldPerson::update(JobField& field) {
    look_.advance();
    if (!isMoving) return;
    if (delay > 0) {
        --delay;
        return;
    }
    Point d = destination - position;
    const double length = d.length();
    if (length > speed) {
        if (state == WALKING_TO_VICTORY && !hasSignalledSuccess) {
            if (length < 50) {
                hasSignalledSuccess = true;
                field.signalPersonSuccess(*this);
            }
        } else if (state == WALKING_TO_QUEUE) {
            // Walkers speed up as they go.
            speed += 0.01;
        }
        d = d * (speed / length);
        // Steering is the share of the new pull in the blend. It starts at 0 for a fresh walker,
        // which therefore enters straight and bends towards the desk only gradually.
        if (steering < 1) steering += 0.001;
        direction = direction * (1 - steering) + d * steering;
        position = position + direction;
    } else {
        isMoving = false;
        position = {std::floor(destination.x), std::floor(destination.y)};
        switch (state) {
        case WALKING_TO_FAILURE:
        case WALKING_TO_VICTORY:
            state = RETIRED;
            break;
        case WALKING_TO_QUEUE:
            state = QUEUEING;
            isMoving = true;
            // The desk returns the place in line as the next target. shared_from_this requires
            // that a shared_ptr already owns this person.
            destination = job_position.addToQueue(shared_from_this());
            steering = 0.5;
            speed = 2.2;
            break;
        case QUEUEING:
            state = IDLE_IN_QUEUE;
            setAnimation(nubo::Random::below(2) == 0 ? "Idle01" : "Idle02");
            break;
        default:
            break;
        }
    }
    look_.placeAt(position.x, position.y);
    sprite()->visible = true;
    shadow()->visible = true;
}

void JobFieldPerson::exitHappy() {
    state = WALKING_TO_VICTORY;
    setAnimation("Happy");
    const double r = nubo::Random::real();
    destination = {job_position.field().stageWidth() + 60, position.y + (r - 0.5) * 60};
    speed = 3 + nubo::Random::real();
    direction = {0.1, -1};
    isMoving = true;
}

void JobFieldPerson::exitSad() {
    state = WALKING_TO_FAILURE;
    setAnimation("Sad");
    hasSignalledSuccess = true;
    const double r = nubo::Random::real();
    const double h = job_position.field().stageHeight();
    // At height 320, a person at y 200 leaves towards 370 and one at y 100 towards -50.
    destination = {position.x - 10 - r * 50, position.y > h / 2 ? h + 50 : -50};
    sprite()->setMirrored(true);
    speed = 1 + nubo::Random::real();
    direction = {-0.1, 0};
    isMoving = true;
}

} // namespace orvane
