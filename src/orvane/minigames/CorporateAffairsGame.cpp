/*
 * Moves the singers away from their remembered places and wins once all of them have been tapped
 * back. A frame counter runs along with the game, and a tapped singer joins in at the point of the
 * song it gives, which keeps them in step. Winning and running out of time each set a flag that
 * the other side checks, so a late timer does nothing after a win and a late tap brings nobody
 * back after a failure.
 */
#include "orvane/minigames/CorporateAffairsGame.h"

#include <cmath>
#include <string>

#include "nubo/platform/display/ArtLibrary.h"
#include "nubo/platform/display/Clip.h"
#include "nubo/platform/host/Random.h"
#include "nubo/utils/FrameDispatch.h"
#include "nubo/utils/Sounds.h"
#include "nubo/utils/TouchArea.h"

namespace orvane {

namespace {

std::string label(int number, const char* section) { return "char" + std::to_string(number) + section; }

} // namespace

int CorporateAffairsGame::timeLimit(int difficulty) {
    return frames(difficulty, 240, 45);
}

std::string CorporateAffairsGame::voiceName(int n) {
    return "MG_corporate_affairs_singer_right_0" + std::to_string(n);
}

// The search starts at the second character, so a label needs something before "_sing", as in
// "char3_sing".
int CorporateAffairsGame::singFrame(const nubo::Clip& clip) {
    for (const auto& l : clip.labels())
        if (l.name.find("_sing", 1) != std::string::npos) return l.frame;
    return 0;
}

void CorporateAffairsGame::begin(MiniGameHost* host, std::shared_ptr<WaveJob> wavejob) {
    beginScene(host, std::move(wavejob), "Corporate_Minigame");
    const int limit = timeLimit(difficulty());

    for (int i = 1; i <= SINGERS; ++i) {
        auto& singer = characters_[static_cast<std::size_t>(i - 1)];
        singer.number = i;
        singer.clip = sceneClip()->childAs<nubo::Clip>("char" + std::to_string(i));
        // A singer missing from the art is left out; the game then runs out of time.
        if (!singer.clip) continue;
        auto& clip = *singer.clip;
        clip.gotoAndPlay(label(i, "_idle"));

        singer.area = addDisposable(nubo::TouchArea::rect(singer.clip, nubo::Rect{-TOUCH_WIDTH / 2, -TOUCH_HEIGHT, TOUCH_WIDTH, TOUCH_HEIGHT}));
        // The pointer stays good for the life of the game, since the elements of the characters_
        // array never move.
        Singer* s = &singer;
        singer.area->onTouch = [this, s](nubo::TouchArea&) { touchAreaOnTouch(*s); };

        // Kept before the shifts below, which touchAreaOnTouch() undoes.
        singer.home = {clip.x(), clip.y()};
        // Moves x away from 0 by up to a fifth: 100 ends between 100 and 120, and -100 between
        // -120 and -100. The height changes by at least 30 either way, adding 30 to 120 or taking
        // off 30 to 60.
        clip.setX(clip.x() * (1 + 0.2 * nubo::Random::real()));
        if (nubo::Random::real() > 0.4) {
            clip.setY(clip.y() + (0.25 + 0.75 * nubo::Random::real()) * 120);
        } else {
            clip.setY(clip.y() - (0.5 + 0.5 * nubo::Random::real()) * 60);
        }
    }

    chars_left_ = SINGERS;
    beginTimer(limit, [this] { timeout(); });
}

void CorporateAffairsGame::onFrame() {
    MiniGame::onFrame();
    if (!gameover()) dance_frame_ = (dance_frame_ + 1) % BEAT;
}

void CorporateAffairsGame::touchAreaOnTouch(Singer& singer) {
    // One touch per singer, whatever it did.
    auto area = std::move(singer.area);
    singer.area = nullptr;
    if (area) area->dispose();
    if (did_fail_ || !singer.clip) return;

    playTap();
    singer.clip->setPosition(singer.home.x, singer.home.y);
    // The beat runs from 0 to 18. With singing from frame 40 and the beat at 7, the clip starts at
    // 47.
    if (const int sing = singFrame(*singer.clip); sing > 0) singer.clip->gotoAndPlay(sing + dance_frame_);

    // Counted down before the voice is picked: the first tap leaves 4 and so takes voice 5 - 4 =
    // 1.
    --chars_left_;
    auto& sounds = nubo::Sounds::sharedInstance();
    // Voices are numbered by the order of putting back, not by the singer.
    if (auto voice = sounds.playSound(voiceName(SINGERS - chars_left_), {}, 0.125))
        good_voices_.push_back(addDisposable(voice));

    if (chars_left_ == 0) {
        did_succeed_ = true;
        succeedWith("Corporate_Success", [this] {
            addDisposable(nubo::Sounds::sharedInstance().playSound("MG_corporate_affairs_success_01", {}, 0.5));
        });
    }
}

void CorporateAffairsGame::surprise(Singer& singer) {
    if (!singer.clip) return;
    auto clip = singer.clip;
    const int number = singer.number;
    const int delay = 2 + static_cast<int>(std::floor(20 * nubo::Random::real()));
    dispatch().inFrames(delay, [clip, number] { clip->gotoAndPlay(label(number, "_fail")); });
}

void CorporateAffairsGame::timeout() {
    if (did_succeed_) return;
    did_fail_ = true;
    fail();
    // The reactions play over the scene as it stands; the banner takes the instruction's place.
    for (const char* name : {"txt_instruction", "panel"})
        if (auto shown = sceneClip()->childByName(name)) shown->setVisible(false);
    if (auto overlay = nubo::ArtLibrary::shared().create("Corporate_Fail")) sprite()->addChild(overlay);
    for (auto& singer : characters_) surprise(singer);
    addDisposable(nubo::Sounds::sharedInstance().playSound("MG_corporate_affairs_fail_01", {}, 1));
    // The latest reaction starts after 21 frames, which leaves it 27 before the game closes.
    dispatch().inFrames(FAIL_CLOSE_FRAMES, [this] { close(); });
}

} // namespace orvane
