#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "orvane/app/overlays/SlideUpView.h"

namespace orvane {

// The online leaderboard over the title screen or the game-over view: the top ten in two
// columns of five, the player's standing and best score. It shows data already received and
// never asks the backend itself.
class LeaderboardView : public SlideUpView {
public:
    static constexpr int MAX_ROWS = 10;

    LeaderboardView(std::shared_ptr<nubo::Scene> scene, std::optional<nlohmann::json> leaderboard_data,
                    std::shared_ptr<nubo::SimpleNode> holder = nullptr);


    const std::vector<std::shared_ptr<nubo::Clip>>& rows() const { return rows_; }

protected:
    void addedToScene() override;

private:
    void addRow(int index, const nlohmann::json& entry);

    std::optional<nlohmann::json> data_;
    std::vector<std::shared_ptr<nubo::Clip>> rows_;
};

} // namespace orvane
