/*
 * Computes size on demand; a mirroring scale never makes it negative, no texture gives zero.
 */
#include "nubo/platform/gpu/GpuImage.h"

#include <cmath>

namespace nubo {

double GpuImage::width() const { return texture_ ? texture_->width() * std::fabs(scaleX) : 0.0; }
double GpuImage::height() const { return texture_ ? texture_->height() * std::fabs(scaleY) : 0.0; }

} // namespace nubo
