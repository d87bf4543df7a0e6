#pragma once

#include <memory>

#include "nubo/platform/gpu/GpuObject.h"
#include "nubo/platform/gpu/GpuTexture.h"

namespace nubo {

// A textured quad. Its origin is the texture's anchor: the region's pixels are drawn with their
// top-left corner at the texture's offset, and its size follows whatever texture it shows.
class GpuImage : public GpuObject {
public:
    static std::shared_ptr<GpuImage> create(std::shared_ptr<GpuTexture> texture, bool smoothing = true) {
        return std::shared_ptr<GpuImage>(new GpuImage(std::move(texture), smoothing));
    }

    const std::shared_ptr<GpuTexture>& texture() const { return texture_; }
    // Shows another texture; the size is re-derived from its frame.
    void setTexture(std::shared_ptr<GpuTexture> texture) { texture_ = std::move(texture); }

    // Size in the parent's points (texture frame times the absolute scale).
    double width() const;
    double height() const;
    // Without smoothing the texture is sampled at the nearest pixel.
    bool smoothing = true;

    void dispose() override { texture_.reset(); }

protected:
    GpuImage(std::shared_ptr<GpuTexture> texture, bool smooth) : smoothing(smooth), texture_(std::move(texture)) {}

private:
    std::shared_ptr<GpuTexture> texture_;
};

} // namespace nubo
