#include "orvane/app/services/GpuManager.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <unordered_map>
#include <vector>

#include "nubo/platform/gpu/GpuAtlas.h"
#include "nubo/platform/io/AssetLocator.h"
#include "nubo/platform/io/FileLoader.h"
#include "nubo/platform/io/PngDecoder.h"
#include "nubo/platform/io/PngStreamDecoder.h"
#include "orvane/app/services/AppEnvironment.h"
#include "orvane/app/services/Resources.h"

namespace orvane {

namespace {

// A sheet put off: its picture is decoded here in slices until its atlas can be made.
struct Deferred {
    std::string sheet;
    Resources* resources = nullptr;
    std::unique_ptr<nubo::PngStreamDecoder> decoder;
    // Decoded by loadAhead; a sheet let go waits until it is wanted or asked for.
    bool ahead = true;
};

// A sheet made: its atlas and the names it put in the table, so it can be let go.
struct Made {
    std::shared_ptr<nubo::GpuAtlas> atlas;
    std::vector<std::string> names;
    Resources* resources = nullptr;
};

struct Layer {
    std::shared_ptr<nubo::GpuEngine> engine;
    std::vector<Deferred> deferred;
    // Region name to the sheet put off that holds it.
    std::unordered_map<std::string, std::string> deferred_regions;
    std::unordered_map<std::string, Made> made;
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

std::string pictureName(const std::string& sheet) { return "game/" + sheet + Resources::image_suffix + ".png"; }

void forgetDeferred(Layer& l, const std::string& sheet) {
    std::erase_if(l.deferred_regions, [&](const auto& entry) { return entry.second == sheet; });
}

// Decodes the first sheet put off by about `bytes` (0: to its end); makes its atlas once done.
void stepDeferred(Layer& l, std::size_t bytes) {
    Deferred& d = l.deferred.front();
    const std::string name = pictureName(d.sheet);
    if (!d.decoder) {
        std::string error;
        auto raw = nubo::FileLoader::readFile(nubo::AssetLocator::resolve(name).string(), &error);
        if (!raw) {
            AppEnvironment::debug_log("Error loading " + name + " - " + error);
            forgetDeferred(l, d.sheet);
            l.deferred.erase(l.deferred.begin());
            return;
        }
        d.decoder = std::make_unique<nubo::PngStreamDecoder>(std::move(raw));
    }
    if (d.decoder->step(bytes)) return;
    Deferred done = std::move(d);
    l.deferred.erase(l.deferred.begin());
    forgetDeferred(l, done.sheet);
    auto image = done.decoder->take();
    if (!image) {
        AppEnvironment::debug_log("Error loading " + name + " - " + done.decoder->error());
        return;
    }
    done.decoder.reset();
    done.resources->put(done.sheet + Resources::image_suffix, std::move(image));
    try {
        // Names already known keep their regions: a sheet made late does not take them over.
        GpuManager::makeSheet(done.sheet, *done.resources, false);
    } catch (const std::exception& e) {
        AppEnvironment::debug_log("exception loading sprite sheet " + done.sheet);
        AppEnvironment::debug_log(e.what());
    }
}

} // namespace

void GpuManager::launch(const nubo::ScreenFit& screen, Resources& /*resources*/, const std::function<void()>& andThen) {
    auto& l = layer();
    l.textures.clear();
    l.atlases.clear();
    l.deferred.clear();
    l.deferred_regions.clear();
    l.made.clear();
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

void GpuManager::loadSpriteSheet(const std::string& sheet, Resources& resources) { makeSheet(sheet, resources, true); }

void GpuManager::makeSheet(const std::string& sheet, Resources& resources, bool replace) {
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
    Made& made = l.made[sheet];
    made.atlas = atlas;
    made.names.clear();
    made.resources = &resources;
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
        if (!replace && l.textures.count(name)) continue;
        if (auto t = atlas->addRegion(name, in_atlas, frame)) {
            l.textures[name] = std::move(t);
            made.names.push_back(name);
        }
    }
    if (on_disk) resources.remove(bitmap_key);
}

void GpuManager::deferSpriteSheet(const std::string& sheet, Resources& resources) {
    auto& l = layer();
    const nlohmann::json table = resources.json(sheet);
    if (!table.is_array()) throw std::runtime_error("region table " + sheet + " is not an array");
    for (const auto& region : table)
        if (region.is_object() && region.contains("name") && region.at("name").is_string())
            l.deferred_regions[region.at("name").get<std::string>()] = sheet;
    l.deferred.push_back(Deferred{sheet, &resources, nullptr, true});
}

void GpuManager::releaseSheets(const std::vector<std::string>& sheets) {
    auto& l = layer();
    for (const auto& sheet : sheets) {
        auto it = l.made.find(sheet);
        if (it == l.made.end()) continue;
        Made made = std::move(it->second);
        l.made.erase(it);
        const auto root = made.atlas->atlasTexture();
        std::erase(l.atlases, made.atlas);
        // A name another sheet took over stays with that sheet.
        for (const auto& name : made.names)
            if (auto t = l.textures.find(name); t != l.textures.end() && t->second->rootShared() == root) {
                l.textures.erase(t);
                l.deferred_regions[name] = sheet;
            }
        l.deferred.push_back(Deferred{sheet, made.resources, nullptr, false});
    }
    if (l.engine) l.engine->releaseUnused();
}

void GpuManager::loadAllAhead() {
    for (auto& d : layer().deferred) d.ahead = true;
}

bool GpuManager::loadAhead(std::size_t bytes) {
    auto& l = layer();
    auto next = [&l] {
        auto d = std::find_if(l.deferred.begin(), l.deferred.end(), [](const Deferred& x) { return x.ahead; });
        if (d == l.deferred.end()) return false;
        std::rotate(l.deferred.begin(), d, d + 1);
        return true;
    };
    if (bytes == 0) {
        while (next()) stepDeferred(l, 0);
        return false;
    }
    if (next()) stepDeferred(l, bytes);
    return std::any_of(l.deferred.begin(), l.deferred.end(), [](const Deferred& x) { return x.ahead; });
}

std::size_t GpuManager::deferredCount() { return layer().deferred.size(); }

std::shared_ptr<nubo::GpuTexture> GpuManager::texture(const std::string& name) {
    auto& l = layer();
    auto it = l.textures.find(name);
    if (it != l.textures.end()) return it->second;
    // Asked for before its sheet came up in turn: that sheet is made now.
    auto put_off = l.deferred_regions.find(name);
    if (put_off == l.deferred_regions.end()) return nullptr;
    const std::string sheet = put_off->second;
    auto d = std::find_if(l.deferred.begin(), l.deferred.end(), [&](const Deferred& x) { return x.sheet == sheet; });
    if (d == l.deferred.end()) return nullptr;
    std::rotate(l.deferred.begin(), d, d + 1);
    stepDeferred(l, 0);
    it = l.textures.find(name);
    return it == l.textures.end() ? nullptr : it->second;
}

bool GpuManager::isMade(const std::string& name) { return layer().textures.count(name) > 0; }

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
