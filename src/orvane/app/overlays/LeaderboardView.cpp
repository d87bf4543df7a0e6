/*
 * Fills the leaderboard art from JSON that was handed over at construction, then slides the view
 * in. Each part is checked for its type before use, so absent or malformed data leaves rows or
 * texts out while the view still opens. Rows are placed in two columns and fade in one after
 * another.
 */
#include "orvane/app/overlays/LeaderboardView.h"

#include <string>

#include "nubo/platform/display/ArtLibrary.h"
#include "nubo/platform/display/TextField.h"
#include "nubo/tween/Easing.h"

namespace orvane {

namespace {

// A missing container or field is passed over, so callers need not check the art.
void setText(const std::shared_ptr<nubo::DisplayContainer>& in, const char* name, const std::string& text) {
    if (!in) return;
    if (auto field = in->childAs<nubo::TextField>(name)) field->setText(text);
}

// Scores and initials come from the backend: take what can be shown, skip the rest.
std::string scoreText(const nlohmann::json& v) {
    // Integers are tested first to keep them exact; other numbers lose their fraction, so 12.9
    // shows as 12.
    if (v.is_number_integer()) return std::to_string(v.get<long long>());
    if (v.is_number()) return std::to_string(static_cast<long long>(v.get<double>()));
    if (v.is_string()) return v.get<std::string>();
    return "";
}

} // namespace

LeaderboardView::LeaderboardView(std::shared_ptr<nubo::Scene> scene, std::optional<nlohmann::json> leaderboard_data,
                                 std::shared_ptr<nubo::SimpleNode> holder)
    : SlideUpView(std::move(scene), std::move(holder)), data_(std::move(leaderboard_data)) {}

void LeaderboardView::addedToScene() {
    openClip("LeaderboardClip");
    if (data_ && data_->is_object()) {
        auto top = data_->find("top_scores");
        if (top != data_->end() && top->is_array()) {
            int i = 0;
            for (const auto& entry : *top) {
                if (i >= MAX_ROWS) break;
                // i advances for objects alone, so a bad entry leaves no gap: an object, a number
                // and an object give positions 1 and 2.
                if (entry.is_object()) addRow(i++, entry);
            }
        }
        auto user = data_->find("user_score");
        if (user != data_->end() && user->is_object()) {
            if (auto m = user->find("message"); m != user->end() && m->is_string())
                setText(clip(), "txt_message", m->get<std::string>());
            if (auto b = user->find("best_score"); b != user->end())
                setText(clip(), "txt_best_score", "Your best score: " + scoreText(*b) + "pts");
        }
    }
    slideIn();
}

void LeaderboardView::addRow(int index, const nlohmann::json& entry) {
    auto row = nubo::ArtLibrary::shared().create("LeaderboardEntryClip");
    if (!row) return;
    const bool left = index < 5;
    // Index 4 lands at (50, 222), index 6 at (280, 81).
    row->setPosition(left ? 50 : 280, 34 + (left ? index : index - 5) * 47);
    const std::string position = std::to_string(index + 1);
    setText(row, "txt_position", position);
    // value() throws on anything but an object, which is why addedToScene() checks each entry
    // first.
    setText(row, "txt_score", scoreText(entry.value("score", nlohmann::json())) + "pts");
    auto initials = entry.value("initials", nlohmann::json());
    setText(row, "txt_initials", initials.is_string() ? initials.get<std::string>() : "");
    if (position == "10") {
        if (auto p = row->childByName("txt_position")) p->setX(p->x() - 1);
    }
    row->setAlpha(0);
    nubo::Tween::Properties fade;
    fade.values = {{"alpha", 1}};
    // The first row waits 5 and the tenth 23, so they appear in order.
    fade.delay = 2 * index + 5;
    tween(row, nubo::Easing::linear(5), fade);
    if (clip()) clip()->addChild(row);
    rows_.push_back(row);
}

} // namespace orvane
