#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "nubo/simple/SimpleNode.h"

namespace nubo {
class Clip;
}

namespace orvane {

class MiniGameHost;
class VisualTimer;
class WaveJob;

// The base of every mini game: placement on the 480 x 320 design area, the countdown with its
// time bar, the one-time decision with its sound, the closing play-out clip and the report of
// the result to the host. Subclasses override begin() (calling the base first).
class MiniGame : public nubo::SimpleNode {
public:
    MiniGame();
    ~MiniGame() override;

    // Stores the host and the wave job and places the container. The container is expected to
    // be in the host's mini game layer already.
    virtual void begin(MiniGameHost* host, std::shared_ptr<WaveJob> wavejob);
    // Reports the result to the host once; later calls do nothing.
    void close();

    void onFrame() override;
    void dispose() override;

    // Countdown of `frames` frames; `on_timeout` runs when it reaches 0, then endTimer().
    void beginTimer(int frames, Action on_timeout = nullptr);
    virtual void endTimer();

    // The decision, taken once. With a clip, the clip plays out and close() follows at its
    // "SuccessEnd" / "FailEnd" label (or its last frame); without one the subclass calls close().
    void succeed(std::shared_ptr<nubo::Clip> clip = nullptr);
    void fail(std::shared_ptr<nubo::Clip> clip = nullptr);
    // Replaces the game's picture with `clip` and runs `then` when the clip reaches `label`
    // (any case; the last match wins) or, without a matching label, after its last frame.
    void playoutClip(std::shared_ptr<nubo::Clip> clip, const std::string& label, Action then);

    static void playTap(double volume = 0.5);
    static void playSwipe(double volume = 0.25);
    static void playWoosh(double volume = 0.5);
    static void playImpact(double volume = 0.5);

    // The decision with the play-out clip made from `symbol` (or one made and dressed by the
    // caller). Missing art leaves nothing to end the game, so the result is then reported at
    // once, after `also` (the ending's own sounds) has run. A game already decided only runs
    // `also`.
    void succeedWith(const std::string& symbol, Action also = nullptr);
    void succeedWith(std::shared_ptr<nubo::Clip> clip, Action also = nullptr);
    void failWith(const std::string& symbol, Action also = nullptr);
    void failWith(std::shared_ptr<nubo::Clip> clip, Action also = nullptr);

    // a at difficulty 1, approaching b as the difficulty grows (and passing it from 9 on).
    static double scaleDifficulty(int difficulty, double a, double b);
    double scaleDifficulty(double a, double b) const;
    // scaleDifficulty in whole frames, truncated toward zero. The allowance keeps values that
    // are whole in exact arithmetic (118 for 270 to 80 at difficulty 4) from losing one to
    // rounding.
    static int frames(int difficulty, double a, double b);
    int frames(double a, double b) const;
    // The same rule for whole counts of things (throws, taps, items).
    static int counts(int difficulty, double a, double b);
    int counts(double a, double b) const;

    static const std::vector<std::string>& SUCCEED_SOUNDS();
    static const std::vector<std::string>& FAIL_SOUNDS();

    MiniGameHost* scene() const { return scene_; }
    const std::shared_ptr<WaveJob>& wavejob() const { return wavejob_; }
    // The difficulty being played (1 when no wave job is set).
    int difficulty() const;
    bool gameover() const { return gameover_; }
    bool success() const { return success_; }
    bool timing() const { return timing_; }
    int framesLeft() const { return frames_left_; }
    int totalFrames() const { return total_frames_; }
    const std::shared_ptr<VisualTimer>& timeBar() const { return time_bar_; }
    // The game's picture, made by beginScene / addSceneClip (null before).
    const std::shared_ptr<nubo::Clip>& sceneClip() const { return scene_clip_; }
    // Nominal stage size, as the app's screen fit says (480 x 320 without an app).
    static double stageWidth();
    static double stageHeight();

protected:
    // The opening the games share: the base begin, the node's origin moved to the centre of the
    // stage (the game lays out around it) and the scene clip made from `symbol`.
    void beginScene(MiniGameHost* host, std::shared_ptr<WaveJob> wavejob, const std::string& symbol);
    // Makes the scene clip from `symbol` and adds it to the node. Missing art gives an empty
    // clip, so the game still runs, and its decisions report at once.
    const std::shared_ptr<nubo::Clip>& addSceneClip(const std::string& symbol);

private:
    void decide(bool success, std::shared_ptr<nubo::Clip> clip);
    void decideWith(bool success, std::shared_ptr<nubo::Clip> clip, Action also);

    MiniGameHost* scene_ = nullptr;
    std::shared_ptr<WaveJob> wavejob_;
    bool gameover_ = false;
    bool success_ = false;
    bool timing_ = false;
    int frames_left_ = 0;
    int total_frames_ = 0;
    Action timeout_action_;
    std::shared_ptr<VisualTimer> time_bar_;
    std::shared_ptr<nubo::Clip> scene_clip_;
};

} // namespace orvane
