/*
 * Plays runs of the game scene frame by frame and checks what is on screen, what is heard and what
 * is counted at given frames. The fixture registers ScriptedGame for each job's mini game and
 * replaces the title scene with an empty one that is counted. A running ScriptedGame publishes
 * itself through a static pointer; tests step frames until it appears, then end it with decide(),
 * which hands control back to the scene. Frame counts are part of the expectations, so an extra
 * frame stepped in a test shifts what follows it.
 */
#include "orvane/game/scene/GameScene.h"

#include <gtest/gtest.h>

#include <deque>

#include "nubo/platform/gpu/GpuImage.h"
#include "nubo/platform/gpu/GpuSprite.h"
#include "nubo/platform/display/TextField.h"
#include "nubo/platform/display/Shape.h"
#include "nubo/platform/host/KeyCode.h"
#include "nubo/platform/io/UserPreferences.h"
#include "nubo/utils/Button.h"
#include "nubo/utils/Sounds.h"
#include "orvane/app/overlays/VolumeControl.h"
#include "nubo/utils/TouchArea.h"
#include "orvane/game/scene/EnterInitialsView.h"
#include "orvane/game/scene/GameoverView.h"
#include "orvane/game/scene/InstructionsView.h"
#include "orvane/game/field/JobField.h"
#include "orvane/game/field/JobFieldPosition.h"
#include "orvane/game/scene/PauseView.h"
#include "orvane/minigames/MiniGameFactory.h"
#include "orvane/minigames/MiniGameHarness.h"

namespace orvane {
namespace {

using testing::MiniGameHarness;

// A mini game the test decides: a long countdown, a playing clip and a touch area over the
// whole design area that counts touches.
class ScriptedGame : public MiniGame {
public:
    // Games begun since SetUp, which resets it because statics outlive a test.
    static inline int made = 0;
    // The running game, or null between games. It doesn't own the game, so don't keep a copy past
    // decide().
    static inline ScriptedGame* current = nullptr;

    void begin(MiniGameHost* host, std::shared_ptr<WaveJob> wavejob) override {
        // The base class goes first; the sprite, the disposables and the timer are used only after
        // it.
        MiniGame::begin(host, std::move(wavejob));
        ++made;
        current = this;
        // The symbol is built by hand, so the clip exists even when the art library is empty, as
        // one test below needs.
        auto symbol = std::make_shared<nubo::ClipSymbol>();
        symbol->name = "Spinner";
        symbol->frames = 20;
        spinner = std::make_shared<nubo::Clip>(symbol);
        sprite()->addChild(spinner);
        // Registered as a disposable, so that it goes away with the game.
        area = addDisposable(nubo::TouchArea::rect(sprite(), {0, 0, 480, 320}));
        area->onTouch = [this](nubo::TouchArea&) { ++touches; };
        // Counts down one per frame. A test that takes longer than this loses the game by timeout.
        beginTimer(1000, [this] { decide(false); });
    }
    // Reports the result and then closes. The scene may begin the wave's next game before close()
    // returns, so afterwards the static pointer can already name another game and this one
    // shouldn't be touched.
    void decide(bool win) {
        if (win) {
            succeed();
        } else {
            fail();
        }
        close();
    }
    void dispose() override {
        // Clears the pointer only if it still names this game; a later game may have taken it
        // over.
        if (current == this) current = nullptr;
        MiniGame::dispose();
    }
    std::shared_ptr<nubo::Clip> spinner;
    std::shared_ptr<nubo::TouchArea> area;
    int touches = 0;
};

class GameSceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        ScriptedGame::made = 0;
        ScriptedGame::current = nullptr;
        // All job kinds are replaced, since the test doesn't choose which roles a wave brings.
        for (const Job* job : Job::allJobs())
            MiniGameFactory::registerKind(job->minigame, [] { return std::make_shared<ScriptedGame>(); });
        GameScene::makeTitleScene = [this] {
            ++titles;
            return std::make_shared<nubo::Scene>();
        };
    }
    void TearDown() override {
        // The hook captures this fixture, so it must be gone before the fixture is.
        GameScene::makeTitleScene = nullptr;
        MiniGameFactory::resetRegistrations();
    }
    // A game scene after the instructions were seen (the intro starts at once) or before.
    std::shared_ptr<GameScene> open(bool seen_intro = true) {
        // Set before the scene is made, because the scene decides by it whether to show the
        // instructions.
        Unlocks::sharedInstance().setHasSeenIntro(seen_intro);
        auto scene = std::make_shared<GameScene>();
        h.app->setScene(scene);
        return scene;
    }
    // Frames until a scripted mini game runs; false when none came.
    bool untilMiniGame(int limit = 900) {
        // The default limit leaves room for the intro, the desk and the walk to it before a wave's
        // first game.
        return h.framesUntil([] { return ScriptedGame::current != nullptr; }, limit);
    }
    // Plays the run's mini games with the given results, in order; stops when they run out.
    void play(std::deque<bool> results) {
        // For example, {true, false, false, false} wins the single role of wave 1, loses both of
        // wave 2 and loses the first of wave 3, which is the third failure. If no game comes
        // within the limit, the remaining results are dropped without an error, so callers check
        // the outcome themselves.
        while (!results.empty() && untilMiniGame()) {
            const bool win = results.front();
            results.pop_front();
            ScriptedGame::current->decide(win);
        }
    }
    double lifeScaleY(const std::shared_ptr<GameScene>& scene, int n) {
        return scene->gameClip()->findAs<nubo::Clip>("header.life" + std::to_string(n))->scaleY();
    }

    MiniGameHarness h;
    int titles = 0;
};

TEST_F(GameSceneTest, OpeningLaysOutTheHeaderAndPutsTheLayerBelowThePauseButton) {
    auto scene = open(false);
    const auto& clip = scene->gameClip();
    auto score = clip->findAs<nubo::TextField>("header.txt_score");
    auto progress = clip->findAs<nubo::TextField>("header.txt_progress");
    auto pause = clip->childByName("btn_pause");
    ASSERT_TRUE(score && progress && pause);
    EXPECT_EQ(score->text(), "0pts");
    // Placed from the right edge of the 568-wide stage: 328 for the score, and 542 for the pause
    // button below.
    EXPECT_DOUBLE_EQ(score->x(), 568 - 240);
    EXPECT_DOUBLE_EQ(pause->x(), 568 - 26);
    EXPECT_EQ(progress->text(), "8/15 mini games unlocked");
    EXPECT_DOUBLE_EQ(progress->x(), 110);  // where the art places life3
    for (int i = 1; i <= 3; ++i)
        EXPECT_DOUBLE_EQ(clip->findAs<nubo::Clip>("header.life" + std::to_string(i))->x(), 20 + 30 * (i - 1));
    // Directly beneath the button, so a mini game covers the rest of the clip but leaves the pause
    // button on top.
    EXPECT_EQ(clip->childIndex(*scene->miniGameLayer()) + 1, clip->childIndex(*pause));
    // First run after a launch: the instructions come first, the intro waits for them.
    ASSERT_NE(scene->instructionsView(), nullptr);
    EXPECT_EQ(Unlocks::sharedInstance().hasSeenIntro(), nlohmann::json(false));
    EXPECT_NE(std::find(h.analytics->events.begin(), h.analytics->events.end(), "start:play_duration"), h.analytics->events.end());
    auto music = h.audio->lastPlay("music_gameplay_loop");
    ASSERT_NE(music, nullptr);
    EXPECT_DOUBLE_EQ(music->volumes.front(), 0.4);
    // Far beyond frame 45, at which the first desk comes when no instructions are shown, so a
    // missing wave here means that the intro is waiting.
    h.frames(200);
    EXPECT_EQ(scene->currentWave(), nullptr);
}

TEST_F(GameSceneTest, IntroShowsCaptionsAt0And110And170ThenTheFirstDeskAt45AndItsPeople60Later) {
    auto scene = open();
    EXPECT_EQ(scene->instructionsView(), nullptr);
    const auto& captions = scene->field()->field_text;
    ASSERT_EQ(captions.size(), 3u);
    // Holds the first frame on which a caption is visible. 0 means not yet seen, which is why the
    // frame loop starts at 1.
    int shown[3] = {0, 0, 0};
    int desk_frame = 0, people_frame = 0;
    const Job* first = nullptr;
    for (int f = 1; f <= 200; ++f) {
        h.frame();
        for (int i = 0; i < 3; ++i)
            if (!shown[i] && captions[static_cast<std::size_t>(i)]->alpha > 0) shown[i] = f;
        if (!desk_frame && scene->currentWave()) {
            desk_frame = f;
            first = scene->currentWave()->jobs().front()->job;
        }
        if (!people_frame && !scene->field()->people_going_to_jobs().empty()) people_frame = f;
    }
    // Captions are compared with the first one and not with frame 0, so a delay common to all
    // fades cancels out.
    EXPECT_EQ(shown[1] - shown[0], 110);
    EXPECT_EQ(shown[2] - shown[0], 170);
    // The desk is counted from the opening itself, which puts the first people at frame 45 + 60 =
    // 105.
    EXPECT_EQ(desk_frame, 45);
    EXPECT_EQ(people_frame - desk_frame, 60);
    ASSERT_NE(first, nullptr);
    EXPECT_NE(scene->field()->positionForJob(first), nullptr);
}

TEST_F(GameSceneTest, NameBubbleShowsTheNewRoleBesideItsDeskAndGoesAfter108Frames) {
    auto scene = open();
    // Frame 45 is when the first desk and its bubble appear; the counts below start from here.
    h.frames(45);
    auto bubble = scene->nameBubble();
    ASSERT_NE(bubble, nullptr);
    const Job* job = scene->currentWave()->jobs().front()->job;
    auto place = scene->field()->positionForJob(job);
    // Frames start at 1, so the role with id 0 is on frame 1.
    EXPECT_EQ(bubble->currentFrame(), job->id + 1);
    EXPECT_DOUBLE_EQ(bubble->x(), place->position.x - 4);
    EXPECT_DOUBLE_EQ(bubble->y(), place->position.y - 56);
    EXPECT_EQ(bubble->parent(), scene->gameClip().get());
    EXPECT_DOUBLE_EQ(bubble->alpha(), 0);
    // From the bubble's start: fully visible at 33 and still at 93, fading at 94, gone from sight
    // at 108 and removed at 109.
    h.frames(33);
    EXPECT_DOUBLE_EQ(bubble->alpha(), 1);
    h.frames(60);
    EXPECT_DOUBLE_EQ(bubble->alpha(), 1);
    h.frame();
    EXPECT_LT(bubble->alpha(), 1);
    h.frames(14);
    EXPECT_DOUBLE_EQ(bubble->alpha(), 0);
    h.frame();
    // The local pointer keeps the clip alive, so its lost parent can still be checked.
    EXPECT_EQ(bubble->parent(), nullptr);
    EXPECT_EQ(scene->nameBubble(), nullptr);
}

TEST_F(GameSceneTest, MiniGamesStartThreeFramesAfterTheLastArrivalAndHideTheFieldTwoFramesIn) {
    auto scene = open();
    ASSERT_TRUE(h.framesUntil([&] { return scene->field()->haveReachedJobs(); }, 900));
    // Two frames after the last arrival there must be no game yet; the third one starts it.
    h.frames(2);
    EXPECT_EQ(ScriptedGame::current, nullptr);
    h.frame();
    ASSERT_NE(ScriptedGame::current, nullptr);
    EXPECT_FALSE(scene->gameClip()->childByName("header")->visible());
    // The header goes at once while the field stays drawn for two more frames beneath the starting
    // game.
    EXPECT_TRUE(scene->field()->scene->visible);
    EXPECT_EQ(ScriptedGame::current->sprite()->parent(), scene->miniGameLayer().get());
    h.frames(2);
    EXPECT_FALSE(scene->field()->scene->visible);
    ScriptedGame::current->decide(true);
    // No frame is stepped after decide(): field and header return, and the layer is emptied,
    // within that call.
    EXPECT_TRUE(scene->field()->scene->visible);
    EXPECT_TRUE(scene->gameClip()->childByName("header")->visible());
    EXPECT_EQ(scene->miniGameLayer()->numChildren(), 0);
    EXPECT_EQ(scene->waveSequence()->score(), 50);
}

TEST_F(GameSceneTest, ScoreCountsUpByFivePerFrameWithItsLoopingSoundAndNotDuringAMiniGame) {
    auto scene = open();
    h.frame();
    // Sets the target by hand, so that the counter can be tested without playing a wave.
    scene->field()->visible_score = 50;
    auto score = scene->gameClip()->findAs<nubo::TextField>("header.txt_score");
    std::vector<std::string> shown;
    for (int i = 0; i < 12; ++i) {
        h.frame();
        shown.push_back(score->text());
    }
    // Ten steps of 5 reach 50, and the last two frames show that the counter doesn't run past its
    // target.
    EXPECT_EQ(shown, (std::vector<std::string>{"5pts", "10pts", "15pts", "20pts", "25pts", "30pts", "35pts", "40pts",
                                               "45pts", "50pts", "50pts", "50pts"}));
    auto counter = h.audio->lastPlay("UI_counter_loop_01");
    ASSERT_NE(counter, nullptr);
    EXPECT_EQ(counter->key, "counter");
    EXPECT_DOUBLE_EQ(counter->volumes.front(), 0.25);
    EXPECT_GT(counter->loops, 0);
    // The sound loops, so it has to be stopped explicitly once the target is reached.
    EXPECT_TRUE(counter->stopped);

    ASSERT_TRUE(untilMiniGame());
    // A higher target during the game must leave the display at 50, however many frames pass.
    scene->field()->visible_score = 100;
    h.frames(20);
    EXPECT_EQ(scene->displayedScore(), 50);
    ScriptedGame::current->decide(true);
    h.frames(5);
    EXPECT_GT(scene->displayedScore(), 50);
    // Compared with the current target and not with 100, since the win may have raised it
    // meanwhile.
    EXPECT_LE(scene->displayedScore(), scene->field()->visible_score);
}

TEST_F(GameSceneTest, TwoFailuresInOneWaveTakeLife3ThenLife2WhenTheResultsShow) {
    auto scene = open();
    // Waves of 1, 2 and 3 roles: win the first two waves, then lose two of the third.
    play({true, true, true});
    ASSERT_TRUE(untilMiniGame());
    ASSERT_EQ(scene->currentWave()->jobs().size(), 3u);
    ScriptedGame::current->decide(false);
    // The wave's next game is already running when decide() returns, without a frame in between.
    ASSERT_NE(ScriptedGame::current, nullptr);
    ScriptedGame::current->decide(true);
    ASSERT_NE(ScriptedGame::current, nullptr);
    ScriptedGame::current->decide(false);
    EXPECT_EQ(scene->displayedFailures(), 2);
    // The list holds the lives that are left, so two failures reduce three icons to one.
    ASSERT_EQ(scene->lifeIcons().size(), 1u);
    EXPECT_EQ(scene->lifeIcons().front()->name(), "life1");
    // The icons wait 30 frames, rise for 5 and flatten over 10.
    h.frames(30);
    // Traced from the end of the wave: scale 1 at frame 30, 1.2 at 35 and 0 at 45.
    EXPECT_DOUBLE_EQ(lifeScaleY(scene, 3), 1);
    h.frames(5);
    EXPECT_NEAR(lifeScaleY(scene, 3), 1.2, 1e-9);
    h.frames(10);
    EXPECT_NEAR(lifeScaleY(scene, 3), 0, 1e-9);
    // Both lost icons move together, not one after the other.
    EXPECT_NEAR(lifeScaleY(scene, 2), 0, 1e-9);
    EXPECT_DOUBLE_EQ(lifeScaleY(scene, 1), 1);
    // A lost life stays faintly visible instead of being removed.
    EXPECT_NEAR(scene->gameClip()->findAs<nubo::Clip>("header.life3")->alpha(), 0.1, 1e-9);
    EXPECT_FALSE(scene->waveSequence()->gameover());
}

TEST_F(GameSceneTest, TheThirdFailureEndsTheRunInTheMiddleOfAWave) {
    auto scene = open();
    play({true, true, true, true, true, true});  // waves 1 to 3
    ASSERT_TRUE(untilMiniGame());
    auto wave = scene->currentWave();
    ASSERT_EQ(wave->jobs().size(), 4u);
    // With six games won and the seventh running, this gives 6; the three losses are then games 7,
    // 8 and 9.
    const int made_before = ScriptedGame::made - 1;  // the wave's first game is on already
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(ScriptedGame::current, nullptr);
        ScriptedGame::current->decide(false);
    }
    EXPECT_EQ(ScriptedGame::made - made_before, 3);
    EXPECT_EQ(ScriptedGame::current, nullptr);
    EXPECT_TRUE(scene->waveSequence()->gameover());
    // The fourth role is left undecided, because the run ends at the third failure.
    EXPECT_FALSE(wave->jobs().back()->complete());
    // The last job is the one whose game was lost, not the last of the wave.
    EXPECT_EQ(scene->lastJob(), wave->jobs()[2]->job);
    EXPECT_TRUE(scene->lifeIcons().empty());
    EXPECT_EQ(h.audio->lastPlay("music_gameover")->volumes.front(), 0.5);
    EXPECT_NE(std::find(h.analytics->events.begin(), h.analytics->events.end(), "end:play_duration"), h.analytics->events.end());
    // Waits long enough to catch a game that would still be started after the end.
    h.frames(200);
    EXPECT_EQ(ScriptedGame::made - made_before, 3);
}

TEST_F(GameSceneTest, NewBestScoreBringsTheInitialsAfter30FramesWithItsSound) {
    auto scene = open();
    // One win gives the score that makes a new best; the three losses then end the run.
    play({true, false, false, false});
    ASSERT_TRUE(scene->waveSequence()->gameover());
    // The view exists as soon as the run ends, but its clip and its sound come only on the 30th
    // frame.
    ASSERT_NE(scene->initialsView(), nullptr);
    EXPECT_EQ(scene->gameoverView(), nullptr);
    h.frames(29);
    EXPECT_EQ(scene->initialsView()->clip(), nullptr);
    EXPECT_EQ(h.audio->lastPlay("UI_special_01"), nullptr);
    h.frame();
    ASSERT_NE(scene->initialsView()->clip(), nullptr);
    EXPECT_EQ(scene->initialsView()->sprite()->parent(), scene->sprite().get());
    EXPECT_DOUBLE_EQ(h.audio->lastPlay("UI_special_01")->volumes.front(), 1);
}

TEST_F(GameSceneTest, NoNewBestBringsTheGameOverViewAfter90FramesWithTheScoreSubmitted) {
    auto scene = open();
    // Three losses end the run without a single point, so there is no new best and the initials
    // are skipped.
    play({false, false, false});
    ASSERT_TRUE(scene->waveSequence()->gameover());
    EXPECT_EQ(scene->initialsView(), nullptr);
    ASSERT_NE(scene->gameoverView(), nullptr);
    // Checks both sides of the limit: hidden at 89 frames, shown at 90.
    h.frames(89);
    EXPECT_FALSE(scene->gameoverView()->shown());
    h.frame();
    EXPECT_TRUE(scene->gameoverView()->shown());
    // The field goes on under the view: the header still counts.
    EXPECT_EQ(scene->gameoverView()->sprite()->parent(), scene->sprite().get());
}

TEST_F(GameSceneTest, PauseFreezesCountdownAndClipsAndTakesTheInputUntilResume) {
    auto scene = open();
    ASSERT_TRUE(untilMiniGame());
    h.frames(3);
    auto* game = ScriptedGame::current;
    auto spinner = game->spinner;
    // The centre of the 480 x 320 design area, converted to device coordinates because taps are
    // given in those.
    const auto centre = MiniGameHarness::toDevice(*game->sprite(), 240, 160);
    h.tapDevice(centre.x, centre.y);
    EXPECT_EQ(game->touches, 1);

    ASSERT_TRUE(h.press("btn_pause"));
    ASSERT_TRUE(scene->paused());
    ASSERT_NE(scene->pauseView(), nullptr);
    // The countdown is read right after the press, so a single lost frame would show; the clip's
    // frame is read two frames later, once it has come to rest.
    const int left = game->framesLeft();
    h.frames(2);
    const int frame = spinner->currentFrame();
    h.frames(30);
    EXPECT_EQ(game->framesLeft(), left);
    EXPECT_EQ(spinner->currentFrame(), frame);
    EXPECT_FALSE(spinner->isPlaying());
    // A touch on the game area during the pause never reaches it.
    h.tapDevice(centre.x - 200, centre.y);
    EXPECT_EQ(game->touches, 1);
    // The menu still moves while paused.
    auto menu = scene->pauseView()->menu();
    ASSERT_NE(menu, nullptr);
    // The menu has reached y 115, 205 above the bottom edge, so its own movement isn't frozen with
    // the game.
    EXPECT_DOUBLE_EQ(menu->y(), 320 - 205);

    ASSERT_TRUE(h.press("btn_resume"));
    // The menu takes some frames to close, and the scene stays paused until it has.
    EXPECT_TRUE(h.framesUntil([&] { return !scene->paused(); }, 10));
    EXPECT_EQ(scene->pauseView(), nullptr);
    EXPECT_TRUE(spinner->isPlaying());
    const int resumed = game->framesLeft();
    // Up to two frames may run between the end of the pause and the moment the test notices it.
    EXPECT_LE(left - resumed, 2);
    h.frames(10);
    // The countdown is back to one per frame and hasn't caught up on the paused time.
    EXPECT_EQ(game->framesLeft(), resumed - 10);
    h.tapDevice(centre.x, centre.y);
    // The touch area works again, and the tap made during the pause isn't delivered late.
    EXPECT_EQ(game->touches, 2);
}

TEST_F(GameSceneTest, QuitFromThePauseMenuGoesToANewTitleAndLeavesNoPushedBus) {
    auto scene = open();
    h.frames(5);
    // Taken before the pause, which puts another event bus on top. Leaving by Quit has to remove
    // that one as well, or the title would run on the pause menu's bus.
    auto bottom = nubo::EventDispatch::sharedInstance();
    ASSERT_TRUE(h.press("btn_pause"));
    EXPECT_NE(nubo::EventDispatch::sharedInstance(), bottom);
    h.frames(10);
    ASSERT_TRUE(h.press("btn_quit"));
    // One new title scene, made by the hook from SetUp.
    EXPECT_EQ(titles, 1);
    EXPECT_NE(h.app->scene(), scene);
    EXPECT_EQ(nubo::EventDispatch::sharedInstance(), bottom);
    EXPECT_NE(std::find(h.analytics->events.begin(), h.analytics->events.end(), "quit"), h.analytics->events.end());
}

TEST_F(GameSceneTest, EscapeAndPPauseAMiniGameAndTheSameKeyResumesIt) {
    // The casts give the list a single element type; a plain 'p' is a char and would not mix with
    // the int key codes.
    for (const int key : {nubo::KeyCode::ESCAPE, int('p'), int('P')}) {
        SCOPED_TRACE(key);
        auto scene = open();
        ASSERT_TRUE(untilMiniGame());
        auto* game = ScriptedGame::current;
        // keyDown tells whether something took the key.
        EXPECT_TRUE(h.app->keyDown(key));
        ASSERT_TRUE(scene->paused());
        ASSERT_NE(scene->pauseView(), nullptr);
        const int left = game->framesLeft();
        h.frames(20);
        EXPECT_EQ(game->framesLeft(), left);
        // Pressed again while the menu is up: the menu closes, not a second pause.
        EXPECT_TRUE(h.app->keyDown(key));
        // The second press closes the menu over several frames, so the test waits instead of
        // checking at once.
        EXPECT_TRUE(h.framesUntil([&] { return !scene->paused(); }, 10));
        h.frames(5);
        EXPECT_LT(game->framesLeft(), left);
        // Ending the game clears the static pointer, which the next key's round waits on, and
        // dropping the scene lets that round open a new one.
        ScriptedGame::current->decide(true);
        h.app->setScene(nullptr);
    }
}

TEST_F(GameSceneTest, LosingFocusDuringAWaveOrAMiniGameLeavesThePauseMenuUp) {
    auto scene = open();
    h.frames(50);  // the first wave's people are on their way
    ASSERT_EQ(ScriptedGame::current, nullptr);
    h.app->deactivate();
    h.app->activate();
    // Coming back into focus doesn't resume by itself; the player has to press the button.
    ASSERT_TRUE(scene->paused());
    ASSERT_TRUE(h.press("btn_resume"));
    ASSERT_TRUE(h.framesUntil([&] { return !scene->paused(); }, 10));

    ASSERT_TRUE(untilMiniGame());
    auto* game = ScriptedGame::current;
    const int left = game->framesLeft();
    // The same again during a mini game, where the countdown must stand still too.
    h.app->deactivate();
    h.app->activate();
    h.frames(40);
    EXPECT_TRUE(scene->paused());
    EXPECT_EQ(game->framesLeft(), left);
}

TEST_F(GameSceneTest, EscapeSkipsTheInstructionsAndArrowsTurnTheirCards) {
    auto scene = open(/*seen_intro*/ false);
    // Gives the instructions time to appear before they are sent keys.
    h.frames(40);
    auto view = scene->instructionsView();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(h.app->keyDown(nubo::KeyCode::RIGHT));
    EXPECT_TRUE(h.app->keyDown(nubo::KeyCode::PAGE_DOWN));
    // Pages count from 0: two steps forward from the first card give 2, and Left then gives 1.
    EXPECT_EQ(view->page(), 2);
    EXPECT_TRUE(h.app->keyDown(nubo::KeyCode::LEFT));
    EXPECT_EQ(view->page(), 1);
    EXPECT_TRUE(h.app->keyDown(nubo::KeyCode::ESCAPE));
    // While the instructions are up, Escape skips them and doesn't open the pause menu.
    EXPECT_FALSE(scene->paused());
    EXPECT_TRUE(h.framesUntil([&] { return scene->instructionsView() == nullptr; }, 30));
    EXPECT_TRUE(untilMiniGame());
}

TEST_F(GameSceneTest, TabFocusesTheMenuAndReturnPressesTheFocusedButton) {
    auto scene = open();
    ASSERT_TRUE(untilMiniGame());
    ASSERT_TRUE(h.app->keyDown(nubo::KeyCode::ESCAPE));
    h.frames(12);  // the menu has risen
    // Return does nothing before a key has shown the focus.
    EXPECT_FALSE(h.app->keyDown(nubo::KeyCode::ENTER));
    // The first Tab puts the focus on the first button and shows the ring.
    ASSERT_TRUE(h.app->keyDown(nubo::KeyCode::TAB));
    auto* focused = h.app->keyFocus().focused();
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(focused->clip()->name(), "btn_resume");
    EXPECT_TRUE(h.app->keyFocus().ring()->visible());
    ASSERT_TRUE(h.app->keyDown(nubo::KeyCode::DOWN));
    EXPECT_EQ(h.app->keyFocus().focused()->clip()->name(), "btn_quit");
    // Shift+Tab goes back in reading order: the volume row shares the Quit line, left of it.
    ASSERT_TRUE(h.app->keyDown(nubo::KeyCode::BACK_TAB));
    EXPECT_EQ(h.app->keyFocus().focused()->clip()->name(), "btn_music_up");
    // Tab undoes the step back, so the focus is on btn_quit again before Up moves it to
    // btn_resume.
    ASSERT_TRUE(h.app->keyDown(nubo::KeyCode::TAB));
    ASSERT_TRUE(h.app->keyDown(nubo::KeyCode::UP));
    EXPECT_EQ(h.app->keyFocus().focused()->clip()->name(), "btn_resume");
    // Space presses the focused button, which here ends the pause.
    ASSERT_TRUE(h.app->keyDown(nubo::KeyCode::SPACE));
    EXPECT_TRUE(h.framesUntil([&] { return !scene->paused(); }, 12));
    // The menu's buttons are gone; so is the ring.
    EXPECT_FALSE(h.app->keyFocus().ring()->visible());
}

TEST_F(GameSceneTest, AfterTheRunEscapeLeavesTheGameOverForTheTitleAndPDoesNotPause) {
    auto scene = open();
    play({false, false, false});
    ASSERT_NE(scene->gameoverView(), nullptr);
    // The view appears at frame 90, so by now it can take keys.
    h.frames(95);
    // False means that nothing took the key, so P has no effect once the run is over.
    EXPECT_FALSE(h.app->keyDown('p'));
    EXPECT_FALSE(scene->paused());
    EXPECT_EQ(titles, 0);
    EXPECT_TRUE(h.app->keyDown(nubo::KeyCode::ESCAPE));
    EXPECT_EQ(titles, 1);
    EXPECT_NE(h.app->scene(), scene);
}

// A first run always makes a new best, so its game-over view comes by way of the initials.
TEST_F(GameSceneTest, AfterTheInitialsTheGameOverViewTakesEscapeForTheTitleToo) {
    auto scene = open();
    play({true, false, false, false});
    ASSERT_NE(scene->initialsView(), nullptr);
    // The initials come at frame 30, so they are on screen when Escape is tried.
    h.frames(40);
    EXPECT_FALSE(h.app->keyDown(nubo::KeyCode::ESCAPE));  // the initials wait for their Continue
    ASSERT_TRUE(h.press("btn_continue"));
    ASSERT_TRUE(h.framesUntil([&] { return scene->gameoverView() && scene->gameoverView()->shown(); }, 30));
    EXPECT_EQ(scene->initialsView(), nullptr);
    h.frames(20);
    EXPECT_FALSE(h.app->keyDown('p'));
    EXPECT_FALSE(scene->paused());
    // Confirms that neither the earlier Escape nor P has already led to the title.
    EXPECT_EQ(titles, 0);
    EXPECT_TRUE(h.app->keyDown(nubo::KeyCode::ESCAPE));
    EXPECT_EQ(titles, 1);
    EXPECT_NE(h.app->scene(), scene);
}

TEST_F(GameSceneTest, PauseMenuVolumeStepsAreHeardAtOnceAndKeptForTheNextStart) {
    auto scene = open();
    ASSERT_TRUE(untilMiniGame());
    ASSERT_TRUE(h.press("btn_pause"));
    h.frames(12);
    ASSERT_NE(scene->pauseView()->volume(), nullptr);
    ASSERT_TRUE(h.press("btn_music_down"));
    ASSERT_TRUE(h.press("btn_music_down"));
    ASSERT_TRUE(h.press("btn_effects_down"));
    auto& sounds = nubo::Sounds::sharedInstance();
    // A step is 0.1: two presses take the music from 1 to 0.8, and one takes the effects to 0.9.
    EXPECT_DOUBLE_EQ(sounds.musicVolume(), 0.8);
    EXPECT_DOUBLE_EQ(sounds.effectsVolume(), 0.9);
    // Already at the top: + keeps it there.
    ASSERT_TRUE(h.press("btn_effects_up"));
    ASSERT_TRUE(h.press("btn_effects_up"));
    // From 0.9 the first press reaches 1 and the second stays there instead of giving 1.1.
    EXPECT_DOUBLE_EQ(sounds.effectsVolume(), 1);

    // The next start reads them back.
    sounds.setMusicVolume(1);
    // The live music volume was just set to 1, so a 0.8 after this can only come from the stored
    // preferences.
    nubo::UserPreferences::shared().reload();
    VolumeControl::applyStored();
    EXPECT_DOUBLE_EQ(sounds.musicVolume(), 0.8);
    EXPECT_DOUBLE_EQ(sounds.effectsVolume(), 1);
}

TEST_F(GameSceneTest, ASecondRunInTheSameLaunchSkipsTheInstructions) {
    auto scene = open(false);
    ASSERT_NE(scene->instructionsView(), nullptr);
    ASSERT_TRUE(h.framesUntil([&] { return h.find("btnSkipIntro") != nullptr; }, 60));
    // Lets the button settle in after it has first been found, before it is pressed.
    h.frames(25);
    ASSERT_TRUE(h.press("btnSkipIntro"));
    EXPECT_TRUE(h.framesUntil([&] { return scene->instructionsView() == nullptr; }, 15));
    // Skipping counts as having seen the instructions, so the flag is set without paging through
    // the cards.
    EXPECT_EQ(Unlocks::sharedInstance().hasSeenIntro(), nlohmann::json(true));
    // Made directly and not through open(), which would write the flag itself and hide whether the
    // skip had set it.
    auto second = std::make_shared<GameScene>();
    h.app->setScene(second);
    EXPECT_EQ(second->instructionsView(), nullptr);
}

TEST_F(GameSceneTest, ARoleWithNoGameCountsAsWonAndTheRunGoesOn) {
    // Replaces the registrations from SetUp with ones that give no game at all.
    for (const Job* job : Job::allJobs())
        MiniGameFactory::registerKind(job->minigame, [] { return std::shared_ptr<MiniGame>(); });
    auto scene = open();
    // Waves of 1, 2 and 3 roles, each decided as it comes up.
    ASSERT_TRUE(h.framesUntil([&] { return scene->waveSequence()->wave_no() >= 4; }, 4000));
    // Confirms that no scripted game slipped in; the six roles were decided without one.
    EXPECT_EQ(ScriptedGame::made, 0);
    EXPECT_EQ(scene->waveSequence()->failures(), 0);
    EXPECT_EQ(scene->lifeIcons().size(), 3u);
    // The roles were scored as wins, not just passed over.
    EXPECT_GT(scene->waveSequence()->score(), 0);
    h.frames(5);
    // With no game to close, nothing else would bring back a field or header hidden for it.
    EXPECT_TRUE(scene->field()->scene->visible);
    EXPECT_TRUE(scene->gameClip()->childByName("header")->visible());
}

TEST_F(GameSceneTest, MissingArtIsSurvivedTheRunStillPlays) {
    // Emptied after the harness was set up and before the scene is made, so the scene finds no
    // symbols.
    nubo::ArtLibrary::shared().clear();
    auto scene = open(false);
    // Without their clip the instructions can't be skipped by a button, so they have to end on
    // their own.
    EXPECT_TRUE(h.framesUntil([&] { return scene->instructionsView() == nullptr; }, 20));
    ASSERT_TRUE(untilMiniGame());
    // Called directly, because there is no pause button to press without art.
    scene->doPause();
    // There is no resume button either; the pause has to end by itself, or the run would hang
    // here.
    EXPECT_TRUE(h.framesUntil([&] { return !scene->paused(); }, 5));
    ScriptedGame::current->decide(true);
    EXPECT_EQ(scene->waveSequence()->score(), 50);
    nubo::ArtLibrary::shared().clear();  // the next harness loads the real library again
}

} // namespace
} // namespace orvane
