#include "orvane/minigames/PlaceholderGame.h"

#include "nubo/platform/display/ArtLibrary.h"
#include "nubo/platform/display/Clip.h"
#include "nubo/platform/display/TextField.h"
#include "orvane/game/rules/Job.h"
#include "orvane/game/rules/WaveJob.h"

namespace orvane {

void PlaceholderGame::begin(MiniGameHost* host, std::shared_ptr<WaveJob> wavejob) {
    MiniGame::begin(host, wavejob);
    clip_ = nubo::ArtLibrary::shared().create("PlaceholderGame");
    if (clip_) {
        clip_->stop();
        sprite()->addChild(clip_);
        if (auto name = clip_->findAs<nubo::TextField>("txt_name"); name && wavejob && wavejob->job)
            name->setText(wavejob->job->name);
        if (auto button = clip_->childAs<nubo::Clip>("btn_succeed")) {
            addButton(button, [this] {
                playTap();
                finish(true);
            });
        }
    }
    // Harder plays give less time, as the real games do.
    beginTimer(static_cast<int>(scaleDifficulty(FRAMES, FRAMES / 2.0)), [this] { finish(false); });
}

void PlaceholderGame::finish(bool won) {
    if (gameover()) return;
    auto end = nubo::ArtLibrary::shared().create(won ? "PlaceholderGame_Success" : "PlaceholderGame_Fail");
    if (won) {
        succeed(end);
    } else {
        fail(end);
    }
    // Without its art the decision reports at once.
    if (!end) close();
}

} // namespace orvane
