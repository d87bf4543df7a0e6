/*
 * Puts the title picture on the GPU layer and starts the title music when the scene joins the app,
 * and takes the picture off again in dispose().
 */
#include "orvane/app/TitleScene.h"

#include "nubo/utils/Sounds.h"
#include "orvane/app/GpuManager.h"

namespace orvane {

void TitleScene::addedToApp(nubo::App& app, const nubo::ScreenFit& screen) {
    Scene::addedToApp(app, screen);
    field_ = nubo::GpuSprite::create();
    // The picture is 568 x 384 points with its side strips, centred on the stage.
    field_->x = (screen.nominal_stage_width - 568) / 2.0;
    // A 480 x 320 stage gives (-44, -32), so the overhang is cut evenly.
    field_->y = (screen.nominal_stage_height - 384) / 2.0;
    const struct {
        const char* name;
        double x;
    } pieces[] = {{"title_background_left", 0}, {"title_background_right", 510}, {"title_background", 28}};
    for (const auto& piece : pieces) {
        // A missing image is skipped; the other pieces still show.
        if (auto image = GpuManager::image(piece.name)) {
            image->x = piece.x;
            field_->addChild(image);
        }
    }
    GpuManager::setScene(field_);
    nubo::Sounds::sharedInstance().setBackgroundMusic("music_title");
}

void TitleScene::dispose() {
    GpuManager::setScene(nullptr);
    field_.reset();
    Scene::dispose();
}

} // namespace orvane
