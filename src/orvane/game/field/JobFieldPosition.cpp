/*
 * Runs one desk place: activateJob drops the desk in, addToQueue hands out spots in a line that
 * grows to the left, and a wave's result sends the queue away. Both results start the exits of the
 * queued people and then reset the line for the next wave. A failure also drops the role and, if
 * asked, schedules the explosion on the field's dispatcher.
 */
#include "orvane/game/field/JobFieldPosition.h"

#include <cmath>

#include "nubo/platform/host/Random.h"
#include "nubo/tween/Easing.h"
#include "nubo/utils/FrameDispatch.h"
#include "nubo/utils/Sounds.h"
#include "orvane/app/services/GpuManager.h"
#include "orvane/game/rules/Job.h"
#include "orvane/game/field/JobField.h"
#include "orvane/game/field/JobFieldPerson.h"
#include "orvane/game/field/PersonLook.h"

namespace orvane {

namespace {
constexpr int kExplosionFrames = 17;

void play(const std::string& name, double volume) { nubo::Sounds::sharedInstance().playSound(name, {}, volume); }
} // namespace

JobFieldPosition::JobFieldPosition(double x, double y, JobField& field)
    : position{x, y},
      queue_begin_position{x - 80, y},
      queue_position{x - 16, y},
      sprite(nubo::GpuSprite::create()),
      shadow(nubo::GpuImage::create(GpuManager::texture("DeskShadow_01"))),
      field_(field) {
    sprite->x = shadow->x = x;
    sprite->y = shadow->y = y;
    sprite->visible = false;
    shadow->visible = false;
}

void JobFieldPosition::activateJob(const Job* role) {
    job = role;
    // The role's id counts from 0 and the textures from 01, so id 0 asks for "Desk_01". That same
    // desk stands in when there is no role or its texture is missing.
    auto texture = role ? GpuManager::texture("Desk_" + PersonLook::twoDigits(role->id + 1)) : nullptr;
    if (!texture) texture = GpuManager::texture("Desk_01");
    if (inner) inner->removeFromParent();
    inner = nubo::GpuImage::create(texture);
    sprite->addChild(inner);
    play("UI_fall_01", 0.125);
    shadow->visible = true;
    sprite->visible = true;

    inner->y = -field_.stageHeight();
    // The callback keeps its own hold on this image, so replacing inner later does not redirect a
    // drop already under way.
    auto desk = inner;
    field_.tween(desk, nubo::Easing::easeIn(20), {.values = {{"y", 0}}, .onComplete = [this, desk] {
        play("UI_extra_impact", 0.25);
        desk->y = 0;
        desk->scaleY = 0;
        // The landing squash: over-stretch, settle.
        field_.tween(desk, nubo::Easing::custom({0.8, 0.95, 1.1, 1.05, 1.05, 1}), {.values = {{"scaleY", 1}}});
    }});
    shadow->alpha = 0;
    field_.tween(shadow, nubo::Easing::linear(15), {.values = {{"alpha", 1}}});
}

JobFieldPosition::Point JobFieldPosition::addToQueue(std::shared_ptr<JobFieldPerson> person) {
    people_queued.push_back(std::move(person));
    queue_position.x -= 5;
    double step = nubo::Random::below(2) == 0 ? -5 : 5;
    // A step that would leave the lane is turned back. From offset 5 a step of 5 reaches 10, which
    // is still allowed; the next one would reach 15, so it becomes -5 and the offset returns to 5.
    if (std::fabs(queue_position.y + step - position.y) > LANE) step = -step;
    queue_position.y += step;
    return queue_position;
}

void JobFieldPosition::clearQueue() {
    people_queued.clear();
    // Same start as in the constructor; without this reset the next wave would queue up behind
    // people who have left.
    queue_position = {position.x - 16, position.y};
}

void JobFieldPosition::successResult(JobField&) {
    const auto queued = people_queued;
    for (const auto& p : queued) p->exitHappy();
    clearQueue();
}

void JobFieldPosition::failResult(JobField&, bool wasComplete) {
    const auto queued = people_queued;
    for (const auto& p : queued) p->exitSad();
    clearQueue();
    job = nullptr;
    if (wasComplete) explode();
}

void JobFieldPosition::gameover() { clearQueue(); }

void JobFieldPosition::explode() {
    auto desk = inner;
    auto desk_shadow = shadow;
    auto& dispatch = field_.dispatch();
    dispatch.inFrames(18, [desk, desk_shadow, &dispatch] {
        play("UI_extra_impact_03", 0.5);
        desk_shadow->visible = false;
        dispatch.inFrames(5, [] { nubo::Sounds::sharedInstance().playAny({"UI_flip_01", "UI_flip_02", "UI_flip_land_01"}, 0.125); });
        if (!desk) return;
        // The counter is shared, so each repeat continues from the last. It is raised before use,
        // which makes the first texture "Explosion_01"; a missing texture leaves the previous one
        // showing.
        auto frame = std::make_shared<int>(0);
        dispatch.repeat(kExplosionFrames, [desk, frame] {
            ++*frame;
            if (auto t = GpuManager::texture("Explosion_" + PersonLook::twoDigits(*frame))) desk->setTexture(t);
        });
        dispatch.inFrames(kExplosionFrames + 1, [desk] { desk->visible = false; });
    });
}

} // namespace orvane
