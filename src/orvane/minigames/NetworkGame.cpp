/*
 * Plays a two-step aiming game: the dish must point at the satellite, then the satellite at the
 * house. Touches only set target angles, in degrees; frame by frame the shown rotations ease
 * towards them, an unlocked beam grows while the area is not touched, and a long enough beam with
 * its target inside the tolerance locks that step. The second step can lock only after the first,
 * and its lock schedules the success. On a timeout did_fail_ stops input and locks while the dish
 * drops, and the failure is decided 30 frames later.
 */
#include "orvane/minigames/NetworkGame.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "nubo/platform/display/ArtLibrary.h"
#include "nubo/platform/display/Clip.h"
#include "nubo/platform/host/Random.h"
#include "nubo/utils/FrameDispatch.h"
#include "nubo/utils/Sounds.h"
#include "nubo/utils/TouchArea.h"

namespace orvane {

namespace {

constexpr double DEG = 180.0 / std::numbers::pi;

// Angle in degrees of the vector from a to b.
double angleTo(double ax, double ay, double bx, double by) { return std::atan2(by - ay, bx - ax) * DEG; }

// Keeps a turn across the 180 degree seam short: a finger going from 175 to -175 differs by -350,
// which becomes 10.
double wrap180(double a) {
    while (a > 180) a -= 360;
    while (a < -180) a += 360;
    return a;
}

const std::vector<std::string>& sparks() {
    static const std::vector<std::string> names{"UI_sparks_01", "UI_sparks_02", "UI_sparks_03"};
    return names;
}

// The shown rotation eases towards its target, by at least 2 degrees and at most `most`.
double ease(double shown, double target, double most) {
    // Covers 80 percent of the way each frame, so 0 to 100 shows 80, 96, 99.2 and then 100. The 2
    // degree minimum makes it arrive, as the share alone would only creep closer.
    const double step = std::min(std::max(0.8 * std::abs(target - shown), 2.0), most);
    if (target > shown + step) return shown + step;
    if (target < shown - step) return shown - step;
    return target;
}

} // namespace

int NetworkGame::timeLimit(int difficulty) {
    return frames(difficulty, 270, 60);
}

std::shared_ptr<nubo::DisplayContainer> NetworkGame::makeBeam(double x0, double y0,
                                                              std::vector<std::shared_ptr<nubo::DisplayObject>>& segments) {
    auto parent = std::make_shared<nubo::DisplayContainer>();
    for (int i = 0; i < SEGMENTS; ++i) {
        std::shared_ptr<nubo::DisplayObject> segment = nubo::ArtLibrary::shared().create("Network_Beam");
        if (!segment) segment = std::make_shared<nubo::DisplayContainer>();
        segment->setPosition(14.0 * i + x0, y0);
        segment->setVisible(false);
        parent->addChild(segment);
        segments.push_back(segment);
    }
    return parent;
}

void NetworkGame::begin(MiniGameHost* host, std::shared_ptr<WaveJob> wavejob) {
    beginScene(host, std::move(wavejob), "Network_Minigame");

    auto part = [this](const char* name) {
        auto found = sceneClip()->childByName(name);
        // Missing art still gives the game something to turn.
        if (!found) {
            found = std::make_shared<nubo::DisplayContainer>();
            sceneClip()->addChild(found);
        }
        return found;
    };
    dish_ = part("dish");
    satellite_ = part("satellite");
    house_ = part("house");
    dish_arrows_ = part("dishArrows");
    satellite_arrows_ = part("satelliteArrows");

    beam_parent1_ = makeBeam(6, 2, beams1_);
    beam_parent2_ = makeBeam(0, 0, beams2_);
    sceneClip()->addChildAt(beam_parent1_, sceneClip()->childIndex(*dish_));
    sceneClip()->addChildAt(beam_parent2_, sceneClip()->childIndex(*satellite_));

    const double sx = 80 + 60 * nubo::Random::real();
    const double sy = -150 + 70 * nubo::Random::real();
    satellite_->setPosition(sx, sy);

    const double d1 = std::hypot(sx - dish_->x(), sy - dish_->y());
    const double d2 = std::hypot(house_->x() - sx, house_->y() - sy);
    // An aim may miss its goal by about 40 units, so the angle allowed shrinks with distance:
    // about 11.3 degrees at 200. The distances below count segments 14 units apart; beam 1 starts
    // 6 out, so 200 gives floor(194 / 14) = 13 for it and 14 for beam 2.
    tolerance1_ = std::atan2(40, d1) * DEG;
    tolerance2_ = std::atan2(40, d2) * DEG;
    distance1_ = std::floor((d1 - 6) / 14);
    distance2_ = std::floor(d2 / 14);

    satellite_arrows_->setPosition(sx, sy);
    beam_parent1_->setPosition(dish_->x(), dish_->y());
    beam_parent2_->setPosition(sx, sy);

    beginTimer(timeLimit(difficulty()), [this] { timeout(); });

    first_satellite_rotation_ = first_satellite_rotate_to_ = -30 - 45 * nubo::Random::real();
    second_satellite_rotation_ = second_satellite_rotate_to_ = 180 + 45 * nubo::Random::real();

    correct_angle1_ = angleTo(dish_->x(), dish_->y(), sx, sy);
    correct_angle2_ = angleTo(sx, sy, house_->x(), house_->y());

    // The satellite starts aimed here, so only the dish is left to the player. The flag makes any
    // touch take the dish and is cleared when the dish locks, so the second beam still has to grow
    // and lock by itself.
    if (difficulty() <= 2) {
        second_satellite_rotation_ = second_satellite_rotate_to_ = correct_angle2_;
        second_satellite_correct_ = true;
    }

    touch_area_ = nubo::TouchArea::rect(sceneClip(), {-320, -320, 640, 640});
    touch_area_->onTouch = [this](nubo::TouchArea&) { onTouchBegin(); };
    touch_area_->onDrag = [this](nubo::TouchArea&) { onTouchMove(); };
    touch_area_->onRelease = [this](nubo::TouchArea&) { onTouchEnd(); };
    addDisposable(touch_area_);
}

void NetworkGame::onTouchBegin() {
    if (did_fail_) return;
    const auto p = touch_area_->touchPosition();
    // While neither is correct, x 50 divides the touches: left takes the dish, right the
    // satellite. Once one is correct a touch anywhere takes the other, and with both correct it
    // takes nothing.
    if (!first_satellite_correct_ && (second_satellite_correct_ || p.x < 50)) {
        is_moving_satellite_ = 1;
    } else if (!second_satellite_correct_ && (first_satellite_correct_ || p.x >= 50)) {
        is_moving_satellite_ = 2;
    } else {
        is_moving_satellite_ = 0;
    }
    if (is_moving_satellite_ == 0) return;
    playTap(0.5);
    const auto& held = is_moving_satellite_ == 1 ? dish_ : satellite_;
    // The drag is measured from these two angles, so the part turns with the finger instead of
    // jumping to point at it.
    touchStartSatelliteAngle_ = is_moving_satellite_ == 1 ? first_satellite_rotation_ : second_satellite_rotation_;
    touchStartAngle_ = angleTo(held->x(), held->y(), p.x, p.y);
}

void NetworkGame::onTouchMove() {
    if (did_fail_) return;
    dragStep();
}

void NetworkGame::dragStep() {
    if (is_moving_satellite_ != 0) {
        const auto& held = is_moving_satellite_ == 1 ? dish_ : satellite_;
        const auto p = touch_area_->touchPosition();
        double delta = wrap180(angleTo(held->x(), held->y(), p.x, p.y) - touchStartAngle_);
        // A straight drag also turns, for fingers that slide rather than circle.
        if (const auto drag = touch_area_->dragDistance()) {
            // The longer axis counts at 0.3 degrees per unit, so 100 right and 20 down asks for 30
            // degrees on the dish and -30 on the satellite. It replaces the circling angle only
            // when it is larger.
            double linear = (std::abs(drag->x) > std::abs(drag->y) ? drag->x : drag->y) * 0.3;
            if (is_moving_satellite_ == 2) linear = -linear;
            linear = std::clamp(linear, -120.0, 120.0);
            if (std::abs(linear) > std::abs(delta)) delta = linear;
        }
        if (is_moving_satellite_ == 1) {
            first_satellite_rotate_to_ = touchStartSatelliteAngle_ + delta;
        } else {
            second_satellite_rotate_to_ = touchStartSatelliteAngle_ + delta;
        }
    }
    // Clamped as they are: a target is never more than half a turn from an aim inside its range,
    // and wrapping it first would flip a turn past one end over to the other end.
    first_satellite_rotate_to_ = std::clamp(first_satellite_rotate_to_, -130.0, 0.0);
    second_satellite_rotate_to_ = std::clamp(second_satellite_rotate_to_, 90.0, 235.0);
}

void NetworkGame::onTouchEnd() {
    // Takes in the last finger position before the verdict. The test below picks only the sound;
    // locking is left to onFrame, which waits for the beam.
    if (!did_fail_) dragStep();
    if (!did_fail_ && is_moving_satellite_ != 0) {
        const bool dish = is_moving_satellite_ == 1;
        const double target = dish ? first_satellite_rotate_to_ : second_satellite_rotate_to_;
        const double correct = dish ? correct_angle1_ : correct_angle2_;
        const double tolerance = dish ? tolerance1_ : tolerance2_;
        if (target >= correct - tolerance && target <= correct + tolerance) {
            playTap(0.5);
        } else {
            nubo::Sounds::sharedInstance().playSound("UI_unavailable_01", "UI_unavailable_01", 0.25);
        }
    }
    is_moving_satellite_ = 0;
}

void NetworkGame::keep(const char* sound, double volume) {
    addDisposable(nubo::Sounds::sharedInstance().playSound(sound, sound, volume));
}

void NetworkGame::timeout() {
    // The countdown keeps running for the 10 frames between the second lock and the success, so it
    // may end there and must not undo the win.
    if (first_satellite_correct_ && second_satellite_correct_) return;
    nubo::Sounds::sharedInstance().playAny(sparks(), 1);
    dispatch().inFrames(12, [] { nubo::Sounds::sharedInstance().playAny(sparks(), 1); });
    // Set ahead of the delayed failWith, so that touches cannot stop the dish's fall and no lock
    // can happen. Clearing the first lock also puts out the second beam. At up to 4 degrees a
    // frame, a fall from -40 to -120 takes about 20 of the 30 frames.
    did_fail_ = true;
    first_satellite_correct_ = false;
    first_satellite_rotate_to_ = -120;
    dispatch().inFrames(30, [this] {
        failWith("Network_Fail", [this] {
            keep("MG_engineering_beam_01", 0.5);
            dispatch().inFrames(15, [this] { keep("MG_engineering_operations_alien_phone_01", 0.5); });
            dispatch().inFrames(30, [this] { keep("MG_engineering_operations_alien_hello_01", 2); });
        });
    });
}

void NetworkGame::onFrame() {
    MiniGame::onFrame();
    // Once the game is decided, the closing clip takes over the picture, so turning and locking
    // stop.
    if (gameover()) return;

    first_satellite_rotation_ =
        ease(first_satellite_rotation_, first_satellite_rotate_to_, did_fail_ ? 4.0 : 1e9);
    second_satellite_rotation_ = ease(second_satellite_rotation_, second_satellite_rotate_to_, 1e9);
    for (auto* o : {dish_.get(), dish_arrows_.get(), static_cast<nubo::DisplayObject*>(beam_parent1_.get())})
        o->setRotation(first_satellite_rotation_);
    for (auto* o : {satellite_.get(), satellite_arrows_.get(), static_cast<nubo::DisplayObject*>(beam_parent2_.get())})
        o->setRotation(second_satellite_rotation_);

    const bool touching = touch_area_->isTouched();
    // Touching hides an unlocked beam, which grows again from nothing after the release, so a new
    // aim is tested once the finger lifts.
    const bool beam1 = first_satellite_correct_ || !touching;
    const bool beam2 = first_satellite_correct_ && (second_satellite_correct_ || !touching);
    beam_parent1_->setVisible(beam1);
    beam_parent2_->setVisible(beam2);
    dish_arrows_->setVisible(!first_satellite_correct_ && !did_fail_);
    satellite_arrows_->setVisible(!second_satellite_correct_ && !did_fail_ && difficulty() > 2);

    // The locks look at the targets and at the beams as long as they were last frame.
    if (!first_satellite_correct_ && !did_fail_ && segments_visible1_ > 8 &&
        first_satellite_rotate_to_ >= correct_angle1_ - tolerance1_ &&
        first_satellite_rotate_to_ <= correct_angle1_ + tolerance1_) {
        // The target then moves from inside the tolerance to the exact angle. Clearing the second
        // flag matters up to difficulty 2, where it was set from the start and would keep the
        // success below from being reached.
        first_satellite_correct_ = true;
        first_satellite_rotate_to_ = correct_angle1_;
        second_satellite_correct_ = false;
    }
    if (first_satellite_correct_ && !second_satellite_correct_ && !did_fail_ && segments_visible2_ > 6 &&
        second_satellite_rotate_to_ >= correct_angle2_ - tolerance2_ &&
        second_satellite_rotate_to_ <= correct_angle2_ + tolerance2_) {
        second_satellite_correct_ = true;
        second_satellite_rotate_to_ = correct_angle2_;
        keep("MG_engineering_beam_01", 0.25);
        dispatch().inFrames(10, [this] {
            succeedWith("Network_Success",
                        [this] { dispatch().inFrames(24, [this] { keep("MG_engineering_success_01", 0.5); }); });
        });
    }

    auto grow = [](bool shows, bool locked, int& visible, int by, double full, int first_shown,
                   const std::vector<std::shared_ptr<nubo::DisplayObject>>& segments) {
        if (shows) {
            // A locked beam stops at the segment count of its distance, an open one runs on to
            // SEGMENTS. Hiding resets the count, so the beam has to grow anew before it can lock.
            visible = std::min(visible + by, SEGMENTS);
            if (locked) visible = std::min(visible, static_cast<int>(full));
        } else {
            visible = 0;
        }
        for (int i = 0; i < SEGMENTS; ++i) {
            // The segments nearest the source stay dark: with first_shown 5, a count of 9 shows 6
            // to 9.
            const bool on = i > first_shown && i <= visible;
            auto& segment = segments[static_cast<std::size_t>(i)];
            if (segment->visible() != on) segment->setVisible(on);
        }
    };
    // Growing comes after the lock tests, so beam 1 counts 3, 6, 9 and passes the limit of 8 on
    // its fourth frame; beam 2 counts 2, 4, 6, 8 and passes 6 on its fifth.
    grow(beam1, first_satellite_correct_, segments_visible1_, 3, distance1_, 5, beams1_);
    grow(beam2, second_satellite_correct_, segments_visible2_, 2, distance2_, 3, beams2_);
}

} // namespace orvane
