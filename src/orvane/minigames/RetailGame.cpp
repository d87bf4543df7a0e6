/*
 * Plays a throwing game in a field with depth: customers approach as z falls, phones fly off as z
 * grows, and a phone just in front of a character is caught. begin turns the plan into scheduled
 * entries, a drag turns the waiting phone into a flying one, and each frame moves phones, then
 * characters, then sorts the drawing order. objects_ and phones_ hold what can still collide;
 * characters_left_ counts the customers still to serve. Clearing is_playing_ stops the frame
 * movement and any entries still scheduled.
 */
#include "orvane/minigames/RetailGame.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "nubo/platform/display/ArtLibrary.h"
#include "nubo/platform/display/Clip.h"
#include "nubo/platform/host/Random.h"
#include "nubo/simple/App.h"
#include "nubo/tween/Easing.h"
#include "nubo/tween/TweenManager.h"
#include "nubo/utils/FrameDispatch.h"
#include "nubo/utils/Sounds.h"
#include "nubo/utils/TouchArea.h"

namespace orvane {

namespace {

// Falls back to 1 without an app or with a scale of zero or less, so that wrap can divide by the
// result.
double displayScale() {
    const double s = nubo::App::sharedInstance() ? nubo::App::screen().display_scale_factor : 1;
    return s > 0 ? s : 1;
}

double uniform(double from, double to) { return from + nubo::Random::real() * (to - from); }

} // namespace

// Difficulty 1 gives step 50, customers at 1 and 50 and a bar of 170 frames. Difficulty 5 would
// give step 10 but is held at 20: customers at 1, 20, 40 and 60, a jumper at 20, a popup at 40 and
// a bar of 180. At most four customers come, fewer than the five runner drawings, so the pool in
// addCustomer lasts.
RetailGame::Plan RetailGame::plan(int difficulty) {
    Plan p;
    const int k = difficulty - 1;
    p.step = std::max(20, 50 - 10 * k);
    p.customer_frames = {1, p.step};
    if (k > 0) p.jumper_frame = p.step;
    if (k > 1) p.customer_frames.push_back(2 * p.step);
    if (k > 2) p.popup_frame = 2 * p.step;
    if (k > 3) p.customer_frames.push_back(3 * p.step);
    p.time_bar = p.customer_frames.back() + 120;
    p.speed = scaleDifficulty(difficulty, 9, 14);
    return p;
}

void RetailGame::begin(MiniGameHost* host, std::shared_ptr<WaveJob> wavejob) {
    beginScene(host, std::move(wavejob), "Retail_MiniGame");
    is_playing_ = true;

    field_ = std::make_shared<nubo::DisplayContainer>();
    field_->setName("field");
    field_->setY(70);
    field_->setPerspectiveFocalLength({0, VANISHING_Y}, FOCAL_LENGTH);
    if (auto instruction = sceneClip()->childByName("instruction")) {
        sceneClip()->addChildAt(field_, sceneClip()->childIndex(*instruction));
    } else {
        sceneClip()->addChild(field_);
    }

    runner_classes_ = {"Retail_Character1_Forward", "Retail_Character2_Forward", "Retail_Character3_Forward",
                       "Retail_Character4_Forward", "Retail_Character5_Forward"};

    const auto p = plan(difficulty());
    const double speed = p.speed;
    // Entries due on the same frame run in the order they were scheduled.
    auto customer = [this, speed](int frame) {
        // Counted when scheduled, not when shown; otherwise catching the first customer before the
        // second appears would already win.
        ++characters_left_;
        dispatch().inFrames(frame, [this, speed] { addCustomer(speed); });
    };
    customer(0);
    customer(p.step);
    if (p.jumper_frame) dispatch().inFrames(p.jumper_frame, [this] { addJumper(); });
    if (p.customer_frames.size() > 2) customer(p.customer_frames[2]);
    if (p.popup_frame) dispatch().inFrames(p.popup_frame, [this] { addPopup(); });
    if (p.customer_frames.size() > 3) customer(p.customer_frames[3]);

    // The bar only shows time passing; serving everyone or a customer getting through ends it.
    beginTimer(p.time_bar, [] {});

    touch_area_ = nubo::TouchArea::rect(sprite(), nubo::Rect{-284, -192, 568, 384});
    touch_area_->onTouch = [this](nubo::TouchArea&) { onTouchBegin(); };
    touch_area_->onDrag = [this](nubo::TouchArea& a) { onTouchMove(a); };
    addDisposable(touch_area_);

    readyPhone();
}

// The outer container stays at scale 1, so callers can move, turn or scale it without upsetting
// the pair of scales inside.
std::shared_ptr<nubo::DisplayContainer> RetailGame::wrap(const std::shared_ptr<nubo::Clip>& clip) {
    // Drawn at the display's scale inside a holder at its inverse: crisp, and net size 1.
    const double s = displayScale();
    auto holder = std::make_shared<nubo::DisplayContainer>();
    holder->setScale(1 / s);
    clip->setScale(s);
    holder->addChild(clip);
    auto outer = std::make_shared<nubo::DisplayContainer>();
    outer->addChild(holder);
    return outer;
}

// Puts the object on the field and in the collision list at once. The caller sets position,
// tolerance and speed straight after, before the next frame step reads them.
RetailGame::ObjectPtr RetailGame::addCharacter(int type, const std::string& symbol) {
    auto clip = nubo::ArtLibrary::shared().create(symbol);
    if (!clip) clip = std::make_shared<nubo::Clip>();
    auto object = std::make_shared<Object>();
    object->type = type;
    object->clip = clip;
    object->sprite = wrap(clip);
    field_->addChild(object->sprite);
    objects_.push_back(object);
    return object;
}

void RetailGame::addCustomer(double speed) {
    if (!is_playing_ || runner_classes_.empty()) return;
    const int i = nubo::Random::below(static_cast<int>(runner_classes_.size()));
    const std::string symbol = runner_classes_[i];
    // Taking the drawing out of the pool keeps two customers in one game from looking alike.
    runner_classes_.erase(runner_classes_.begin() + i);
    customers_shown_.push_back(symbol);
    auto o = addCharacter(RUNNER, symbol);
    o->sprite->setX(uniform(-210, 210));
    o->sprite->setY(0);
    o->sprite->setZ(START_Z);
    o->speed = speed;
    o->tolerance = 55;
    // The fade-in runs on the clip while catchPhone fades the sprite around it, so a customer
    // caught early has no two tweens on one alpha.
    o->clip->setAlpha(0);
    tween(o->clip, nubo::Easing::linear(10), {{{"alpha", 1}}});
}

void RetailGame::addJumper() {
    if (!is_playing_) return;
    auto o = addCharacter(JUMPER, "Retail_Character1_Jump");
    const double s = displayScale();
    // Multiplied by the display scale because the holder divides by it: at scale 2, -112 inside
    // the holder shows as -56.
    o->clip->setY(-56 * s);
    o->clip->setScale(s * 1.4);
    o->sprite->setZ(300);
    o->sprite->setY(0);
    // Enters from either side and crosses at 10 a frame, so the 700 from edge to edge take 70
    // frames. The drawing is mirrored when it comes from the right.
    if (nubo::Random::real() < 0.5) {
        o->sprite->setX(-350);
        o->move = 10;
    } else {
        o->sprite->setX(350);
        o->move = -10;
        o->clip->setScaleX(-s * 1.4);
    }
    o->tolerance = 100;
    o->clip->setAlpha(0);
    tween(o->clip, nubo::Easing::linear(10), {{{"alpha", 1}}});
}

void RetailGame::addPopup() {
    if (!is_playing_) return;
    auto o = addCharacter(POPUP, "Retail_Character1_Popup");
    o->sprite->setX(0);
    o->sprite->setZ(0);
    o->sprite->setY(300);
    // The catch test uses strict comparisons on both sides, so with a tolerance of 0 no x can pass
    // it.
    o->tolerance = 0;
    tween(o->sprite, nubo::Easing::easeOut(5), {{{"y", 100}}});
    // Still rising: phones pass through it until it is up.
    std::weak_ptr<Object> weak = o;
    dispatch().inFrames(5, [weak] {
        if (auto popup = weak.lock()) popup->tolerance = 120;
    });
}

void RetailGame::readyPhone() {
    if (did_fail_) return;
    auto clip = nubo::ArtLibrary::shared().create("Retail_Phone");
    if (!clip) clip = std::make_shared<nubo::Clip>();
    auto phone = wrap(clip);
    phone->setScale(0.2);
    phone->setX(0);
    phone->setY(-135);
    phone->setZ(PHONE_Z);
    field_->addChild(phone);
    tween(phone, nubo::Easing::easeOut(10), {{{"y", -139}}});
    next_phone_ = phone;
}

// Allows one throw per touch: the flag is set by the throw and cleared only when a new touch
// begins.
void RetailGame::onTouchBegin() { has_actioned_touch_ = false; }

void RetailGame::onTouchMove(nubo::TouchArea& area) {
    if (has_actioned_touch_ || did_fail_ || !next_phone_) return;
    const auto d = area.dragDistance();
    if (!d) return;
    const double dx = d->x;
    const double dy = d->y;
    const double tx = area.touchPosition().x;
    // A shorter drag leaves the flag clear, so the same touch can still throw once it has moved
    // 20.
    if (std::hypot(dx, dy) < 20) return;
    playWoosh(0.5);

    // Straight up is -90 degrees, which the next line turns into 0, straight ahead. A tenth of the
    // touch's x leans the aim: a drag of 50 straight up at x 100 gives about -78.7, hence 5.7
    // degrees to the right. Halving softens the aim, and the clamp limits it to 30 degrees.
    double a = std::atan2(dy, dx + 0.1 * tx) * 180 / std::numbers::pi;
    a = std::clamp((a + 90) / 2, -30.0, 30.0);

    has_actioned_touch_ = true;
    auto phone = next_phone_;
    // Ends the rise started by readyPhone, which would otherwise compete with the flight for y.
    tweenManager().remove(phone.get());
    tween(phone, nubo::Easing::linear(5), {{{"rotationX", -90}}});
    tween(phone, nubo::Easing::linear(90),
          {{{"y", -130}, {"rotationY", uniform(-1000, 1000)}, {"rotationZ", uniform(-22.5, 22.5)}}});

    phone->setX(0);
    // The record's clip stays unset; moving and catching a phone use only its sprite.
    auto record = std::make_shared<Object>();
    record->type = PHONE;
    record->sprite = phone;
    const double rad = a * std::numbers::pi / 180;
    record->move_x = PHONE_SPEED * std::sin(rad);
    record->move_z = PHONE_SPEED * std::cos(rad);
    phones_.push_back(record);
    // With no waiting phone, drags do nothing until readyPhone supplies the next one ten frames
    // later.
    next_phone_ = nullptr;
    dispatch().inFrames(10, [this] { readyPhone(); });
}

void RetailGame::onFrame() {
    MiniGame::onFrame();
    if (!is_playing_) return;
    // Phones move first, so the catch test compares characters with this frame's phone positions;
    // sorting comes last to use the final depths.
    movePhones();
    moveCharacters();
    if (field_) sortField();
}

void RetailGame::movePhones() {
    for (auto it = phones_.begin(); it != phones_.end();) {
        auto& s = (*it)->sprite;
        if (s->z() < PHONE_GONE_Z) {
            s->setX(s->x() + (*it)->move_x);
            s->setZ(s->z() + (*it)->move_z);
            ++it;
        } else {
            s->removeFromParent();
            // erase returns the next element, so the iterator advances by itself only in the other
            // branch.
            it = phones_.erase(it);
        }
    }
}

void RetailGame::moveCharacters() {
    // A copy: catching and failing change the lists.
    const auto characters = objects_;
    for (const auto& o : characters) {
        // A catch earlier in this loop may have won the game, and the remaining characters must
        // not move or fail it then.
        if (!is_playing_) return;
        const double ox = o->sprite->x();
        const double oz = o->sprite->z();
        ObjectPtr caught;
        for (const auto& phone : phones_) {
            const double pz = phone->sprite->z();
            const double px = phone->sprite->x();
            // The catch zone reaches 50 in front of the character: at z 400 a phone between 350
            // and 400 counts. Phone and customer together must close in by less than 50 a frame,
            // or a phone could jump over the zone.
            if (oz - 50 < pz && pz < oz && ox - o->tolerance < px && px < ox + o->tolerance) {
                caught = phone;
                break;
            }
        }
        if (caught) {
            catchPhone(o, caught);
            continue;
        }
        if (o->type == RUNNER) {
            // The catch test comes first, so a customer already at -50 or beyond has one last
            // chance before the game is lost.
            if (oz > -50) {
                o->sprite->setZ(oz - o->speed);
                // The shop shakes while a customer is at the front.
                if (o->sprite->z() < 20) sceneClip()->setPosition(uniform(-5, 5), uniform(-5, 5));
            } else {
                failGame();
                return;
            }
        } else if (o->type == JUMPER) {
            o->sprite->setX(ox + o->move);
        }
    }
}

// Both references must point to pointers outside the two lists, as those in moveCharacters do,
// because the erasing below would otherwise change what they refer to.
void RetailGame::catchPhone(const ObjectPtr& character, const ObjectPtr& phone) {
    objects_.erase(std::remove(objects_.begin(), objects_.end(), character), objects_.end());
    character->clip->stop();
    tween(character->sprite, nubo::Easing::linear(5), {{{"alpha", 0}}});

    phones_.erase(std::remove(phones_.begin(), phones_.end(), phone), phones_.end());
    auto& s = phone->sprite;
    // Stops the long flight tweens before the short ones start. Halving the rotations leaves less
    // spin to unwind in eight frames.
    tweenManager().remove(s.get());
    s->setRotationX(s->rotationX() / 2);
    s->setRotationY(s->rotationY() / 2);
    s->setRotationZ(s->rotationZ() / 2);
    tween(s, nubo::Easing::linear(8),
          {{{"x", character->sprite->x()},
            {"z", character->sprite->z() - 1},
            {"rotationX", 0},
            {"rotationY", 0},
            {"rotationZ", 0},
            {"alpha", 0}}});

    // Jumpers and popups only use up phones; they were not counted, so catching one brings the win
    // no closer.
    if (character->type == RUNNER) {
        --characters_left_;
        if (characters_left_ <= 0) win();
    }
}

void RetailGame::win() {
    is_playing_ = false;
    if (touch_area_) touch_area_->dispose();
    endTimer();
    // Fifteen frames let the eight-frame catch finish before the success scene.
    dispatch().inFrames(15, [this] {
        succeedWith("Retail_Success",
                    [this] { addDisposable(nubo::Sounds::sharedInstance().playSound("UI_special_02", {}, 1)); });
    });
}

void RetailGame::failGame() {
    // Stops readyPhone and further drags, while is_playing_ stops movement and late entries; both
    // are set before the fail scene is asked for.
    did_fail_ = true;
    is_playing_ = false;
    failWith("Retail_Fail",
             [this] { addDisposable(nubo::Sounds::sharedInstance().playSound("MG_retail_fail_01", {}, 1)); });
}

// Larger z is farther away and goes first, behind the rest. Filling indices from 0 upwards keeps
// the places already settled, and the stable sort stops things at equal depth from swapping
// between frames.
void RetailGame::sortField() {
    auto order = field_->children();
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a->z() > b->z(); });
    for (int i = 0; i < static_cast<int>(order.size()); ++i)
        if (field_->childAt(i) != order[i]) field_->setChildIndex(*order[i], i);
}

} // namespace orvane
