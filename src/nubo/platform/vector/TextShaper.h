#pragma once

#include <set>
#include <string>
#include <vector>

#include "nubo/platform/vector/TextLayout.h"

typedef struct _cairo cairo_t;

namespace nubo {

class TextField;

// One text layout engine behind TextEngine: it finds the faces in font directories, lays
// out a field's text and draws such a layout with Cairo.
class TextShaper {
public:
    virtual ~TextShaper();

    // Replaces the fonts in use by those in the directories (missing ones are skipped);
    // returns the family names found.
    virtual std::set<std::string> loadFonts(const std::vector<std::string>& dirs) = 0;
    // Lays out text (line breaks already made to suit the field) in the field's format,
    // wrapped at the box width when the field wraps.
    virtual TextLayout layout(const TextField& field, const std::string& text) = 0;
    // Draws with the current source, top-left corner of the layout at (x, y) user units.
    virtual void draw(cairo_t* cr, const TextLayout& layout, double x, double y) = 0;
};

} // namespace nubo
