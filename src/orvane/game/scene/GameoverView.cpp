/*
 * Ends a run on screen: submits the score as soon as it is constructed, then slides in two panels,
 * counts the score up, reports an unlock and offers the buttons. The leaderboard's reply and the
 * view's appearance can come in either order, so the reply is kept in leaderboard_data_ and
 * displayed by whichever comes second. alive_ ties the reply to the view's life, and dispose()
 * ends that tie.
 */
#include "orvane/game/scene/GameoverView.h"

#include <algorithm>
#include <string>

#include "nubo/platform/display/ArtLibrary.h"
#include "nubo/platform/display/Clip.h"
#include "nubo/platform/host/Random.h"
#include "nubo/platform/display/TextField.h"
#include "nubo/platform/io/UrlOpener.h"
#include "nubo/tween/Easing.h"
#include "nubo/tween/TweenManager.h"
#include "nubo/utils/Button.h"
#include "nubo/utils/Sounds.h"
#include "orvane/app/services/Analytics.h"
#include "orvane/app/services/Leaderboard.h"
#include "orvane/app/overlays/LeaderboardView.h"
#include "orvane/app/services/Sharing.h"
#include "orvane/app/services/Unlocks.h"
#include "orvane/game/scene/GameScene.h"
#include "orvane/game/rules/Job.h"
#include "orvane/game/rules/WaveSequence.h"

namespace orvane {

// Runs well before the view is attached, so it touches no art. Without a sequence the submitted
// score is 0.
GameoverView::GameoverView(GameScene* scene, std::shared_ptr<WaveSequence> sequence, const Job* last_job)
    : scene_(scene), sequence_(std::move(sequence)), last_job_(last_job) {
    // The reply may come after the view is disposed or destroyed. The weak token expires in both
    // cases, and it is tested before any member is touched.
    std::weak_ptr<bool> alive = alive_;
    Leaderboard::sharedInstance().submitScore(sequence_ ? sequence_->score() : 0,
                                              [this, alive](const std::optional<nlohmann::json>& data) {
                                                  if (alive.expired()) return;
                                                  leaderboard_data_ = data;
                                                  if (shown()) displayLeaderboardData(leaderboard_data_);
                                              });
    Sharing::sharedInstance().setSharingContent(last_job_);
}

GameoverView::~GameoverView() = default;

// Holds at 0 for COUNT_DELAY frames, then counts for COUNT_FRAMES and stops touching the text.
// Halfway through, t is 0.5 and the factor 0.75, so a score of 200 shows as 150.
void GameoverView::onFrame() {
    SimpleNode::onFrame();
    if (!score_text_ || count_frame_ >= COUNT_DELAY + COUNT_FRAMES) return;
    ++count_frame_;
    const double t = std::clamp(double(count_frame_ - COUNT_DELAY) / COUNT_FRAMES, 0.0, 1.0);
    // Eased out: fast at first, settling on the exact score on the last frame.
    const int shown = t >= 1 ? score_ : static_cast<int>(score_ * (1 - (1 - t) * (1 - t)));
    score_text_->setText("SCORE: " + std::to_string(shown) + "pts");
}

// Fills the clip in one pass, testing each lookup so that a missing piece of art only drops its
// own part.
void GameoverView::addedToScene() {
    const double W = scene_ ? scene_->stageWidth() : 480;
    const double H = scene_ ? scene_->stageHeight() : 320;
    const int score = sequence_ ? sequence_->score() : 0;
    clip_ = nubo::ArtLibrary::shared().create("GameoverClip");
    if (!clip_) clip_ = std::make_shared<nubo::Clip>();
    clip_->stop();
    // The art is laid out for 480 by 320 and is centred on larger stages: a width of 568 moves it
    // 44 to the right.
    clip_->setPosition((W - 480) / 2, (H - 320) / 2);
    sprite()->addChild(clip_);

    // The score counts up from 0 once the panels are in, so the end of a run lands as a reward.
    score_ = score;
    score_text_ = clip_->findAs<nubo::TextField>("top.txt_score");
    if (score_text_) score_text_->setText("SCORE: 0pts");
    for (const char* name : {"top.txt_best_score", "top.txt_standing"})
        if (auto t = clip_->findAs<nubo::TextField>(name)) t->setText("");

    if (auto top = clip_->childByName("top")) {
        top->setY(-156);
        tween(top, nubo::Easing::easeIn(10), {{{"y", -32}}});
    }
    if (auto bottom = clip_->childByName("bottom")) {
        bottom->setY(384);
        tween(bottom, nubo::Easing::easeIn(10), {{{"y", 124}}});
    }

    auto jobs_icon = clip_->findAs<nubo::Clip>("bottom.MinigamesIcon");
    auto character_icon = clip_->findAs<nubo::Clip>("bottom.CharacterIcon");
    auto customer_icon = clip_->findAs<nubo::Clip>("bottom.CustomerIcon");
    // All three icons start hidden, and at most one is shown again below, according to what was
    // unlocked.
    for (const auto& icon : {jobs_icon, character_icon, customer_icon}) {
        if (!icon) continue;
        icon->gotoAndStop(1);
        icon->setVisible(false);
    }
    const auto unlock = Unlocks::sharedInstance().check_unlock(score);
    auto caption = clip_->findAs<nubo::TextField>("bottom.txt_unlock");
    // An unlock of type "job" that carries no job fails this test and the next one, and ends up
    // with the customer icon like a run without an unlock.
    if (unlock && unlock->type == "job" && unlock->job) {
        if (caption) caption->setText("New mini game: " + unlock->job->name);
        nubo::Sounds::sharedInstance().playSound("UI_unlock_01_02");
        if (jobs_icon) {
            // This clip's frames start at job id 8: id 8 shows frame 1 and id 10 shows frame 3.
            // The character icon below counts from id 0.
            jobs_icon->gotoAndStop(unlock->job->id - 8 + 1);
            jobs_icon->setVisible(true);
        }
        Analytics::sharedInstance().event("unlock_job_" + unlock->job->code);
    } else if (unlock && unlock->type == "character") {
        if (caption) caption->setText("Unlocked: " + unlock->name);
        nubo::Sounds::sharedInstance().playSound("UI_unlock_01_02");
        if (character_icon) {
            character_icon->gotoAndStop(unlock->id + 1);
            character_icon->setVisible(true);
        }
        Analytics::sharedInstance().event("unlock_character_" + std::to_string(unlock->id));
    } else if (customer_icon) {
        // With nothing unlocked, a randomly chosen customer fills the space, and the caption is
        // not touched.
        customer_icon->gotoAndStop(1 + nubo::Random::below(10));
        customer_icon->setVisible(true);
    }

    if (auto b = clip_->findAs<nubo::Clip>("bottom.btn_continue")) {
        auto* scene = scene_;
        addButton(b, [scene] {
            if (scene) scene->goToTitle();
        });
    }
    if (auto b = clip_->findAs<nubo::Clip>("bottom.btn_crm")) {
        addButton(b, [] {
            Analytics::sharedInstance().event("view_crm");
            // The event above is sent even when no address is configured; in that case nothing
            // opens.
            if (auto url = careersUrl()) nubo::UrlOpener::openOrTell(*url);
        });
    }
    if (auto b = clip_->findAs<nubo::Clip>("bottom.btn_leaderboard")) addButton(b, [this] { openLeaderboard(); });
    // A share button that cannot work here is hidden and gets no handler.
    auto& sharing = Sharing::sharedInstance();
    if (auto b = clip_->findAs<nubo::Clip>("bottom.btn_facebook")) {
        const bool can = sharing.canShareToFacebook();
        b->setVisible(can);
        if (can) {
            addButton(b, [] {
                Sharing::sharedInstance().shareFacebook();
                Analytics::sharedInstance().event("view_facebook_share");
            });
        }
    }
    if (auto b = clip_->findAs<nubo::Clip>("bottom.btn_twitter")) {
        const bool can = sharing.canShareToTwitter();
        b->setVisible(can);
        if (can) {
            addButton(b, [] {
                Sharing::sharedInstance().shareTwitter();
                Analytics::sharedInstance().event("view_twitter_share");
            });
        }
    }
    // Stays invisible until openLeaderboard has no data to show.
    if (auto fail = clip_->findAs<nubo::DisplayObject>("bottom.leaderboard_fail")) fail->setAlpha(0);

    // Covers a reply that came in before the clip existed; a later one is displayed from the
    // constructor's callback.
    if (leaderboard_data_) displayLeaderboardData(leaderboard_data_);
}

// Gives nothing if the setting is missing or empty. The parameter is joined with "&" when the
// address already has a query, as in "page?a=1", and with "?" when it is plain "page".
std::optional<std::string> GameoverView::careersUrl() {
    auto url = Leaderboard::sharedInstance().getConfigurationValue("crm_url");
    if (!url || url->empty()) return std::nullopt;
    return *url + (url->find('?') != std::string::npos ? "&" : "?") + "source=Ravlin";
}

// Opens the board only once a reply is stored; until then a click shows the failure notice, which
// fades out again.
void GameoverView::openLeaderboard() {
    Analytics::sharedInstance().event("view_leaderboard_gameover");
    if (leaderboard_data_) {
        auto scene = scene_ ? std::dynamic_pointer_cast<nubo::Scene>(scene_->shared_from_this()) : nullptr;
        if (!scene) return;
        attach(std::make_shared<LeaderboardView>(scene, leaderboard_data_, shared_from_this()));
        return;
    }
    if (auto fail = clip_ ? clip_->findAs<nubo::DisplayObject>("bottom.leaderboard_fail") : nullptr) {
        // Drops a fade left from an earlier click, which would otherwise pull the notice down
        // while the new one holds it at full alpha.
        tweenManager().remove(fail);
        fail->setAlpha(1);
        nubo::Tween::Properties props;
        props.values = {{"alpha", 0}};
        props.delay = 30;
        tween(fail, nubo::Easing::linear(15), std::move(props));
    }
}

// Accepts partial data: whatever is missing or of the wrong type leaves its text blank, as
// addedToScene set it. Keys are tested with contains() first, because operator[] on a const JSON
// object must not be given an absent key.
void GameoverView::displayLeaderboardData(const std::optional<nlohmann::json>& data) {
    if (!clip_ || !data || !data->is_object() || !data->contains("user_score")) return;
    const auto& user = (*data)["user_score"];
    if (!user.is_object()) return;
    if (auto t = clip_->findAs<nubo::TextField>("top.txt_best_score"); t && user.contains("best_score")) {
        const auto& best = user["best_score"];
        // The best score may be a number or a string; a number with a fraction is cut, so 12.7
        // reads 12.
        const std::string text = best.is_number() ? std::to_string(best.get<long long>())
                                 : best.is_string() ? best.get<std::string>()
                                                    : std::string();
        t->setText("Your best score: " + text + "pts");
    }
    if (auto t = clip_->findAs<nubo::TextField>("top.txt_standing"); t && user.contains("message") && user["message"].is_string())
        t->setText(user["message"].get<std::string>());
}

void GameoverView::dispose() {
    // Expires the token, so a late leaderboard reply returns without using this view.
    alive_.reset();
    scene_ = nullptr;
    SimpleNode::dispose();
}

} // namespace orvane
