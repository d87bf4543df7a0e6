/*
 * Draws the three intro captions as vector sprites: a rounded panel with a numbered disc and one
 * line of text. addFieldTexts registers a drawing function for each, and when that runs it obtains
 * the shared Pango font map and lays out the text through it. The map is built once, from the font
 * files handed to the first call that succeeds.
 */
#include "Caption.h"

#include "Pen.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <memory>
#include <mutex>
#include <stdexcept>

namespace bake {

namespace {

constexpr double kWidth = 150;
constexpr double kHeight = 44;

struct Texts {
    const char* number;
    const char* line;
};

const Texts kTexts[] = {
    {"1", "Job seekers are on their way!"},
    {"2", "Play a quick game at each desk"},
    {"3", "Win it to hire the whole queue!"},
};

// One font map over the bundled files only, shared by every caption.
PangoFontMap* fontMap(const std::vector<std::filesystem::path>& fonts)
{
    // The map lives until the program ends and the lock covers its creation. Once it exists, the
    // fonts argument is no longer looked at, so a later call with a different list still gets the
    // first one's fonts. After a throw the map is still null and the next call tries again.
    static std::mutex lock;
    static PangoFontMap* map = nullptr;
    std::lock_guard<std::mutex> hold(lock);
    if (map) return map;
    // A fresh configuration has no system fonts in it, so text can only be set in the files added
    // below.
    FcConfig* config = FcConfigCreate();
    int added = 0;
    for (const auto& f : fonts)
        if (FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(f.c_str()))) ++added;
    if (added == 0) throw std::runtime_error("no usable font files for the captions");
    map = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
    if (!map) throw std::runtime_error("no FreeType font map");
    pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(map), config);
    // The font map holds its own reference to the configuration, so this gives up only the local
    // one.
    FcConfigDestroy(config);
    return map;
}

// Here y is the vertical middle of the text, while x is the left edge of a column of the given
// width in which the text is wrapped and aligned.
void text(cairo_t* cr, PangoFontMap* map, const char* utf8, const char* font, double x, double y, double width,
          std::uint32_t rgb, PangoAlignment align)
{
    PangoContext* ctx = pango_font_map_create_context(map);
    cairo_font_options_t* opts = cairo_font_options_create();
    // With hinting off, glyph shapes and advances aren't snapped to whole pixels, so the line
    // keeps its proportions at other scales.
    cairo_font_options_set_hint_style(opts, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(opts, CAIRO_HINT_METRICS_OFF);
    pango_cairo_context_set_font_options(ctx, opts);
    cairo_font_options_destroy(opts);
    pango_cairo_update_context(cr, ctx);
    PangoLayout* layout = pango_layout_new(ctx);
    PangoFontDescription* desc = pango_font_description_from_string(font);
    pango_layout_set_font_description(layout, desc);
    pango_font_description_free(desc);
    pango_layout_set_width(layout, static_cast<int>(width * PANGO_SCALE));
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD);
    pango_layout_set_alignment(layout, align);
    pango_layout_set_text(layout, utf8, -1);
    int w = 0, h = 0;
    pango_layout_get_size(layout, &w, &h);
    Pen::color(cr, rgb);
    // Pango measures in units of 1/1024. A layout 10240 high is 10 units, so it starts 5 above y.
    cairo_move_to(cr, x, y - double(h) / PANGO_SCALE / 2);
    pango_cairo_show_layout(cr, layout);
    g_object_unref(layout);
    g_object_unref(ctx);
}

} // namespace

void Caption::addFieldTexts(SpriteSheet& sheet, const std::vector<std::filesystem::path>& fonts)
{
    // The count has to match the rows of kTexts, and i + 1 gives the names Field_text01 to
    // Field_text03.
    for (int i = 0; i < 3; ++i) {
        const Texts t = kTexts[i];
        char name[32];
        std::snprintf(name, sizeof name, "Field_text%02d", i + 1);
        // Both captures are copies, so the function doesn't depend on the loop variable or on the
        // caller's list still being there when it runs.
        sheet.add(name, 0, 0, kWidth, kHeight, [t, fonts](cairo_t* cr) {
            PangoFontMap* map = fontMap(fonts);
            Pen::shadow(cr, kWidth / 2 + 2, kHeight - 5, kWidth / 2 - 6, 4, 0.18);
            Pen::roundRect(cr, 2, 3, kWidth - 4, kHeight - 10, 13);
            Pen::fillOutline(cr, Pen::kPaper);
            Pen::ellipse(cr, 17, 3 + (kHeight - 10) / 2, 10, 10);
            Pen::fillOutline(cr, Pen::kOrange);
            // The column from 7 to 27 has its middle at 17, the centre of the disc. The panel runs
            // from 3 to 37, which puts the shared middle line at 20.
            text(cr, map, t.number, "Comfortaa Bold 12", 7, 3 + (kHeight - 10) / 2, 20, Pen::kPaper, PANGO_ALIGN_CENTER);
            text(cr, map, t.line, "Comfortaa Bold 8", 32, 3 + (kHeight - 10) / 2, kWidth - 40, Pen::kOutline,
                 PANGO_ALIGN_LEFT);
        }, false);
    }
}

} // namespace bake
