/*
 * Moves a walker through its states: the constructor picks a look, a side and a speed, and
 * update() advances the animation, waits out the delay, then steps towards the destination.
 * Reaching the meeting point starts the walk into the doorway; reaching the doorway sets RETIRED,
 * which the owner must check to replace the walker.
 */
#include "orvane/game/field/TitleFieldPerson.h"

#include <cmath>

#include "nubo/platform/host/Random.h"
#include "orvane/app/services/Unlocks.h"

namespace orvane {

TitleFieldPerson::TitleFieldPerson(int start_delay) : delay(start_delay) {
    look_.setCharacter(
        PersonLook::chooseCharacter(PersonLook::titleRotation(), Unlocks::sharedInstance().unlocked_special_customers()));
    look_.setAnimation("Walk");
    sprite()->setScale(SCALE);
    shadow()->setScale(SCALE);
    if (nubo::Random::real() < 0.5) {
        position = {-320, 0};
        destination = {-18, 0};
    } else {
        position = {320, 0};
        destination = {18, 0};
        sprite()->setMirrored(true);
    }
    speed = 1.4 + nubo::Random::real() * 0.3;
    isMoving = true;
    state = WALKING_TO_CENTER;
    place();
}

void TitleFieldPerson::update() {
    look_.advance();
    if (!isMoving) return;
    if (delay > 0) {
        --delay;
        return;
    }
    const nubo::Point d = destination - position;
    const double length = d.length();
    // A walker within one step of the destination snaps to it below, so it cannot overshoot, and
    // the division by length is not reached with zero.
    if (length > speed) {
        if (state == ENTERING_DOOR) {
            // Shrinks and fades into the doorway.
            speed *= 0.995;
            for (nubo::GpuObject* o : {static_cast<nubo::GpuObject*>(sprite().get()), static_cast<nubo::GpuObject*>(shadow().get())}) {
                o->scaleX *= 0.995;
                o->scaleY *= 0.995;
                o->alpha *= 0.95;
            }
        }
        position = position + d * (speed / length);
    } else {
        isMoving = false;
        position = {std::floor(destination.x), std::floor(destination.y)};
        if (state == ENTERING_DOOR) {
            state = RETIRED;
        } else if (state == WALKING_TO_CENTER) {
            state = ENTERING_DOOR;
            isMoving = true;
            // Keeps to the side it came from: {18, 0} leads to {4, -4}, about 14.6 units, so some
            // 15 shrinking steps that multiply alpha by about 0.46.
            destination = destination.x > 0 ? nubo::Point{4, -4} : nubo::Point{-4, -4};
            speed = 1;
        }
    }
    place();
}

void TitleFieldPerson::place() { look_.placeAt(position.x, position.y); }

} // namespace orvane
