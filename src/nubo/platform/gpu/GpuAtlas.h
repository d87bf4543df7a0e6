#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "nubo/platform/gpu/GpuTexture.h"

namespace nubo {

// Named regions of one atlas texture. Each region becomes its own texture that shares the
// atlas bitmap, so every image cut from a sheet draws from one device texture.
class GpuAtlas {
public:
    explicit GpuAtlas(std::shared_ptr<GpuTexture> texture);

    // Region in the atlas's points; frame as (-left, -top, width, height). A name added again
    // replaces the earlier region.
    std::shared_ptr<GpuTexture> addRegion(const std::string& name, GpuRect region,
                                          std::optional<GpuRect> frame = std::nullopt);
    void removeRegion(const std::string& name);
    // The region's texture, or none when no region has that name.
    std::shared_ptr<GpuTexture> texture(const std::string& name) const;
    // Every region name starting with the prefix, in name order (animation frames).
    std::vector<std::string> names(const std::string& prefix = "") const;

    const std::shared_ptr<GpuTexture>& atlasTexture() const { return texture_; }

private:
    std::shared_ptr<GpuTexture> texture_;
    std::map<std::string, std::shared_ptr<GpuTexture>> regions_;
};

} // namespace nubo
