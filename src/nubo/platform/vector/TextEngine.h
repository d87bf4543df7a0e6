#pragma once

#include <deque>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "nubo/platform/vector/TextLayout.h"

typedef struct _cairo cairo_t;

namespace nubo {

class TextField;
class TextShaper;

// Text layout over the shipped fonts only (hinting off), so measuring and drawing give the
// same result on every machine. The engine underneath is Pango on the desktop and HarfBuzz
// with FreeType on the web (see TextShaper). Frame thread only. Platform code (measuring,
// the renderer) uses it; game code does not.
class TextEngine {
public:
    static TextEngine& shared();

    // An engine over the given shaper with the default font directories (tests compare shapers).
    explicit TextEngine(std::unique_ptr<TextShaper> shaper);
    ~TextEngine();
    TextEngine(const TextEngine&) = delete;
    TextEngine& operator=(const TextEngine&) = delete;

    // Adds a directory of font files. Call before the first layout; later calls reload the
    // fonts. The Debian font directories of the shipped faces are added by default.
    void addFontDirectory(const std::string& path);
    const std::vector<std::string>& fontDirectories() const { return dirs_; }

    // The field's text and format laid out at its box width (for wrapping), in display units.
    TextLayout layout(const TextField& field);
    // Draws a layout made by this engine with the current source, its top-left corner at
    // (x, y); the caller clips. The text renderer draws at (gutter, gutter - scrollOffset).
    void draw(cairo_t* cr, const TextLayout& layout, double x, double y);

    // The first layout in a font at a size loads its face, most of a millisecond: formats
    // put in line here are loaded ahead, one a call to prepareNext (false when none waits).
    void prepareAhead(const std::string& font, bool bold, double size);
    bool prepareNext();

private:
    void ensureLoaded();
    using Format = std::tuple<std::string, bool, double>;
    // Formats laid out so far, and those waiting to be loaded ahead.
    std::set<Format> laid_;
    std::deque<Format> ahead_;

    std::unique_ptr<TextShaper> shaper_;
    bool loaded_ = false;
    std::vector<std::string> dirs_;
    // The families the font directories hold, and those already reported missing (once each).
    std::set<std::string> families_;
    std::set<std::string> reported_missing_;
};

} // namespace nubo
