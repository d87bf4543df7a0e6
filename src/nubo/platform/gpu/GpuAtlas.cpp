/*
 * Cuts named sub-textures from one shared texture and keeps them in a sorted map for lookup by
 * name or prefix.
 */
#include "nubo/platform/gpu/GpuAtlas.h"

namespace nubo {

GpuAtlas::GpuAtlas(std::shared_ptr<GpuTexture> texture) : texture_(std::move(texture)) {}

std::shared_ptr<GpuTexture> GpuAtlas::addRegion(const std::string& name, GpuRect region,
                                                std::optional<GpuRect> frame) {
    auto t = GpuTexture::fromTexture(texture_, region, frame);
    // On failure the caller gets null and an earlier region of that name stays registered.
    if (!t) return t;
    // Known now, while the pixels are there: the renderer may let them go after uploading.
    (void)t->look();
    regions_[name] = t;
    return t;
}

void GpuAtlas::removeRegion(const std::string& name) { regions_.erase(name); }

std::shared_ptr<GpuTexture> GpuAtlas::texture(const std::string& name) const {
    auto it = regions_.find(name);
    return it == regions_.end() ? nullptr : it->second;
}

std::vector<std::string> GpuAtlas::names(const std::string& prefix) const {
    std::vector<std::string> out;
    // Sorted keys put matches side by side: for "b" among a1, b1, b2, c1 the walk starts at b1 and
    // ends at c1.
    for (auto it = regions_.lower_bound(prefix); it != regions_.end() && it->first.starts_with(prefix); ++it)
        out.push_back(it->first);
    return out;
}

} // namespace nubo
