#include "nubo/platform/vector/PangoShaper.h"

// The web build has no Pango; its text engine is HarfBuzzShaper.
#ifndef NUBO_WEB

#include <algorithm>
#include <filesystem>
#include <memory>
#include <system_error>

#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include "nubo/platform/display/TextField.h"

namespace nubo {

PangoShaper::~PangoShaper() { reset(); }

void PangoShaper::reset() {
    if (context_) g_object_unref(context_);
    if (fontMap_) g_object_unref(fontMap_);
    context_ = nullptr;
    fontMap_ = nullptr;
}

std::set<std::string> PangoShaper::loadFonts(const std::vector<std::string>& dirs) {
    reset();
    FcConfig* config = FcConfigCreate();
    // Only cache locations: no system font lists, no aliases. Without a cache directory
    // fontconfig complains on every start.
    static const char kConfig[] =
        "<?xml version=\"1.0\"?><!DOCTYPE fontconfig SYSTEM \"fonts.dtd\"><fontconfig>"
        "<cachedir prefix=\"xdg\">fontconfig</cachedir><cachedir>/tmp/orvane-fontconfig</cachedir>"
        "</fontconfig>";
    FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(kConfig), FcFalse);
    for (const std::string& d : dirs) {
        std::error_code ec;
        if (!std::filesystem::is_directory(d, ec)) continue;
        FcConfigAppFontAddDir(config, reinterpret_cast<const FcChar8*>(d.c_str()));
    }
    std::set<std::string> families;
    if (FcFontSet* set = FcConfigGetFonts(config, FcSetApplication)) {
        for (int i = 0; i < set->nfont; ++i) {
            FcChar8* family = nullptr;
            for (int n = 0; FcPatternGetString(set->fonts[i], FC_FAMILY, n, &family) == FcResultMatch; ++n)
                families.insert(reinterpret_cast<const char*>(family));
        }
    }
    // Made the process's own before the font map exists: Pango's first font map starts a thread
    // that would otherwise read the whole system font set, which this engine never uses.
    FcConfigSetCurrent(config);
    fontMap_ = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
    if (!fontMap_) fontMap_ = pango_cairo_font_map_new();
    if (PANGO_IS_FC_FONT_MAP(fontMap_)) pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(fontMap_), config);
    FcConfigDestroy(config);

    context_ = pango_font_map_create_context(fontMap_);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    pango_cairo_context_set_font_options(context_, options);
    cairo_font_options_destroy(options);
    // Unrounded glyph positions: the same layout at every scale.
    pango_context_set_round_glyph_positions(context_, FALSE);
    pango_cairo_context_set_resolution(context_, 72.0);
    return families;
}

TextLayout PangoShaper::layout(const TextField& field, const std::string& text) {
    if (!context_) loadFonts({});
    PangoLayout* layout = pango_layout_new(context_);
    pango_layout_set_text(layout, text.c_str(), static_cast<int>(text.size()));

    PangoFontDescription* desc = pango_font_description_new();
    pango_font_description_set_family(desc, field.font().c_str());
    pango_font_description_set_weight(desc, field.bold() ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_absolute_size(desc, std::max(1.0, field.size()) * PANGO_SCALE);
    pango_layout_set_font_description(layout, desc);
    // Baselines one font height apart (ascent, descent and the face's line gap), as text
    // usually sets; leading adds to that. Pango ignores plain spacing once a factor is set,
    // so the leading goes into the factor.
    float factor = 1.0f;
    if (field.leading() != 0) {
        PangoFontMetrics* metrics = pango_context_get_metrics(context_, desc, nullptr);
        double height = double(pango_font_metrics_get_height(metrics)) / PANGO_SCALE;
        pango_font_metrics_unref(metrics);
        if (height > 0) factor = static_cast<float>(std::max(0.1, (height + field.leading()) / height));
    }
    pango_layout_set_line_spacing(layout, factor);
    pango_font_description_free(desc);

    double inner = std::max(1.0, field.boxWidth() - 2 * TextField::kGutter);
    if (field.multiline() && field.wordWrap()) {
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
        pango_layout_set_width(layout, static_cast<int>(inner * PANGO_SCALE));
    } else {
        // Wide enough never to wrap, at least the box so alignment has room.
        PangoRectangle logical;
        pango_layout_get_extents(layout, nullptr, &logical);
        pango_layout_set_width(layout, std::max(logical.width, static_cast<int>(inner * PANGO_SCALE)));
    }
    switch (field.align()) {
    case TextAlign::Left: pango_layout_set_alignment(layout, PANGO_ALIGN_LEFT); break;
    case TextAlign::Center: pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER); break;
    case TextAlign::Right: pango_layout_set_alignment(layout, PANGO_ALIGN_RIGHT); break;
    }

    std::vector<TextLayout::Line> lines;
    PangoLayoutIter* it = pango_layout_get_iter(layout);
    do {
        PangoRectangle logical;
        pango_layout_iter_get_line_extents(it, nullptr, &logical);
        TextLayout::Line line;
        line.x = double(logical.x) / PANGO_SCALE;
        line.top = double(logical.y) / PANGO_SCALE;
        line.width = double(logical.width) / PANGO_SCALE;
        line.height = double(logical.height) / PANGO_SCALE;
        line.baseline = double(pango_layout_iter_get_baseline(it)) / PANGO_SCALE;
        const PangoLayoutLine* pl = pango_layout_iter_get_line_readonly(it);
        line.start = static_cast<std::size_t>(pl->start_index);
        line.length = static_cast<std::size_t>(pl->length);
        lines.push_back(line);
    } while (pango_layout_iter_next_line(it));
    pango_layout_iter_free(it);
    PangoRectangle all;
    pango_layout_get_extents(layout, nullptr, &all);
    PangoRectangle strong;
    pango_layout_get_cursor_pos(layout, static_cast<int>(text.size()), &strong, nullptr);
    const TextLayout::Caret caret{double(strong.x) / PANGO_SCALE, double(strong.y) / PANGO_SCALE,
                                  double(strong.height) / PANGO_SCALE};
    std::shared_ptr<const void> drawing(layout, [](const void* p) { g_object_unref(const_cast<void*>(p)); });
    return TextLayout(this, std::move(lines), double(all.height) / PANGO_SCALE, caret, std::move(drawing));
}

void PangoShaper::draw(cairo_t* cr, const TextLayout& layout, double x, double y) {
    if (layout.engine() != this || !layout.drawing()) return;
    cairo_move_to(cr, x, y);
    // Not pango_cairo_update_layout: the metrics stay those that were measured.
    pango_cairo_show_layout(cr, static_cast<PangoLayout*>(const_cast<void*>(layout.drawing())));
}

} // namespace nubo

#endif
