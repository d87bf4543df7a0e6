#pragma once

#include <memory>

#include "nubo/platform/vector/TextShaper.h"

namespace nubo {

// The web text engine: faces read with FreeType from the font files of the given directories
// (found by family name and weight), shaped with HarfBuzz at unhinted font-unit positions,
// broken greedily at spaces, hyphens and line breaks, drawn as glyphs through cairo-ft.
// Built everywhere so it can be compared with PangoShaper.
class HarfBuzzShaper : public TextShaper {
public:
    HarfBuzzShaper();
    ~HarfBuzzShaper() override;
    HarfBuzzShaper(const HarfBuzzShaper&) = delete;
    HarfBuzzShaper& operator=(const HarfBuzzShaper&) = delete;

    std::set<std::string> loadFonts(const std::vector<std::string>& dirs) override;
    TextLayout layout(const TextField& field, const std::string& text) override;
    void draw(cairo_t* cr, const TextLayout& layout, double x, double y) override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace nubo
