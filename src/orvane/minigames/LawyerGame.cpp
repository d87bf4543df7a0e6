/*
 * Throws a few objects at a central character and decides by pose and timing whether each is
 * knocked away or hits. The positions are drawn and all launches scheduled at the start; every
 * object then flies on a tween whose update callback tests the current pose against how far the
 * object has travelled. Swipes change that pose, helped towards the object that is furthest along.
 * The first hit sets was_hit_, which stops further blocking and posing and leads to the failure
 * clip, while a countdown that ends without a hit wins.
 */
#include "orvane/minigames/LawyerGame.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "nubo/platform/display/ArtLibrary.h"
#include "nubo/platform/display/Clip.h"
#include "nubo/platform/host/Random.h"
#include "nubo/tween/Easing.h"
#include "nubo/tween/TweenManager.h"
#include "nubo/utils/FrameDispatch.h"
#include "nubo/utils/Sounds.h"
#include "nubo/utils/TouchArea.h"

namespace orvane {

namespace {

// Multiplying by this turns degrees into radians, dividing turns radians into degrees.
constexpr double DEG = std::numbers::pi / 180.0;

const std::vector<std::string>& hitSounds() {
    static const std::vector<std::string> names{"MG_legal_hit_01", "MG_legal_hit_02", "MG_legal_hit_03"};
    return names;
}

std::shared_ptr<nubo::Clip> make(const char* symbol) { return nubo::ArtLibrary::shared().create(symbol); }

// Each named sound plays on the channel named after it.
void sound(const std::string& name, double volume) { nubo::Sounds::sharedInstance().playSound(name, name, volume); }

} // namespace

// Poses and throw positions share one numbering: a throw from position 2 is blocked by pose 2. The
// labels here and the angles below must keep the same order.
const std::array<const char*, LawyerGame::POSES>& LawyerGame::POSE_LABELS() {
    static const std::array<const char*, POSES> labels{"Idle",     "LeftHigh",    "LeftMiddle", "LeftLow",
                                                       "RightHigh", "RightMiddle", "RightLow"};
    return labels;
}

const std::array<double, LawyerGame::POSES>& LawyerGame::POSE_ANGLES() {
    static const std::array<double, POSES> angles{0, -60, -90, -110, 60, 90, 110};
    return angles;
}

LawyerGame::Plan LawyerGame::planFor(int difficulty) {
    Plan p;
    // Difficulty 1 gives three throws and 4 or more gives six. The cap must not exceed six,
    // because begin draws each position from a list of six without repeats.
    p.throws = std::min(3 + (difficulty - 1), 6);
    p.between = frames(difficulty, 45, 15);
    p.flight = frames(difficulty, 45, 25);
    // Whole parts of 0.3 f and 0.7 f, in whole numbers so 0.7 x 30 cannot come out as 20.
    p.hop_up = p.flight * 3 / 10;
    p.hop_down = p.flight * 7 / 10;
    // Covers the last launch, its whole flight and 3 frames to spare, so the last object is
    // settled before the countdown can win. Three throws with 45 between and a flight of 45 give
    // 45 + 90 + 45 + 3 = 183.
    p.time_bar = FIRST_THROW + (p.throws - 1) * p.between + p.flight + 3;
    return p;
}

// The bands mirror each other, except that exactly 0 counts as right. Each entry of POSE_ANGLES
// from 1 to 6 must fall in its own band, since aim help passes those exact values: 110 has to give
// 6, not 5.
int LawyerGame::poseForAngle(double a) {
    if (a >= 0 && a < 70) return 4;
    if (a >= 70 && a < 110) return 5;
    if (a >= 110 && a < 180) return 6;
    if (a > -70 && a < 0) return 1;
    if (a > -110 && a <= -70) return 2;
    if (a > -180 && a <= -110) return 3;
    return 0;  // straight down
}

// The result is a share of the flight. An idle character is hit at 0.9, certain poses bring the
// hit forward to 0.7, and 2 lies beyond any travel, which leaves the hit to the tween's
// completion.
double LawyerGame::hitPoint(int position, int pose) {
    if (pose == 0) return 0.9;
    const bool from_left = position >= 1 && position <= 3;
    if (from_left && (pose == 1 || pose == 2 || pose == 6)) return 0.7;
    if (!from_left && (pose == 4 || pose == 5 || pose == 3)) return 0.7;
    return 2;  // never reached: the object hits at the end of its flight
}

void LawyerGame::begin(MiniGameHost* host, std::shared_ptr<WaveJob> wavejob) {
    beginScene(host, std::move(wavejob), "Lawyer_Minigame");
    character_ = sceneClip()->childAs<nubo::Clip>("character");
    effect_layer_ = std::make_shared<nubo::DisplayContainer>();
    sprite()->addChild(effect_layer_);
    // Added after the effect layer, so thrown objects draw in front of flashes and bursts.
    item_layer_ = std::make_shared<nubo::DisplayContainer>();
    sprite()->addChild(item_layer_);

    plan_ = planFor(difficulty());

    // Each pick is erased from the list, so no two throws come from the same position.
    std::vector<int> left{1, 2, 3, 4, 5, 6};
    for (int i = 0; i < plan_.throws; ++i) {
        const int pick = nubo::Random::below(static_cast<int>(left.size()));
        positions_.push_back(left[static_cast<std::size_t>(pick)]);
        left.erase(left.begin() + pick);
    }
    for (int i = 0; i < plan_.throws; ++i) {
        const int position = positions_[static_cast<std::size_t>(i)];
        dispatch().inFrames(FIRST_THROW + i * plan_.between, [this, position] { launch(position); });
    }

    // Surviving is the win condition; after a hit, complete has already scheduled the failure and
    // this must do nothing.
    beginTimer(plan_.time_bar, [this] {
        if (was_hit_) return;
        succeedWith("Lawyer_Success", [this] {
            sound("MG_legal_Shaolin_03", 0.5);
            dispatch().inFrames(59, [] { sound("MG_legal_eat_01", 0.5); });
        });
    });

    // Shifted 20 left first, so the drift ends exactly where the art placed the cloud: from 100 to
    // 80 and back to 100.
    if (auto cloud = sceneClip()->childByName("cloud")) {
        cloud->setX(cloud->x() - 20);
        tween(cloud, nubo::Easing::linear(plan_.time_bar), {{{"x", cloud->x() + 20}}});
    }

    touch_area_ = nubo::TouchArea::rect(sprite(), {-284, -192, 568, 384});
    touch_area_->onTouch = [this](nubo::TouchArea&) { onTouchBegin(); };
    touch_area_->onDrag = [this](nubo::TouchArea&) { onTouchMove(); };
    addDisposable(touch_area_);
}

void LawyerGame::launch(int position) {
    // Repeated entries set the odds: book and briefcase two in five each, fish one in five.
    static const std::array<const char*, 5> kinds{"Lawyer_Book", "Lawyer_Briefcase", "Lawyer_Book",
                                                  "Lawyer_Briefcase", "Lawyer_Fish"};
    auto object = std::make_shared<ThrownObject>();
    object->position = position;
    object->item = make(kinds[static_cast<std::size_t>(nubo::Random::below(5))]);
    // An empty clip replaces missing art, because update and burst use item without a check. The
    // throw still counts.
    if (!object->item) object->item = std::make_shared<nubo::Clip>();
    object->holder = std::make_shared<nubo::DisplayContainer>();
    object->holder->addChild(object->item);

    // Pose angles start at straight up, cosine and sine at the right, hence the 90 degrees.
    // Position 5 is 90, so theta is 0 and the object starts at (300, 0); position 1 starts near
    // (-260, -200).
    const double theta = (POSE_ANGLES()[static_cast<std::size_t>(position)] - 90) * DEG;
    const double cx = std::cos(theta);
    const double cy = std::sin(theta);
    object->holder->setPosition(300 * cx, 400 * cy);
    // Kept because the path ends at -20 * cx, on the other side of the centre, where the current x
    // would name the wrong side.
    object->starting_x = object->holder->x();
    // Travel is counted apart from the tween and matches the real position only while the easing
    // stays linear.
    object->travel_step = 1.0 / plan_.flight;
    object->rotate_speed = nubo::Random::real() * 10 - 5;

    if (auto flash = make("Lawyer_CornerFlash")) {
        flash->setPosition(object->holder->x(), object->holder->y());
        flash->setAlpha(0.4);
        flash->setRotation(nubo::Random::real() * 360);
        flash->setScale(2);
        effect_layer_->addChild(flash);
        playOnce(flash, [flash] { flash->removeFromParent(); });
    }

    tween(object->holder, nubo::Easing::linear(plan_.flight),
          {{{"x", -20 * cx}, {"y", 60 * cy}},
           0,
           false,
           nullptr,
           [this, object] { update(*object); },
           [this, object] { complete(*object); }});
    // The hop moves the item inside its holder, so it adds to the straight flight without
    // disturbing it. The fall starts when the rise completes.
    auto item = object->item;
    const int down = plan_.hop_down;
    tween(item, nubo::Easing::easeOut(plan_.hop_up),
          {{{"y", -25}}, 0, false, nullptr, nullptr, [this, item, down] {
               tween(item, nubo::Easing::easeIn(down), {{{"y", 0}}});
           }});

    item_layer_->addChild(object->holder);
    attacking_sprites_.push_back(object);
}

// Blocking is tested before hitting, so the right pose wins even where hitPoint is already passed.
// A held pose blocks as soon as travel exceeds 0.3, which is the 14th update of a 45-frame flight;
// an idle character is hit on the 41st.
void LawyerGame::update(ThrownObject& object) {
    object.travel += object.travel_step;
    object.item->setRotation(object.item->rotation() + object.rotate_speed);
    if (object.hasBeenDefended || object.hasHit) return;

    // After the first hit the lawyer is down: nothing more is knocked away.
    if (!was_hit_ && object.travel > 0.3 && object.travel < 0.95 && character_state_ == object.position) {
        nubo::Sounds::sharedInstance().playAny(hitSounds(), 0.8);
        object.hasBeenDefended = true;
        object.holder->setVisible(false);
        burst("Lawyer_BAM", object, false);
        return;
    }
    if (object.travel > 0.7 && object.travel >= hitPoint(object.position, character_state_)) {
        complete(object);
        // Stops the holder where it struck instead of letting it fly on.
        tweenManager().remove(object.holder.get());
    }
}

// Reached from update on an early hit or from the tween's end. The guards let blocked objects
// finish their hidden flight without effect and allow a single failure per game.
void LawyerGame::complete(ThrownObject& object) {
    if (object.hasBeenDefended || object.hasHit || was_hit_) return;
    object.hasHit = true;
    was_hit_ = true;
    nubo::Sounds::sharedInstance().playAny(hitSounds(), 1);
    burst("Lawyer_BAMFail", object, true);

    const bool from_right = object.starting_x > 0;
    dispatch().inFrames(5, [this, from_right] {
        auto clip = make("Lawyer_Fail");
        if (clip && from_right) {
            // Thrown from the right, the play-out runs the other way; its logo still reads.
            clip->setScaleX(-1);
            if (auto logo = clip->childByName("logo")) logo->setScaleX(-logo->scaleX());
        }
        failWith(clip, [] { sound("UI_fail_fall_01", 1); });
    });
}

void LawyerGame::burst(const char* symbol, const ThrownObject& object, bool stays) {
    auto clip = make(symbol);
    if (!clip) return;
    // The holder's y leaves out the hop, so the item's own y is added: 40 with a hop of -25 puts
    // the burst at 15.
    clip->setPosition(object.holder->x(), object.holder->y() + object.item->y());
    clip->setRotation(nubo::Random::real() * 360);
    effect_layer_->addChild(clip);
    if (stays) {
        playOnce(clip);
    } else {
        playOnce(clip, [clip] { clip->removeFromParent(); });
    }
}

void LawyerGame::onTouchBegin() { hasActionedTouch_ = false; }

void LawyerGame::onTouchMove() {
    if (hasActionedTouch_ || was_hit_) return;
    const auto drag = touch_area_->dragDistance();
    if (!drag) return;
    const double dx = drag->x;
    const double dy = drag->y;
    if (std::hypot(dx, dy) < 30) return;

    if (nubo::Random::real() < 0.5) sound("MG_legal_Shaolin_01", 0.5);
    nubo::Sounds::sharedInstance().playAny({"MG_legal_swipe_01", "MG_legal_swipe_03", "MG_legal_swipe_03"}, 0.25);

    // Converts to degrees clockwise from straight up. A swipe to the left gives 180 + 90 = 270 and
    // becomes -90; straight down stays 180, which poseForAngle answers with idle.
    double a = std::atan2(dy, dx) / DEG + 90;
    if (a > 180) a -= 360;
    if (a < -180) a += 360;

    // Aim help: the object closest to the lawyer pulls a near-enough swipe onto its direction.
    const ThrownObject* furthest = nullptr;
    for (const auto& o : attacking_sprites_)
        if (!o->hasBeenDefended && (!furthest || o->travel > furthest->travel)) furthest = o.get();
    if (furthest) {
        const double aim = POSE_ANGLES()[static_cast<std::size_t>(furthest->position)];
        // For example, a swipe at -55 with the leading object at -90 is 35 off and snaps to -90,
        // giving pose 2 instead of 1. Aims reach only 110 either way, so a plain difference needs
        // no wrapping.
        if (std::abs(a - aim) < 40) a = aim;
    }

    const int pose = poseForAngle(a);
    if (pose == character_state_) return;
    // The gesture is used up only when the pose really changes; a drag that asks for the current
    // pose can still bend into another.
    hasActionedTouch_ = true;
    character_state_ = pose;
    if (character_) character_->gotoAndPlay(POSE_LABELS()[static_cast<std::size_t>(pose)]);
}

} // namespace orvane
