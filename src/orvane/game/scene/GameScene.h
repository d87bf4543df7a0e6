#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "nubo/simple/Scene.h"
#include "nubo/utils/PauseSet.h"
#include "orvane/minigames/MiniGameHost.h"

namespace nubo {
class Clip;
class TextField;
}

namespace orvane {

class EnterInitialsView;
class GameoverView;
class InstructionsView;
class Job;
class JobField;
class MiniGame;
class PauseView;
class Wave;
class WaveJob;
class WaveSequence;

// One run, from the title's Play to the end-of-run views: the field on the GPU layer, the
// header with score and lives above it, the intro, the wave cycle (desks, people, one mini game
// per role, results), pausing, and the initials and game-over views after the third failure.
class GameScene : public nubo::Scene, public MiniGameHost {
public:
    static constexpr int COUNTER_STEP = 5;
    static constexpr int CAPTION_DELAYS[3] = {0, 110, 170};
    static constexpr int FIRST_WAVE_DELAY = 45;
    static constexpr int FIRST_PEOPLE_DELAY = 60;
    static constexpr int INITIALS_DELAY = 30;
    static constexpr int GAMEOVER_DELAY = 90;
    static constexpr int CATCH_UP_UPDATES = 90;

    GameScene();
    ~GameScene() override;

    void addedToApp(nubo::App& app, const nubo::ScreenFit& screen) override;
    void onFrame() override;
    void dispose() override;
    // While the title shows, a piece a frame: lays out the header's and the cards' texts once so
    // their fonts are loaded (about a millisecond each on the first game frame otherwise).
    // False once nothing is left.
    static bool prepareAhead();
    static constexpr int TEXTS_PREPARED_PER_FRAME = 3;

    void doInstructions();
    void doSequence();
    void doPause();
    void doResume();
    // Escape or P: pauses a run, skips the cards, leaves the game over. True when used.
    bool key(int code);
    // The window lost focus or was minimised: a run waits in the pause menu.
    void focusLost() override;

    // MiniGameHost
    const std::shared_ptr<nubo::DisplayContainer>& miniGameLayer() override { return minigame_layer_; }
    void miniGameResult(WaveJob& wavejob, bool success) override;

    // The initials are in: `gameover` takes the place of `initials` as the run's end view, so
    // it answers keys as the one shown without initials does.
    void initialsDone(const std::shared_ptr<EnterInitialsView>& initials, std::shared_ptr<GameoverView> gameover);
    // Replaces the scene with a new title scene (Quit, Continue).
    void goToTitle();
    // What goToTitle makes: the title scene lives a layer above, so the entry installs
    // `title_scene_factory`; tests may set `makeTitleScene`, which wins.
    static inline std::function<std::shared_ptr<nubo::Scene>()> makeTitleScene;
    static inline std::function<std::shared_ptr<nubo::Scene>()> title_scene_factory;

    // A new run over the unlocked roles whose failures are shared and reported to analytics.
    static std::shared_ptr<WaveSequence> newRun();

    const std::shared_ptr<WaveSequence>& waveSequence() const { return wave_sequence_; }
    const std::shared_ptr<Wave>& currentWave() const { return current_wave_; }
    const std::shared_ptr<WaveJob>& currentMiniGameJob() const { return current_job_; }
    const std::shared_ptr<MiniGame>& currentMiniGame() const { return current_game_; }
    const std::shared_ptr<JobField>& field() const { return field_; }
    const std::shared_ptr<nubo::Clip>& gameClip() const { return game_clip_; }
    const std::shared_ptr<nubo::Clip>& nameBubble() const { return name_bubble_; }
    const std::vector<std::shared_ptr<nubo::Clip>>& lifeIcons() const { return life_icons_; }
    const std::shared_ptr<InstructionsView>& instructionsView() const { return instructions_view_; }
    const std::shared_ptr<PauseView>& pauseView() const { return pause_view_; }
    const std::shared_ptr<EnterInitialsView>& initialsView() const { return initials_view_; }
    const std::shared_ptr<GameoverView>& gameoverView() const { return gameover_view_; }
    const Job* lastJob() const { return last_job_; }
    int displayedScore() const { return displayed_score_; }
    int displayedFailures() const { return displayed_failures_; }
    bool paused() const override { return paused_; }
    bool waitingForPeople() const { return waiting_for_people_; }
    double stageWidth() const { return width_; }
    double stageHeight() const { return height_; }

private:
    void beginWave(std::shared_ptr<Wave> wave);
    void showNewDesk(const Job* job);
    void removeNameBubble();
    void startMiniGames();
    void nextMiniGame();
    void endMiniGames();
    void loseLife();
    void prepareTitleAhead();
    void countScore();
    void stopCounter();
    void showEndOfRun();
    void setHeaderVisible(bool on);

    double width_ = 480;
    double height_ = 320;
    std::shared_ptr<WaveSequence> wave_sequence_;
    std::shared_ptr<Wave> current_wave_;
    std::vector<std::shared_ptr<WaveJob>> minigame_jobs_;
    std::shared_ptr<WaveJob> current_job_;
    std::shared_ptr<nubo::DisplayContainer> minigame_layer_;
    std::shared_ptr<MiniGame> current_game_;
    std::shared_ptr<JobField> field_;
    // The title's town, handed to the GPU layer at game over so its return finds it ready.
    std::shared_ptr<nubo::GpuSprite> title_ahead_;
    bool title_ahead_wanted_ = false;
    // How many of its pictures it had when last handed over.
    int title_ahead_made_ = 0;
    int displayed_score_ = 0;
    int displayed_failures_ = 0;
    std::shared_ptr<nubo::Clip> game_clip_;
    std::vector<std::shared_ptr<nubo::Clip>> life_icons_;
    std::shared_ptr<nubo::Clip> name_bubble_;
    bool paused_ = false;
    std::shared_ptr<PauseView> pause_view_;
    nubo::PauseSet::Set pause_set_;
    std::weak_ptr<nubo::TextField> paused_focus_;  // the field that had the keyboard when paused
    std::shared_ptr<InstructionsView> instructions_view_;
    std::shared_ptr<EnterInitialsView> initials_view_;
    std::shared_ptr<GameoverView> gameover_view_;
    std::shared_ptr<nubo::SoundChannel> counter_sound_;
    bool waiting_for_people_ = false;
    const Job* last_job_ = nullptr;
};

} // namespace orvane
