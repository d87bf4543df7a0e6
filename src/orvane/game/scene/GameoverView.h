#pragma once

#include <memory>
#include <optional>

#include <nlohmann/json.hpp>

#include "nubo/simple/SimpleNode.h"

namespace nubo {
class Clip;
}

namespace nubo {
class TextField;
}

namespace orvane {

class GameScene;
class Job;
class WaveSequence;

// The end of a run: submits the score, climbs the unlock ladder by at most one rung and shows
// what came of it, the best score and standing, and the ways on (title, careers page,
// leaderboard, sharing).
class GameoverView : public nubo::SimpleNode {
public:
    // Creating the view starts the submit.
    GameoverView(GameScene* scene, std::shared_ptr<WaveSequence> sequence, const Job* last_job);
    ~GameoverView() override;
    void displayLeaderboardData(const std::optional<nlohmann::json>& data);
    void dispose() override;

    // "crm_url" with "source=Ravlin" appended, or none when the configuration has no link.
    static std::optional<std::string> careersUrl();

    const std::optional<nlohmann::json>& leaderboardData() const { return leaderboard_data_; }
    const std::shared_ptr<nubo::Clip>& clip() const { return clip_; }
    bool shown() const { return clip_ != nullptr; }

    // Frames the score takes to count up from 0 once the panels are in.
    static constexpr int COUNT_DELAY = 10;
    static constexpr int COUNT_FRAMES = 30;

protected:
    void addedToScene() override;
    void onFrame() override;

private:
    void openLeaderboard();

    GameScene* scene_;
    std::shared_ptr<WaveSequence> sequence_;
    const Job* last_job_;
    std::optional<nlohmann::json> leaderboard_data_;
    std::shared_ptr<nubo::Clip> clip_;
    std::shared_ptr<nubo::TextField> score_text_;
    int score_ = 0;
    int count_frame_ = 0;
    // Lets a late answer find out that the view has gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace orvane
