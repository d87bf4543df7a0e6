#pragma once

#include <memory>
#include <vector>

#include "nubo/platform/gpu/GpuImage.h"
#include "nubo/platform/gpu/GpuSprite.h"
#include "nubo/simple/SimpleNode.h"
#include "orvane/game/field/TitleFieldPerson.h"

namespace orvane {

// The living picture behind the title screen on the GPU layer: a fixed town of 568 x 384
// units, two drifting clouds and a steady stream of 20 walkers meeting at the doorway.
class TitleField : public nubo::SimpleNode {
public:
    static constexpr double WIDTH = 568;
    static constexpr double HEIGHT = 384;
    static constexpr int PEOPLE = 20;
    static constexpr int WARM_UP_UPDATES = 90;

    // The picture is centred on a stage of the given nominal size.
    TitleField(int stage_width, int stage_height);
    // The town alone (no clouds, no walkers), placed as the title shows it: given to the GPU
    // layer ahead of the title's return so that its large pictures are ready.
    static std::shared_ptr<nubo::GpuSprite> scenery(int stage_width, int stage_height);
    // Whether every picture of the town is in a sheet already made (asking for one that is
    // not would make its sheet at once).
    static bool sceneryReady();
    ~TitleField() override;

    void onFrame() override;
    void dispose() override;

    // The root to show on the GPU layer.
    const std::shared_ptr<nubo::GpuSprite>& scene() const { return scene_; }
    const std::shared_ptr<nubo::GpuSprite>& backgroundLayer() const { return background_layer_; }
    const std::shared_ptr<nubo::GpuSprite>& shadowLayer() const { return shadow_layer_; }
    const std::shared_ptr<nubo::GpuSprite>& mainLayer() const { return main_layer_; }
    const std::shared_ptr<nubo::GpuSprite>& overLayer() const { return over_layer_; }
    const std::vector<std::shared_ptr<nubo::GpuImage>>& clouds() const { return clouds_; }
    const std::vector<std::unique_ptr<TitleFieldPerson>>& people() const { return people_; }

private:
    static void addImage(const std::shared_ptr<nubo::GpuSprite>& layer, const char* texture, double x, double y);
    // The town's fixed pictures, behind and over the walkers.
    static void addScenery(const std::shared_ptr<nubo::GpuSprite>& background,
                           const std::shared_ptr<nubo::GpuSprite>& over);
    void addPerson(int delay);

    std::shared_ptr<nubo::GpuSprite> scene_;
    std::shared_ptr<nubo::GpuSprite> background_layer_;
    std::shared_ptr<nubo::GpuSprite> shadow_layer_;
    std::shared_ptr<nubo::GpuSprite> main_layer_;
    std::shared_ptr<nubo::GpuSprite> over_layer_;
    std::vector<std::shared_ptr<nubo::GpuImage>> clouds_;
    std::vector<std::unique_ptr<TitleFieldPerson>> people_;
};

} // namespace orvane
