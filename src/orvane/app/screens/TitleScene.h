#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "nubo/platform/display/Clip.h"
#include "nubo/platform/display/DisplayContainer.h"
#include "nubo/simple/Scene.h"

namespace orvane {

class JobField;
class TitleField;

// The home screen: the living town on the GPU layer, Play, the leaderboard, roles and credits
// buttons, the progress line and the bird towing the next unlock's target. The overlays it
// opens are its child nodes inside the modal container; while one is open the town stands still.
class TitleScene : public nubo::Scene {
public:
    // What Play changes to: a new GameScene unless set (tests, tools).
    static inline std::function<std::shared_ptr<nubo::Scene>()> makeGameScene;

    static constexpr double BIRD_LEFT_LIMIT = -300;
    static constexpr double BIRD_RESTART_X = 700;

    void addedToApp(nubo::App& app, const nubo::ScreenFit& screen) override;
    void onFrame() override;
    void dispose() override;
    // A window of another size gets a fresh TitleScene laid out for it.
    std::shared_ptr<nubo::Scene> remake() override;

    // Shows the roles marker until the roles were seen once.
    void doUpdateDetails();

    // Shown for a few seconds when a store could not be read and this session saves nothing.
    static constexpr const char* UNSAVED_NOTICE = "Your progress could not be read: this session will not be saved";
    static constexpr int UNSAVED_NOTICE_FRAMES = 150;

    void doPlay();
    void doLeaderboard();
    void doRoles();
    void doCredits();
    // Escape on the title: asks before the game closes.
    void doAskQuit();

    const std::shared_ptr<TitleField>& titleField() const { return field_; }
    const std::shared_ptr<nubo::Clip>& clip() const { return clip_; }
    const std::shared_ptr<nubo::DisplayContainer>& modal() const { return modal_; }
    const std::shared_ptr<class QuitConfirmView>& quitView() const { return quit_view_; }
    bool leaderboardPending() const { return leaderboard_pending_; }

    // The bird's banner for the next rung of the ladder; empty when nothing is left.
    static std::string unlockText();
    // "8/15 MINI GAMES".
    static std::string progressText();

private:
    void showUnsavedNotice(int w, int h);
    void prepareFieldAhead();
    void openOverlay(const std::shared_ptr<class SlideUpView>& view);
    void leaderboardAnswered(const std::optional<nlohmann::json>& data);

    std::shared_ptr<TitleField> field_;
    // The game's field, handed to the GPU layer while the title shows so Play finds it ready.
    std::shared_ptr<JobField> field_ahead_;
    // Frames the field has waited for its sheets; -1 when there is no GPU layer to hand it to.
    int field_ahead_wait_ = 0;
    static constexpr int kFieldAheadWaitFrames = 60;
    static constexpr int kFieldWaitsUpToScale = 2;
    std::shared_ptr<nubo::Clip> clip_;
    std::shared_ptr<nubo::DisplayContainer> modal_;
    std::shared_ptr<nubo::DisplayObject> bird_;
    std::shared_ptr<nubo::DisplayObject> fail_;
    std::shared_ptr<class QuitConfirmView> quit_view_;
    bool leaderboard_pending_ = false;
};

} // namespace orvane
