/*
 * Draws confetti, explosion frames, glows and shadows as vector pictures and registers them on a
 * sprite sheet. addAll passes the sheet a name, a box around the origin and a drawing callback;
 * the numbered series are made in loops, the single pictures by inline lambdas. The drawing
 * functions keep no state, so a frame depends on its index alone.
 */
#include "EffectsArt.h"

#include "Pen.h"

#include <cmath>
#include <cstdio>

namespace bake {

namespace {

// With pad the number takes at least two digits: 3 gives "Explosion_03", and without it
// "Confetti3". snprintf cuts a longer name at 47 characters instead of overrunning the buffer.
std::string numbered(const char* prefix, int n, bool pad)
{
    char buf[48];
    std::snprintf(buf, sizeof buf, pad ? "%s%02d" : "%s%d", prefix, n);
    return buf;
}

// i must stay within 0 to 7, because it indexes the colours directly. Shapes repeat after four, so
// 1 and 5 are both discs, in kOrange and kRed.
void confetti(cairo_t* cr, int i)
{
    const std::uint32_t colors[8] = {Pen::kPink, Pen::kOrange, Pen::kBlue, Pen::kGreen,
                                     0xFFD23F, Pen::kRed, 0x8E6CCF, Pen::kSky};
    const std::uint32_t c = colors[i];
    switch (i % 4) {
    case 0: Pen::roundRect(cr, -2.6, -1.4, 5.2, 2.8, 0.6); break;
    case 1: Pen::ellipse(cr, 0, 0, 2.2, 2.2); break;
    case 2:
        cairo_move_to(cr, 0, -2.6);
        cairo_line_to(cr, 2.5, 1.8);
        cairo_line_to(cr, -2.5, 1.8);
        cairo_close_path(cr);
        break;
    default: Pen::star(cr, 0, 0.2, 2.7, 5, 0.45); break;
    }
    Pen::color(cr, c);
    cairo_fill_preserve(cr);
    Pen::stroke(cr, Pen::shade(c, -0.35), 0.6);
}

// Frame f of 17: a white pop, a fireball that swells, then smoke and flying planks.
void explosion(cairo_t* cr, int f)
{
    const double t = (f - 1) / 16.0;
    const double cy = -22;
    // Debris: pieces of the desk thrown out on arcs.
    for (int k = 0; k < 7; ++k) {
        const double a = -M_PI * (0.1 + 0.8 * k / 6.0);
        const double d = 8 + 55 * t;
        // The 60 * t * t term is the fall that bends the flight into an arc. For the outermost
        // planks y is about 8.3 in frame 15 and 14.2 in frame 16, where the limit of 14 drops
        // them.
        const double x = std::cos(a) * d, y = cy + std::sin(a) * d * 0.9 + 60 * t * t;
        if (f < 3 || y > 14) continue;
        cairo_save(cr);
        cairo_translate(cr, x, y);
        cairo_rotate(cr, k + t * 9);
        Pen::roundRect(cr, -3.5, -1.5, 7, 3, 0.8);
        Pen::fillOutline(cr, k % 2 ? 0xC98B5B : Pen::kBlue, 1.0);
        cairo_restore(cr);
    }
    if (f <= 3) {
        const double r = 10 + f * 9;
        Pen::star(cr, 0, cy, r * 1.35, 10, 0.55);
        Pen::fill(cr, 0xFFF3B0);
        Pen::ellipse(cr, 0, cy, r * 0.8, r * 0.8);
        Pen::fill(cr, 0xFFFFFF);
        return;
    }
    // Fading starts after frame 10: frame 11 has 0.875 and frame 17 still 0.125, so the last frame
    // is not empty. Debris lies outside the group and does not fade.
    const double fade = f <= 10 ? 1.0 : 1.0 - (f - 10) / 8.0;
    const double grow = 18 + 20 * std::sqrt(t);
    const std::uint32_t hot = f <= 7 ? Pen::kOrange : (f <= 10 ? 0xF08A4B : 0x9AA0AE);
    const std::uint32_t core = f <= 7 ? 0xFFD23F : (f <= 10 ? Pen::kOrange : 0xC3C7D0);
    const double rise = 14 * t;
    // The cloud is drawn whole, then faded as one, so inner outlines never show through.
    cairo_push_group(cr);
    // Rims first, then the same seven puffs filled over them, which hides the inner lines and
    // leaves one outline round the cloud. Both loops must keep the same geometry.
    for (int k = 0; k < 7; ++k) {
        const double a = k * 2 * M_PI / 7 + 0.4;
        Pen::ellipse(cr, std::cos(a) * grow * 0.62, cy - rise + std::sin(a) * grow * 0.5, grow * (0.42 + 0.08 * (k % 3)),
                     grow * (0.42 + 0.08 * (k % 3)));
        Pen::stroke(cr, Pen::kOutline, 3.0);
    }
    for (int k = 0; k < 7; ++k) {
        const double a = k * 2 * M_PI / 7 + 0.4;
        Pen::ellipse(cr, std::cos(a) * grow * 0.62, cy - rise + std::sin(a) * grow * 0.5, grow * (0.42 + 0.08 * (k % 3)),
                     grow * (0.42 + 0.08 * (k % 3)));
        Pen::fill(cr, hot);
    }
    Pen::ellipse(cr, 0, cy - rise, grow * 0.55, grow * 0.48);
    Pen::fill(cr, core);
    if (f <= 8) {
        Pen::ellipse(cr, -2, cy - rise - 2, grow * 0.25, grow * 0.2);
        Pen::fill(cr, 0xFFF8EC, 0.9);
    }
    cairo_pop_group_to_source(cr);
    cairo_paint_with_alpha(cr, fade);
}

} // namespace

void EffectsArt::addAll(SpriteSheet& sheet)
{
    for (int i = 1; i <= 8; ++i) {
        // Piece 6 sits a quarter point low in its box; the rest are centred.
        const double top = i == 6 ? -2.75 : -3;
        sheet.add(numbered("Confetti", i, false), -3, top, 3, top + 6, [i](cairo_t* cr) { confetti(cr, i - 1); }, false);
    }
    for (int f = 1; f <= 17; ++f)
        sheet.add(numbered("Explosion_", f, true), -70, -100, 70, 34, [f](cairo_t* cr) { explosion(cr, f); });

    sheet.add("Glow_01", -30, -60, 30, 60, [](cairo_t* cr) {
        cairo_pattern_t* g = cairo_pattern_create_radial(0, 0, 0, 0, 0, 30);
        cairo_pattern_add_color_stop_rgba(g, 0, 1, 1, 0.9, 1);
        cairo_pattern_add_color_stop_rgba(g, 0.35, 1, 0.85, 0.45, 0.7);
        cairo_pattern_add_color_stop_rgba(g, 1, 1, 0.62, 0.11, 0);
        cairo_save(cr);
        cairo_scale(cr, 1, 2);
        cairo_arc(cr, 0, 0, 30, 0, 2 * M_PI);
        // Set inside the scale, since cairo ties the gradient to the coordinates in force here;
        // circle and gradient stretch together to fill the 60 by 120 box.
        cairo_set_source(cr, g);
        cairo_fill(cr);
        cairo_restore(cr);
        cairo_pattern_destroy(g);
    }, false);

    sheet.add("Highlight_01", -24, -24, 24, 24, [](cairo_t* cr) {
        cairo_pattern_t* g = cairo_pattern_create_radial(0, 0, 4, 0, 0, 24);
        cairo_pattern_add_color_stop_rgba(g, 0, 1, 1, 1, 0.9);
        cairo_pattern_add_color_stop_rgba(g, 1, 1, 1, 1, 0);
        for (int k = 0; k < 8; ++k) {
            // save and restore undo the rotation but leave the path alone, so the eight rays
            // collect in one path, and a single fill keeps their overlap at the centre from adding
            // up.
            cairo_save(cr);
            cairo_rotate(cr, k * M_PI / 4);
            cairo_move_to(cr, -2.2, 0);
            cairo_line_to(cr, 0, k % 2 ? -16 : -23);
            cairo_line_to(cr, 2.2, 0);
            cairo_close_path(cr);
            cairo_restore(cr);
        }
        cairo_set_source(cr, g);
        cairo_fill(cr);
        Pen::ellipse(cr, 0, 0, 7, 7);
        cairo_set_source(cr, g);
        cairo_fill(cr);
        cairo_pattern_destroy(g);
    }, false);

    sheet.add("WhiteFlash", -5, -5, 5, 5, [](cairo_t* cr) {
        cairo_rectangle(cr, -5, -5, 10, 10);
        Pen::fill(cr, 0xFFFFFF);
    }, false);

    // The box is centred on x 10 like the shadow, so the origin lies left of its middle.
    sheet.add("DeskShadow_01", -22, -9, 42, 9, [](cairo_t* cr) { Pen::shadow(cr, 10, 0, 29, 7, 0.25); });
    sheet.add("shadow_character", -12, -5, 12, 5, [](cairo_t* cr) { Pen::shadow(cr, 0, 0, 9, 3.2, 0.25); });
    sheet.add("shadow_building", -60, -14, 30, 14, [](cairo_t* cr) { Pen::shadow(cr, 3, 0, 20, 6, 0.22); });
}

} // namespace bake
