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
    // The town and one cloud (no walkers), placed as the title shows them: given to the GPU
    // layer ahead of the title's return so that its pictures are ready (the cloud's too, so
    // the sheet it shares with the town needs its pixels no more). Only the pictures whose
    // sheets are made already are in it (asking for another would make its sheet at once).
    static std::shared_ptr<nubo::GpuSprite> scenery(int stage_width, int stage_height);
    // How many of those pictures are in sheets made already, and how many there are.
    static int sceneryMade();
    static int sceneryCount();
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
    // With made_only, a picture whose sheet is not made yet is left out.
    static void addImage(const std::shared_ptr<nubo::GpuSprite>& layer, const char* texture, double x, double y,
                         bool made_only = false);
    // The town's fixed pictures, behind and over the walkers.
    static void addScenery(const std::shared_ptr<nubo::GpuSprite>& background,
                           const std::shared_ptr<nubo::GpuSprite>& over, bool made_only = false);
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
