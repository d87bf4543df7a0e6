#include "orvane/minigames/PlaceholderGame.h"

#include "nubo/platform/display/Clip.h"
#include "nubo/platform/display/TextField.h"
#include "orvane/game/rules/Job.h"
#include "orvane/game/rules/WaveJob.h"

namespace orvane {

void PlaceholderGame::begin(MiniGameHost* host, std::shared_ptr<WaveJob> wavejob) {
    MiniGame::begin(host, wavejob);
    // Laid out on the design area itself, not around the stage centre.
    const auto& clip = addSceneClip("PlaceholderGame");
    clip->stop();
    if (auto name = clip->findAs<nubo::TextField>("txt_name"); name && wavejob && wavejob->job)
        name->setText(wavejob->job->name);
    if (auto button = clip->childAs<nubo::Clip>("btn_succeed")) {
        addButton(button, [this] {
            playTap();
            finish(true);
        });
    }
    // Harder plays give less time, as the real games do.
    beginTimer(frames(FRAMES, FRAMES / 2.0), [this] { finish(false); });
}

void PlaceholderGame::finish(bool won) {
    if (gameover()) return;
    if (won) {
        succeedWith("PlaceholderGame_Success");
    } else {
        failWith("PlaceholderGame_Fail");
    }
}

} // namespace orvane
