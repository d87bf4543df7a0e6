#pragma once

#include <set>
#include <string>
#include <vector>

typedef struct _PangoFontMap PangoFontMap;
typedef struct _PangoContext PangoContext;
typedef struct _PangoLayout PangoLayout;

namespace nubo {

class TextField;

// Text layout with Pango over an application font configuration that holds only the shipped
// fonts (hinting off), so measuring and drawing give the same result on every machine.
// Frame thread only. Platform code (measuring, the renderer) uses it; game code does not.
class TextEngine {
public:
    static TextEngine& shared();

    // Adds a directory of font files. Call before the first layout; later calls rebuild the
    // font map. The Debian font directories of the shipped faces are added by default.
    void addFontDirectory(const std::string& path);
    const std::vector<std::string>& fontDirectories() const { return dirs_; }

    PangoFontMap* fontMap();
    PangoContext* context();
    // A layout of the field's text and format at its box width (for wrapping); one display unit
    // is PANGO_SCALE Pango units. The caller unrefs it (g_object_unref). Draw it with
    // pango_cairo_show_layout at (gutter, gutter - scrollOffset), clipped to the box, without
    // pango_cairo_update_layout, so the metrics stay those that were measured.
    PangoLayout* createLayout(const TextField& field);

    TextEngine(const TextEngine&) = delete;
    TextEngine& operator=(const TextEngine&) = delete;
    ~TextEngine();

private:
    TextEngine();
    void build();
    void reset();

    std::vector<std::string> dirs_;
    // The families the font directories hold, and those already reported missing (once each).
    std::set<std::string> families_;
    std::set<std::string> reported_missing_;
    PangoFontMap* fontMap_ = nullptr;
    PangoContext* context_ = nullptr;
};

} // namespace nubo
