#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "nubo/platform/audio/AudioBackend.h"
#include "nubo/platform/display/Point.h"
#include "orvane/minigames/MiniGame.h"

namespace nubo {
class Clip;
class TouchArea;
} // namespace nubo

namespace orvane {

// Corporate affairs: five choir singers stand out of line; a tap puts each back in its place,
// singing in step with the beat and adding one more voice. All five back in time wins.
class CorporateAffairsGame : public MiniGame {
public:
    static constexpr int SINGERS = 5;
    // Each singer's touch box stands on its feet and is as big as the singer is drawn, so a
    // singer moved up or out of line still has all of it on the stage, clear of the time bar.
    static constexpr double TOUCH_WIDTH = 64;
    static constexpr double TOUCH_HEIGHT = 130;
    // The singing section loops over this many frames; the beat counts the same.
    static constexpr int BEAT = 19;
    static constexpr int FAIL_CLOSE_FRAMES = 48;

    struct Singer {
        std::shared_ptr<nubo::Clip> clip;
        int number = 0;  // 1 to 5
        nubo::Point home;
        std::shared_ptr<nubo::TouchArea> area;
    };

    static int timeLimit(int difficulty);
    // The name of the n-th voice (n from 1).
    static std::string voiceName(int n);

    void begin(MiniGameHost* host, std::shared_ptr<WaveJob> wavejob) override;
    void onFrame() override;

    void touchAreaOnTouch(Singer& singer);
    // Starts a singer's failure reaction after a random 2 to 21 frames.
    void surprise(Singer& singer);

    const std::array<Singer, SINGERS>& characters() const { return characters_; }
    int charsLeft() const { return chars_left_; }
    int danceFrame() const { return dance_frame_; }
    const std::vector<std::shared_ptr<nubo::SoundChannel>>& goodVoices() const { return good_voices_; }
    bool didSucceed() const { return did_succeed_; }
    bool didFail() const { return did_fail_; }

private:
    void timeout();
    // The first frame of the singer's singing section, or 0 when its art has none.
    static int singFrame(const nubo::Clip& clip);

    std::array<Singer, SINGERS> characters_;
    int chars_left_ = SINGERS;
    int dance_frame_ = 0;
    std::vector<std::shared_ptr<nubo::SoundChannel>> good_voices_;
    bool did_succeed_ = false;
    bool did_fail_ = false;
};

} // namespace orvane
