#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "nubo/simple/Scene.h"
#include "orvane/app/services/Resources.h"

namespace nubo {
class Clip;
}

namespace orvane {

// The first scene of every launch: shows the loading picture, loads the asset files, launches
// the GPU layer, turns the sprite sheets into textures and hands over to the title screen.
// A failed file load leaves the loading picture up (the loader reports no completion).
class LoadingScene : public nubo::Scene {
public:
    void addedToApp(nubo::App& app, const nubo::ScreenFit& screen) override;
    void dispose() override;
    // A window of another size gets a fresh LoadingScene laid out for it.
    std::shared_ptr<nubo::Scene> remake() override;

    // The files, in loading order, for a resolution suffix such as "x2".
    static std::vector<std::string> assetList(const std::string& suffix);
    // The sheets, in the order their textures are made.
    static const std::vector<std::string>& sheetOrder();
    // The sheets the title draws: made before it opens. The others are decoded after, a slice
    // a frame, or at once when a region of theirs is first asked for.
    static const std::vector<std::string>& titleSheets();
    // Of those, the ones nothing but the title draws: let go while a run is played.
    static const std::vector<std::string>& titleOnlySheets();

    // What follows the loading scene; a TitleScene unless set (tests, tools).
    static inline std::function<std::shared_ptr<nubo::Scene>()> makeNextScene;

    // The loading picture, or none when the art library has no LoadingClip.
    const std::shared_ptr<nubo::Clip>& clip() const { return clip_; }

private:
    void loadAssets();
    void assetsLoaded();
    void layerUp();

    std::shared_ptr<nubo::Clip> clip_;
    std::shared_ptr<Resources::FileTracker> tracker_;
};

} // namespace orvane
