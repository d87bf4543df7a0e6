/*
 * Lets the player drag pieces onto the places that show their kind. Starting spots and wanted
 * kinds are shuffled at the start; touching a piece makes it the carried one, while an area over
 * the whole sprite moves and releases it. A release near the matching place locks the piece in,
 * any other sends it back to its start. The last locked piece stops the countdown and brings the
 * success clip, and running out of time brings the failure clip and lowers the music, which
 * dispose turns up again.
 */
#include "orvane/minigames/ManagedServicesGame.h"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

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

// Places are numbered from 1, whereas positions_ is indexed from 0. The same path is looked up in
// the scene and in both end clips.
std::string placeName(int j) { return "shop.position" + std::to_string(j); }

// Registers the sound with the game as a disposable, tying it to the game instead of leaving it to
// run on its own.
void playKept(ManagedServicesGame& game, const char* name, double volume) {
    game.addDisposable(nubo::Sounds::sharedInstance().playSound(name, {}, volume));
}

} // namespace

int ManagedServicesGame::timeLimit(int difficulty) {
    return frames(difficulty, 240, 60);
}

void ManagedServicesGame::begin(MiniGameHost* host, std::shared_ptr<WaveJob> wavejob) {
    beginScene(host, std::move(wavejob), "Managed_Minigame");
    const int limit = timeLimit(difficulty());

    for (int k = 1; k <= PIECES; ++k) {
        auto& item = items_[static_cast<std::size_t>(k - 1)];
        item.kind = k;
        item.clip = sceneClip()->childAs<nubo::Clip>("piece" + std::to_string(k));
        if (item.clip) item.start = {item.clip->x(), item.clip->y()};
    }
    // Swapping only trades spots between pieces, so no spot is lost or used twice. Drawing the
    // same piece for both sides changes nothing.
    for (int i = 0; i < 10; ++i) {
        auto& a = items_[static_cast<std::size_t>(nubo::Random::below(PIECES))];
        auto& b = items_[static_cast<std::size_t>(nubo::Random::below(PIECES))];
        std::swap(a.start, b.start);
    }
    for (auto& item : items_) {
        // A piece missing from the art is left out; the game then runs out of time.
        if (!item.clip) continue;
        item.clip->setPosition(item.start.x, item.start.y);
        item.area = addDisposable(nubo::TouchArea::rect(item.clip, item.clip->getBounds(item.clip.get())));
        // The callback keeps this pointer, as does carried_ later, so the elements of items_ must
        // stay where they are.
        Item* it = &item;
        item.area->onTouch = [this, it](nubo::TouchArea&) { touchAreaOnTouch(*it); };
    }

    // Drawing without repeats gives every place a different kind: picking index 1 first takes 2
    // and leaves 1 and 3. PIECES must not exceed the kinds listed here.
    std::vector<int> kinds{1, 2, 3};
    for (int j = 1; j <= PIECES; ++j) {
        auto& place = positions_[static_cast<std::size_t>(j - 1)];
        const auto pick = static_cast<std::size_t>(nubo::Random::below(static_cast<int>(kinds.size())));
        place.frame = kinds[pick];
        kinds.erase(kinds.begin() + static_cast<std::ptrdiff_t>(pick));
        place.clip = sceneClip()->findAs<nubo::Clip>(placeName(j));
        if (!place.clip) continue;
        place.clip->gotoAndStop(place.frame);
        // The place sits inside the shop clip, so its origin goes through global space into the
        // sprite's. The release compares it directly with a piece's x and y, which requires both
        // to use the same coordinates.
        place.adjusted = sprite()->globalToLocal(place.clip->localToGlobal({0, 0}));
    }

    drag_touch_area_ = addDisposable(nubo::TouchArea::rect(sprite(), sprite()->getBounds(sprite().get())));
    drag_touch_area_->onDrag = [this](nubo::TouchArea&) { touchAreaOnDrag(); };
    drag_touch_area_->onRelease = [this](nubo::TouchArea&) { touchAreaOnRelease(); };

    beginTimer(limit, [this] { timeout(); });
}

// Only starts the carry; start stays untouched, so a piece caught on its way back still returns to
// its own spot.
void ManagedServicesGame::touchAreaOnTouch(Item& item) {
    if (item.done || did_fail_ || !item.clip) return;
    playTap();
    carried_ = &item;
    // Carried over everything else in the scene.
    sceneClip()->addChild(item.clip);
    // Measured from where the piece is, not from the finger, so it never jumps under it.
    item.pickup = {item.clip->x(), item.clip->y()};
}

// Any running tween is removed first, or it would pull the piece away from the finger. Without a
// drag distance the piece stays put.
void ManagedServicesGame::followFinger(Item& item) {
    tweenManager().remove(item.clip.get());
    if (const auto d = drag_touch_area_->dragDistance())
        item.clip->setPosition(item.pickup.x + d->x, item.pickup.y + d->y);
}

void ManagedServicesGame::touchAreaOnDrag() {
    if (carried_) followFinger(*carried_);
}

void ManagedServicesGame::touchAreaOnRelease() {
    if (!carried_) return;
    // Clears carried_ before anything else, so later drag or release events find nothing to move.
    Item& item = *std::exchange(carried_, nullptr);
    // The release is the last point of the drag.
    followFinger(item);

    const Position* own = nullptr;
    for (const auto& place : positions_)
        if (place.frame == item.kind) own = &place;
    const double dx = own ? item.clip->x() - own->adjusted.x : 0;
    const double dy = own ? item.clip->y() - own->adjusted.y : 0;

    // Only the place of the piece's own kind is measured, so dropping it on another place counts
    // as a miss.
    if (own && own->clip && std::hypot(dx, dy) < SNAP_DISTANCE) {
        playTap();
        tween(item.clip, nubo::Easing::easeOut(3), {{{"x", own->adjusted.x}, {"y", own->adjusted.y}}});
        if (!item.done) {
            item.done = true;
            --items_left_;
            if (items_left_ == 0 && !did_fail_) {
                did_succeed_ = true;
                // Ends the countdown so it cannot fail the game during the wait; the five frames
                // also let the three-frame snap finish.
                endTimer();
                dispatch().inFrames(5, [this] { showSuccess(); });
            }
        }
        // With its area gone, a placed piece cannot be picked up again.
        if (auto area = std::move(item.area)) area->dispose();
        return;
    }
    playSwipe(0.25);
    tween(item.clip, nubo::Easing::easeOut(5), {{{"x", item.start.x}, {"y", item.start.y}}});
}

void ManagedServicesGame::showSuccess() {
    auto end = nubo::ArtLibrary::shared().create("Managed_Success");
    if (end) {
        for (int j = 1; j <= PIECES; ++j)
            if (auto place = end->findAs<nubo::Clip>(placeName(j)))
                place->gotoAndStop(positions_[static_cast<std::size_t>(j - 1)].frame + 3);
    }
    succeedWith(end, [this] {
        playKept(*this, "MG_services_transform_01", 1);
        dispatch().inFrames(35, [this] { playKept(*this, "MG_services_guitar_01", 1); });
    });
}

// Setting did_fail_ makes later touches on pieces do nothing, and clearing carried_ does the same
// for a drag under way.
void ManagedServicesGame::timeout() {
    if (did_succeed_) return;
    did_fail_ = true;
    // The pieces go with the scene: one still held is let go.
    carried_ = nullptr;
    auto end = nubo::ArtLibrary::shared().create("Managed_Fail");
    if (end) {
        for (int j = 1; j <= PIECES; ++j)
            if (auto place = end->find(placeName(j))) place->setVisible(false);
    }
    failWith(end, [this] {
        if (auto music = nubo::Sounds::sharedInstance().backgroundMusicChannel(); music && !music->finished()) {
            ducked_music_ = music;
            // The volume has to be read before it is lowered, and the channel is kept with it so
            // that restoreMusic can tell whether the same music is still playing.
            saved_music_volume_ = music->volume();
            music->setVolume(DUCKED_MUSIC_VOLUME);
        }
        playKept(*this, "MG_managed_services_fail_01", 0.5);
        dispatch().inFrames(5, [this] { playKept(*this, "MG_services_fail_01", 0.5); });
    });
}

// Both saved values are emptied as they are read, so a second call has no effect.
void ManagedServicesGame::restoreMusic() {
    auto music = std::exchange(ducked_music_, nullptr);
    const auto volume = std::exchange(saved_music_volume_, std::nullopt);
    // Only the very music that was turned down: music started since has its own level.
    if (music && volume && music == nubo::Sounds::sharedInstance().backgroundMusicChannel() && !music->finished())
        music->setVolume(*volume);
}

// The lowered volume would otherwise outlast the game, whichever way it is closed.
void ManagedServicesGame::dispose() {
    restoreMusic();
    MiniGame::dispose();
}

} // namespace orvane
