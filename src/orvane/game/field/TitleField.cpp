#include "orvane/game/field/TitleField.h"

#include <iterator>

#include "nubo/platform/host/Random.h"
#include "orvane/app/services/GpuManager.h"

namespace orvane {

namespace {

// Where the walkers meet, in front of the doorway.
constexpr double MEET_X = 294;
constexpr double MEET_Y = 284;
constexpr double CLOUD_STEP = 0.5;
constexpr double STRIP = 58;
constexpr int BLEED_STRIPS = 2;
// The town's pictures: the two side strips, the middle, the trees in front and the doorway.
constexpr const char* LEFT_STRIP = "title_background_left";
constexpr const char* RIGHT_STRIP = "title_background_right";
constexpr const char* MIDDLE = "title_background";
constexpr const char* TREES = "title_foreground_trees";
constexpr const char* DOORWAY = "doorway";
constexpr const char* CLOUD = "title_cloud";
constexpr const char* SCENERY[] = {LEFT_STRIP, RIGHT_STRIP, MIDDLE, TREES, DOORWAY, CLOUD};
// A cloud past the right edge comes back from beyond the left one.
constexpr double CLOUD_WRAP = TitleField::WIDTH + 140;

} // namespace

TitleField::TitleField(int stage_width, int stage_height)
    : scene_(nubo::GpuSprite::create()),
      background_layer_(nubo::GpuSprite::create()),
      shadow_layer_(nubo::GpuSprite::create()),
      main_layer_(nubo::GpuSprite::create()),
      over_layer_(nubo::GpuSprite::create()) {
    scene_->x = (stage_width - WIDTH) / 2;
    scene_->y = (stage_height - HEIGHT) / 2;
    for (const auto& layer : {background_layer_, shadow_layer_, main_layer_, over_layer_}) scene_->addChild(layer);
    for (const auto& layer : {shadow_layer_, main_layer_}) {
        layer->x = MEET_X;
        layer->y = MEET_Y;
    }
    addScenery(background_layer_, over_layer_);
    for (double x : {0.0, 300.0}) {
        auto cloud = nubo::GpuImage::create(GpuManager::texture(CLOUD));
        cloud->x = x;
        cloud->y = 30 + nubo::Random::real() * 50;
        cloud->alpha = 0.4 + nubo::Random::real() * 0.2;
        over_layer_->addChild(cloud);
        clouds_.push_back(cloud);
    }
    for (int i = 0; i < PEOPLE; ++i) addPerson(20 * i + nubo::Random::below(50));
    // The title opens with walkers already under way.
    for (int n = 0; n < WARM_UP_UPDATES; ++n)
        for (const auto& p : people_) p->update();
}

TitleField::~TitleField() = default;

std::shared_ptr<nubo::GpuSprite> TitleField::scenery(int stage_width, int stage_height) {
    auto scene = nubo::GpuSprite::create();
    scene->x = (stage_width - WIDTH) / 2;
    scene->y = (stage_height - HEIGHT) / 2;
    auto background = nubo::GpuSprite::create(), over = nubo::GpuSprite::create();
    scene->addChild(background);
    scene->addChild(over);
    addScenery(background, over, true);
    addImage(over, CLOUD, 0, 30, true);
    return scene;
}

int TitleField::sceneryMade() {
    int made = 0;
    for (const char* name : SCENERY) made += GpuManager::isMade(name) ? 1 : 0;
    return made;
}

int TitleField::sceneryCount() { return static_cast<int>(std::size(SCENERY)); }

void TitleField::addScenery(const std::shared_ptr<nubo::GpuSprite>& background,
                            const std::shared_ptr<nubo::GpuSprite>& over, bool made_only) {
    // The middle picture is drawn over the two side strips.
    // The side strips repeat outwards so a stage wider than the picture (up to 21:9) shows no bar;
    // each copy overlaps the next by 2, as the field's halves do, so no seam shows where they meet.
    for (int k = 0; k <= BLEED_STRIPS; ++k) {
        addImage(background, LEFT_STRIP, -(STRIP - 2) * k, 0, made_only);
        addImage(background, RIGHT_STRIP, WIDTH - STRIP + (STRIP - 2) * k, 0, made_only);
    }
    addImage(background, MIDDLE, 28, 0, made_only);
    addImage(over, TREES, 90, 234, made_only);
    addImage(over, DOORWAY, 53, 103, made_only);
}

void TitleField::addImage(const std::shared_ptr<nubo::GpuSprite>& layer, const char* texture, double x, double y,
                          bool made_only) {
    if (made_only && !GpuManager::isMade(texture)) return;
    auto image = GpuManager::image(texture);
    if (!image) return;
    image->x = x;
    image->y = y;
    layer->addChild(image);
}

void TitleField::addPerson(int delay) {
    auto person = std::make_unique<TitleFieldPerson>(delay);
    shadow_layer_->addChild(person->shadow());
    main_layer_->addChild(person->sprite());
    people_.push_back(std::move(person));
}

void TitleField::onFrame() {
    SimpleNode::onFrame();
    if (disposed()) return;
    for (const auto& cloud : clouds_) {
        cloud->x += CLOUD_STEP;
        if (cloud->x > WIDTH) cloud->x -= CLOUD_WRAP;
    }
    // Retired walkers are replaced in the same pass, so there are always 20.
    for (std::size_t i = 0; i < people_.size();) {
        if (people_[i]->state == TitleFieldPerson::RETIRED) {
            people_[i]->dispose();
            people_.erase(people_.begin() + static_cast<std::ptrdiff_t>(i));
            addPerson(nubo::Random::below(50));
            continue;
        }
        people_[i]->update();
        ++i;
    }
}

void TitleField::dispose() {
    if (disposed()) return;
    for (const auto& p : people_) p->dispose();
    people_.clear();
    clouds_.clear();
    SimpleNode::dispose();
}

} // namespace orvane
