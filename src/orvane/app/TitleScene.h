#pragma once

#include <memory>

#include "nubo/platform/GpuSprite.h"
#include "nubo/simple/Scene.h"

namespace orvane {

// The home screen. This first version shows the title picture on the GPU layer and plays the
// title music; the field, the clip and its buttons join later.
class TitleScene : public nubo::Scene {
public:
    void addedToApp(nubo::App& app, const nubo::ScreenFit& screen) override;
    void dispose() override;

    // What the GPU layer shows while this scene is current.
    const std::shared_ptr<nubo::GpuSprite>& field() const { return field_; }

private:
    std::shared_ptr<nubo::GpuSprite> field_;
};

} // namespace orvane
