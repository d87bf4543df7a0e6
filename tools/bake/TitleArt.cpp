/*
 * Paints the title scene as one 568 x 384 picture and registers it with a sprite sheet in pieces.
 * world() works from back to front: sky, hills, lawn, trees, office, then the path with its
 * flowers and lamps. The background and the two side strips run that same code, shifted where
 * needed and cut by their region's box, so they join without a seam. The foreground trees, the
 * doorway and the cloud are drawn on their own to lie over the scene. The office, the path's step
 * and the doorway overlay share the door constants, which keeps them aligned.
 */
#include "TitleArt.h"

#include "Pen.h"

#include <cmath>

namespace bake {

namespace {

constexpr double kW = 568, kH = 384;
// Where the walkers meet and go in (scene coordinates), and the door they use.
constexpr double kMeetX = 294, kMeetY = 284;
// The door covers x 281 to 306 and y 251 to 276. The doorway box in addPieces() repeats these
// numbers by hand, so a change here has to be made there too.
constexpr double kDoorX = 281, kDoorY = 251, kDoorW = 25, kDoorH = 25;
constexpr std::uint32_t kGlass = 0x9ED8F0;

void hills(cairo_t* cr)
{
    cairo_move_to(cr, 0, 215);
    cairo_curve_to(cr, 80, 170, 170, 175, 240, 205);
    cairo_curve_to(cr, 320, 165, 450, 160, kW, 200);
    cairo_line_to(cr, kW, 260);
    cairo_line_to(cr, 0, 260);
    cairo_close_path(cr);
    Pen::fill(cr, 0xA9D98A);
    // Far town blocks, pale with distance.
    const double blocks[][3] = {{20, 40, 60}, {70, 30, 42}, {110, 34, 72}, {420, 36, 64}, {466, 28, 48},
                                {502, 42, 80}, {150, 26, 38}, {390, 26, 44}};
    // A row holds x, width and height, with the ground line at 212 and 10 points more below it.
    // The first block is 60 tall, so it runs from y 152 to 222.
    for (auto& b : blocks) {
        Pen::roundRect(cr, b[0], 212 - b[2], b[1], b[2] + 10, 3);
        Pen::fill(cr, 0xC6E6F5);
        for (double wy = 212 - b[2] + 8; wy < 205; wy += 12)
            for (double wx = b[0] + 6; wx < b[0] + b[1] - 6; wx += 10) {
                cairo_rectangle(cr, wx, wy, 4, 5);
            }
        // The loops gather a block's windows in one path, so a single fill paints them: four rows
        // of three for the first block.
        Pen::fill(cr, 0xE3F3FA);
    }
    cairo_move_to(cr, 0, 232);
    cairo_curve_to(cr, 120, 205, 220, 210, 300, 228);
    cairo_curve_to(cr, 380, 208, 480, 205, kW, 226);
    cairo_line_to(cr, kW, 270);
    cairo_line_to(cr, 0, 270);
    cairo_close_path(cr);
    Pen::fill(cr, 0x9BD173);
}

// (x, y) is the foot of the trunk, and s scales the tree about that point.
void tree(cairo_t* cr, double x, double y, double s)
{
    Pen::shadow(cr, x, y, 12 * s, 3.5 * s);
    Pen::roundRect(cr, x - 2.5 * s, y - 16 * s, 5 * s, 16 * s, 2);
    Pen::fillOutline(cr, 0x8B5A3C);
    cairo_new_path(cr);
    cairo_arc(cr, x - 7 * s, y - 24 * s, 10 * s, 0, 2 * M_PI);
    // Without a new sub-path cairo_arc would draw a line from the end of the previous circle to
    // this one.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + 7 * s, y - 24 * s, 10 * s, 0, 2 * M_PI);
    cairo_new_sub_path(cr);
    cairo_arc(cr, x, y - 35 * s, 12 * s, 0, 2 * M_PI);
    Pen::color(cr, Pen::kOutline);
    cairo_set_line_width(cr, 2 * Pen::kLine);
    // Stroke first, then fill: the fill hides the inner half of the line and the arcs inside the
    // crown, which leaves one outline of width kLine around all three circles.
    cairo_stroke_preserve(cr);
    Pen::fill(cr, 0x4FA64A);
    Pen::ellipse(cr, x - 3 * s, y - 41 * s, 5 * s, 3 * s);
    Pen::fill(cr, 0x7CCB63);
}

// Outlined like the crown in tree(). The lobes reach 1.3 r to each side, so r = 20 covers 26
// points left and right of x before the outline.
void bush(cairo_t* cr, double x, double y, double r, std::uint32_t c = 0x4FA64A)
{
    cairo_new_path(cr);
    cairo_arc(cr, x - r * 0.6, y, r * 0.7, 0, 2 * M_PI);
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + r * 0.6, y, r * 0.7, 0, 2 * M_PI);
    cairo_new_sub_path(cr);
    cairo_arc(cr, x, y - r * 0.4, r * 0.8, 0, 2 * M_PI);
    Pen::color(cr, Pen::kOutline);
    cairo_set_line_width(cr, 2 * Pen::kLine);
    cairo_stroke_preserve(cr);
    Pen::fill(cr, c);
    Pen::ellipse(cr, x - r * 0.2, y - r * 0.7, r * 0.35, r * 0.22);
    Pen::fill(cr, Pen::shade(c, 0.3));
}

// The door of the head office: a deep lintel, two posts and a dark way in. Walkers are taller
// than the door, so the lintel hides their heads as they step through.
void door(cairo_t* cr, bool overlay)
{
    const double x = kDoorX, y = kDoorY, lintel = 8;
    // The overlay goes without this backing, which would lie under the half-transparent opening
    // and make it solid.
    if (!overlay) {
        Pen::roundRect(cr, x - 1, y - 1, kDoorW + 2, kDoorH + 2, 3);
        Pen::fill(cr, Pen::kOutline);
    }
    // See-through on the overlay, so walkers fade into the dark rather than vanish.
    Pen::roundRect(cr, x + 3, y + lintel, kDoorW - 6, kDoorH - lintel, 1.5);
    Pen::fill(cr, 0x1E2033, overlay ? 0.55 : 1.0);
    Pen::roundRect(cr, x, y, 3.5, kDoorH, 1);
    Pen::roundRect(cr, x + kDoorW - 3.5, y, 3.5, kDoorH, 1);
    Pen::roundRect(cr, x, y, kDoorW, lintel + 0.5, 1.5);
    Pen::fillOutline(cr, Pen::kPaper, 1.2);
    Pen::roundRect(cr, x + 5, y + 2.5, kDoorW - 10, 3, 1.5);
    Pen::fill(cr, Pen::kOrange);
}

void office(cairo_t* cr)
{
    const double cx = kMeetX, base = 278;
    const double left = cx - 78, right = cx + 78, top = 118;
    Pen::shadow(cr, cx, base + 2, 92, 8);
    // Wings.
    Pen::roundRect(cr, left - 26, top + 54, 34, base - top - 54, 3);
    Pen::fillOutline(cr, Pen::kPaper);
    Pen::roundRect(cr, right - 8, top + 54, 34, base - top - 54, 3);
    Pen::fillOutline(cr, Pen::kPaper);
    for (int r = 0; r < 3; ++r) {
        for (double wx : {left - 20.0, left - 8.0, right - 2.0, right + 10.0}) {
            Pen::roundRect(cr, wx, top + 62 + r * 22, 9, 12, 1.5);
            Pen::fillOutline(cr, kGlass, 1.2);
        }
    }
    // Main block: a glass front in the brand blue.
    Pen::roundRect(cr, left, top, right - left, base - top, 5);
    Pen::fillOutline(cr, Pen::kBlue);
    // The fifth row spans y 218 to 232, just above the canopy at 239. Stepping the rows by 24
    // instead of 22 would already run into it.
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 6; ++c) {
            const double wx = left + 10 + c * 24, wy = top + 12 + r * 22;
            if (wy + 16 > kDoorY - 4 && wx + 18 > kDoorX - 6 && wx < kDoorX + kDoorW + 6) continue;
            Pen::roundRect(cr, wx, wy, 18, 14, 2);
            Pen::fill(cr, kGlass);
            cairo_move_to(cr, wx + 3, wy + 11);
            cairo_line_to(cr, wx + 9, wy + 3);
            Pen::stroke(cr, 0xFFFFFF, 1.4, 0.6);
        }
    // Roof sign: three people under an orange arc, the campaign's mark.
    Pen::roundRect(cr, cx - 36, top - 22, 72, 20, 8);
    Pen::fillOutline(cr, Pen::kPaper);
    for (int i = -1; i <= 1; ++i) {
        const std::uint32_t c = i == 0 ? Pen::kOrange : (i < 0 ? Pen::kPink : Pen::kGreen);
        Pen::ellipse(cr, cx + i * 14, top - 15, 3, 3);
        Pen::fill(cr, c);
        // With y pointing down, pi to 2 pi is the upper half of the circle: the shoulders below
        // each head.
        cairo_arc(cr, cx + i * 14, top - 5, 5.5, M_PI, 2 * M_PI);
        Pen::fill(cr, c);
    }
    // Canopy over the door and steps down to the path.
    Pen::roundRect(cr, kDoorX - 12, kDoorY - 12, kDoorW + 24, 8, 3);
    Pen::fillOutline(cr, Pen::kOrange);
    door(cr, false);
    Pen::roundRect(cr, kDoorX - 6, base - 2, kDoorW + 12, 5, 1.5);
    Pen::fillOutline(cr, 0xD9D2C5, 1.5);
}

void world(cairo_t* cr)
{
    cairo_pattern_t* sky = cairo_pattern_create_linear(0, 0, 0, 230);
    cairo_pattern_add_color_stop_rgb(sky, 0, 0x6C / 255.0, 0xC8 / 255.0, 0xF2 / 255.0);
    cairo_pattern_add_color_stop_rgb(sky, 1, 0xC9 / 255.0, 0xEE / 255.0, 0xFB / 255.0);
    cairo_rectangle(cr, 0, 0, kW, 240);
    cairo_set_source(cr, sky);
    cairo_fill(cr);
    cairo_pattern_destroy(sky);
    hills(cr);
    // Starts above the lower edges of the hills at 260 and 270, so no gap opens between hills and
    // lawn.
    cairo_rectangle(cr, 0, 250, kW, kH - 250);
    Pen::fill(cr, Pen::kGrass);
    // Lawn stripes toward the viewer.
    for (int i = 0; i < 4; ++i) {
        cairo_rectangle(cr, 0, 300 + i * 22, kW, 10);
        Pen::fill(cr, 0x98D46A, 0.6);
    }
    tree(cr, 160, 262, 1.0);
    tree(cr, 424, 262, 1.05);
    tree(cr, 40, 258, 0.8);
    tree(cr, 530, 258, 0.85);
    // These bushes sit on the outer edges of the wings, x 190 and 398, so the office painted next
    // covers their inner sides.
    bush(cr, 190, 270, 12);
    bush(cr, 398, 270, 12);
    office(cr);
    // The walk across the whole picture, wide in front of the door.
    const double py = kMeetY - 8;
    // Runs 10 points past both sides, which keeps the outline of the path's ends out of the
    // picture.
    cairo_move_to(cr, -10, py);
    cairo_line_to(cr, kW + 10, py);
    cairo_line_to(cr, kW + 10, py + 18);
    cairo_line_to(cr, -10, py + 18);
    cairo_close_path(cr);
    Pen::fillOutline(cr, Pen::kPath);
    Pen::roundRect(cr, kMeetX - 34, py - 2, 68, 22, 6);
    Pen::fill(cr, Pen::kPath);
    for (double x = 10; x < kW; x += 22) {
        cairo_move_to(cr, x, py + 2);
        cairo_line_to(cr, x, py + 16);
    }
    Pen::stroke(cr, Pen::shade(Pen::kPath, -0.12), 0.8);
    // The path begins at y 276 and has just covered the step that office() drew there, so the step
    // is painted again.
    Pen::roundRect(cr, kDoorX - 6, 276, kDoorW + 12, 4, 1.5);
    Pen::fillOutline(cr, 0xD9D2C5, 1.2);
    // Flower beds along the front.
    const std::uint32_t colors[4] = {Pen::kPink, Pen::kOrange, Pen::kPaper, Pen::kRed};
    for (int i = 0; i < 26; ++i) {
        const double fx = 12 + i * 21.5, fy = 312 + (i % 3) * 14;
        // Leaves out flowers 4 to 11, x 98 to 248.5, where the foreground bushes and tree stand.
        if (fx > 90 && fx < 260) continue;
        Pen::ellipse(cr, fx, fy, 2.2, 2.2);
        Pen::fill(cr, colors[i % 4]);
    }
    // Lamps beside the door.
    for (double lx : {kMeetX - 46.0, kMeetX + 46.0}) {
        cairo_move_to(cr, lx, py + 2);
        cairo_line_to(cr, lx, py - 32);
        Pen::stroke(cr, Pen::kOutline, 3);
        Pen::roundRect(cr, lx - 4, py - 40, 8, 9, 3);
        Pen::fillOutline(cr, 0xFFE7A3, 1.5);
    }
}

void foregroundTrees(cairo_t* cr)
{
    // Scene coordinates; the region starts at (90, 234).
    bush(cr, 120, 330, 22, 0x3F9444);
    bush(cr, 168, 342, 18, 0x4FA64A);
    bush(cr, 214, 336, 20, 0x3F9444);
    bush(cr, 248, 356, 14, 0x4FA64A);
    tree(cr, 122, 372, 1.35);
}

// Covers x 12 to 81 and y 3 to 42. It must stay clear of the edges of its 96 x 48 box, because
// trim() throws on ink there.
void cloud(cairo_t* cr)
{
    cairo_new_path(cr);
    cairo_arc(cr, 26, 28, 14, 0, 2 * M_PI);
    cairo_new_sub_path(cr);
    cairo_arc(cr, 46, 20, 17, 0, 2 * M_PI);
    cairo_new_sub_path(cr);
    cairo_arc(cr, 68, 28, 13, 0, 2 * M_PI);
    cairo_new_sub_path(cr);
    Pen::roundRect(cr, 14, 26, 66, 14, 7);
    Pen::color(cr, 0xFFFFFF);
    cairo_fill(cr);
}

} // namespace

void TitleArt::addBackground(SpriteSheet& sheet)
{
    // Trimming is off because the scene fills its box, and trim() would take ink on the edge for a
    // cut-off drawing.
    sheet.add("title_background", 0, 0, 512, 384, [](cairo_t* cr) {
        cairo_translate(cr, -28, 0);
        world(cr);
    }, false);
}

void TitleArt::addPieces(SpriteSheet& sheet)
{
    // The strips are 58 wide although only 28 points stick out on each side, so each overlaps the
    // centre picture by 30.
    sheet.add("title_background_left", 0, 0, 58, 384, world, false);
    sheet.add("title_background_right", 0, 0, 58, 384, [](cairo_t* cr) {
        cairo_translate(cr, -(kW - 58), 0);
        world(cr);
    }, false);
    // The box starts at -10 because the bush at x 120 reaches 91.4, only 1.4 points from this
    // region's origin, and trim() needs free room on every side.
    sheet.add("title_foreground_trees", -10, 0, 200, 150, [](cairo_t* cr) {
        cairo_translate(cr, -90, -234);
        foregroundTrees(cr);
    });
    sheet.add("title_cloud", 0, 0, 96, 48, cloud);
    // Placed at (53, 103) on the scene, the doorway lands exactly on the door of the picture.
    sheet.add("doorway", 228, 148, 253, 173, [](cairo_t* cr) {
        // 228 + 53 = 281 and 148 + 103 = 251, which are kDoorX and kDoorY. The door fills this box
        // to its edges, so it is not trimmed.
        cairo_translate(cr, -53, -103);
        door(cr, true);
    }, false);
}

} // namespace bake
