#include "orvane/app/services/GpuManager.h"

#include <filesystem>
#include <stdexcept>
#include <unordered_map>
#include <vector>

#include "nubo/platform/gpu/GpuAtlas.h"
#include "nubo/platform/io/AssetLocator.h"
#include "nubo/platform/io/FileLoader.h"
#include "nubo/platform/io/PngDecoder.h"
#include "orvane/app/services/AppEnvironment.h"
#include "orvane/app/services/Resources.h"

namespace orvane {

namespace {

struct Layer {
    std::shared_ptr<nubo::GpuEngine> engine;
    std::unordered_map<std::string, std::shared_ptr<nubo::GpuTexture>> textures;
    // The atlases stay alive with the process; each owns its regions' bitmap.
    std::vector<std::shared_ptr<nubo::GpuAtlas>> atlases;
    int scale = 1;
};

Layer& layer() {
    static Layer l;
    return l;
}

double number(const nlohmann::json& region, const char* member, std::size_t i, const std::string& sheet) {
    if (!region.contains(member))
        throw std::runtime_error("sheet " + sheet + ": region without " + member);
    const auto& v = region.at(member);
    if (!v.is_array() || v.size() != 4 || !v.at(i).is_number())
        throw std::runtime_error("sheet " + sheet + ": region member " + member + " is not four numbers");
    return v.at(i).get<double>();
}

} // namespace

void GpuManager::launch(const nubo::ScreenFit& screen, Resources& /*resources*/, const std::function<void()>& andThen) {
    auto& l = layer();
    l.textures.clear();
    l.atlases.clear();
    l.scale = screen.asset_scale_factor > 0 ? screen.asset_scale_factor : 1;
    const bool ios = AppEnvironment::isiOS();

    const nubo::GpuRect viewport{screen.viewport.x, screen.viewport.y, screen.viewport.width, screen.viewport.height};
    l.engine = nubo::GpuEngine::launch(viewport, nubo::GpuSprite::create());
    l.engine->setMultitouch(false);
    // iOS restores the GPU context itself; rebuilding there would upload everything twice.
    l.engine->setRecoverLostContext(!ios);
    // GPU coordinates match the nominal coordinates of the vector layer.
    l.engine->setStageSize(screen.nominal_stage_width, screen.nominal_stage_height);
    std::weak_ptr<nubo::GpuEngine> weak = l.engine;
    l.engine->whenRootCreated([weak, andThen] {
        if (auto e = weak.lock()) e->start();
        if (andThen) andThen();
    });
}

void GpuManager::loadSpriteSheet(const std::string& sheet, Resources& resources) {
    auto& l = layer();
    const std::string bitmap_key = sheet + Resources::image_suffix;
    // The game's own sheets can be read again from their file, so the texture keeps the only
    // copy of the pixels and the renderer lets even that go once the device has them.
    const std::filesystem::path file = nubo::AssetLocator::resolve("game/" + bitmap_key + ".png");
    std::error_code ec;
    const bool on_disk = std::filesystem::is_regular_file(file, ec);
    auto readFile = [file]() -> std::shared_ptr<Resources::BitmapData> {
        auto bytes = nubo::FileLoader::readFile(file.string());
        return bytes ? nubo::PngDecoder::decode(*bytes) : nullptr;
    };
    auto bitmap = resources.bitmapData(bitmap_key);
    // Loaded before and handed over: read again.
    if (!bitmap && on_disk) bitmap = readFile();
    if (!bitmap) throw std::runtime_error("no atlas bitmap loaded under " + bitmap_key);
    const nlohmann::json table = resources.json(sheet);
    if (!table.is_array()) throw std::runtime_error("region table " + sheet + " is not an array");

    // The texture holds the store's decoded pixels rather than a copy: an atlas at x4 is tens
    // of megabytes, and the store keeps it anyway (device-reset recovery uploads from it).
    std::shared_ptr<nubo::GpuTexture> atlas_texture;
    if (bitmap->premultiplied)
        atlas_texture = nubo::GpuTexture::fromPixels(bitmap->width, bitmap->height, bitmap->pixels.data(),
                                                     bitmap->width * 4, l.scale, true);
    else
        atlas_texture = nubo::GpuTexture::fromSharedPixels(
            bitmap->width, bitmap->height, nubo::GpuTexture::SharedPixels(bitmap, &bitmap->pixels), l.scale);
    if (on_disk) {
        const int w = bitmap->width, h = bitmap->height;
        atlas_texture->setReloader([readFile, w, h]() -> nubo::GpuTexture::SharedPixels {
            auto image = readFile();
            if (!image || image->width != w || image->height != h || image->premultiplied) return nullptr;
            return nubo::GpuTexture::SharedPixels(image, &image->pixels);
        });
    }
    auto atlas = std::make_shared<nubo::GpuAtlas>(atlas_texture);
    l.atlases.push_back(atlas);
    // On the device during the first frames after loading, not all in the first game frame.
    if (l.engine) l.engine->preload(atlas_texture);
    // The atlas in points: its pixel size over the asset scale.
    const double w = atlas_texture->region().width;
    const double h = atlas_texture->region().height;

    for (const auto& region : table) {
        if (!region.is_object() || !region.contains("name") || !region.at("name").is_string())
            throw std::runtime_error("sheet " + sheet + ": region without a name");
        const std::string name = region.at("name").get<std::string>();
        const double left = number(region, "xy", 0, sheet), top = number(region, "xy", 1, sheet);
        const double right = number(region, "xy", 2, sheet), bottom = number(region, "xy", 3, sheet);
        const double ul = number(region, "uv", 0, sheet), vt = number(region, "uv", 1, sheet);
        const double ur = number(region, "uv", 2, sheet), vb = number(region, "uv", 3, sheet);

        const nubo::GpuRect in_atlas{ul * w, vt * h, (ur - ul) * w, (vb - vt) * h};
        const nubo::GpuRect frame{-left, -top, right - left, bottom - top};
        if (auto t = atlas->addRegion(name, in_atlas, frame)) l.textures[name] = std::move(t);
    }
    if (on_disk) resources.remove(bitmap_key);
}

std::shared_ptr<nubo::GpuTexture> GpuManager::texture(const std::string& name) {
    auto& t = layer().textures;
    auto it = t.find(name);
    return it == t.end() ? nullptr : it->second;
}

std::shared_ptr<nubo::GpuImage> GpuManager::image(const std::string& name, bool smoothing) {
    auto t = texture(name);
    return t ? nubo::GpuImage::create(std::move(t), smoothing) : nullptr;
}

void GpuManager::setScene(std::shared_ptr<nubo::GpuSprite> scene) {
    auto& l = layer();
    if (!l.engine) return;
    const auto& root = l.engine->root();
    // Showing the container already shown must not dispose it.
    for (const auto& child : std::vector(root->children())) {
        if (child == scene) continue;
        root->removeChild(child.get());
        child->dispose();
    }
    if (scene && !root->contains(scene.get())) root->addChild(std::move(scene));
}

std::shared_ptr<nubo::GpuEngine> GpuManager::engine() { return layer().engine; }

std::size_t GpuManager::regionCount() { return layer().textures.size(); }

std::size_t GpuManager::textureBytes() {
    std::size_t bytes = 0;
    for (const auto& a : layer().atlases)
        bytes += static_cast<std::size_t>(a->atlasTexture()->pixelWidth()) *
                 static_cast<std::size_t>(a->atlasTexture()->pixelHeight()) * sizeof(std::uint32_t);
    return bytes;
}

} // namespace orvane
