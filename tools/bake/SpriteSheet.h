#pragma once

#include <cairo.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace bake {

// One atlas: named regions drawn from vectors around their anchor point, packed once in points
// so that a single region table serves the x1, x2 and x4 pictures.
class SpriteSheet {
public:
    using Draw = std::function<void(cairo_t*)>;

    struct Region {
        std::string name;
        // Box around the anchor in points: left, top, right, bottom (the table's `xy`).
        double left, top, right, bottom;
        Draw draw;
        // Shrink the box to what the drawing covers (sprites); backgrounds keep their size.
        bool trim;
        // Atlas place in points, set by pack().
        int x = 0, y = 0;
    };

    explicit SpriteSheet(std::string name);

    void add(std::string name, double left, double top, double right, double bottom, Draw draw, bool trim = true);
    const std::string& name() const { return name_; }
    const std::vector<Region>& regions() const { return regions_; }

    // Trims, packs and renders; writes <dir>/<name>.json and <dir>/<name>x<s>.png for s = 1, 2, 4.
    // Returns the number of files rewritten.
    int bake(const std::filesystem::path& dir);

    int width() const { return width_; }
    int height() const { return height_; }

private:
    void trim();
    void pack();
    std::vector<std::uint8_t> render(int scale) const;
    std::string table() const;

    std::string name_;
    std::vector<Region> regions_;
    int width_ = 0, height_ = 0;
};

} // namespace bake
