#pragma once

#include "nubo/platform/vector/TextShaper.h"

typedef struct _PangoFontMap PangoFontMap;
typedef struct _PangoContext PangoContext;

namespace nubo {

// The desktop text engine: Pango over an application font configuration that holds only the
// given font directories (hinting off, unrounded positions), so measuring and drawing give
// the same result on every machine. Not built for the web.
class PangoShaper : public TextShaper {
public:
    PangoShaper() = default;
    ~PangoShaper() override;
    PangoShaper(const PangoShaper&) = delete;
    PangoShaper& operator=(const PangoShaper&) = delete;

    std::set<std::string> loadFonts(const std::vector<std::string>& dirs) override;
    TextLayout layout(const TextField& field, const std::string& text) override;
    void draw(cairo_t* cr, const TextLayout& layout, double x, double y) override;

private:
    void reset();

    PangoFontMap* fontMap_ = nullptr;
    PangoContext* context_ = nullptr;
};

} // namespace nubo
