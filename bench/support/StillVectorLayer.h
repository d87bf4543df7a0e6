#pragma once

// A vector layer drawn once into device pixels and handed to the composer as it is every frame,
// standing in for the game's cached vector layer. Unless it is said to change every frame, only
// the first frame asks for an upload.

#include <cairo.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "nubo/platform/host/RuntimeClient.h"

namespace benchsupport {

class StillVectorLayer final : public nubo::RuntimeClient {
public:
    StillVectorLayer(int width, int height, bool changes_every_frame, const std::function<void(cairo_t*)>& draw)
        : width_(width), height_(height), changes_every_frame_(changes_every_frame),
          pixels_(static_cast<std::size_t>(width) * height, 0) {
        cairo_surface_t* s = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(pixels_.data()),
                                                                 CAIRO_FORMAT_ARGB32, width, height, width * 4);
        cairo_t* cr = cairo_create(s);
        draw(cr);
        cairo_destroy(cr);
        cairo_surface_destroy(s);
    }
    void touch(const nubo::TouchRecord&) override {}
    void activate() override {}
    void deactivate() override {}
    void backKey() override {}
    void frameEvent() override {}
    nubo::VectorFrame vectorLayer(int, int) override {
        const bool changed = changes_every_frame_ || !sent_;
        sent_ = true;
        return {pixels_.data(), width_, height_, width_ * 4, changed};
    }

private:
    int width_, height_;
    bool changes_every_frame_;
    bool sent_ = false;
    std::vector<std::uint32_t> pixels_;
};

} // namespace benchsupport
