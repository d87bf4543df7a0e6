/*
 * Paints the town backdrop as vector pictures: two field halves of equal size, a street strip and
 * small props. The add methods register a draw function with a name and a box, and the two halves
 * are composed from shared helpers such as grass, bush and lamp. Painting order is depth order, so
 * ground and paths come before what stands on them. Scatter comes from hash01 with fixed salts and
 * repeats exactly from run to run.
 */
#include "FieldArt.h"

#include "Pen.h"

#include <cmath>
#include <cstdint>

namespace bake {

namespace {

constexpr std::uint32_t kGrassDark = 0x76B84B;
constexpr std::uint32_t kWater = 0x5BC0EB;

// Small deterministic scatter so tufts and flowers look placed by hand, the same every bake.
double hash01(int i, int salt)
{
    // Unsigned arithmetic wraps on overflow, which the mixing relies on. Keeping 24 bits and
    // dividing by 2^24 gives a result from 0 up to but not including 1.
    std::uint32_t h = static_cast<std::uint32_t>(i) * 2654435761u ^ static_cast<std::uint32_t>(salt) * 40503u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return (h & 0xFFFFFF) / double(0x1000000);
}

// Takes salt for x and salt + 1 for y, so callers need salts at least two apart to get unrelated
// tufts; drawRight passes 11 and drawLeft 23.
void grass(cairo_t* cr, double w, double h, int salt)
{
    cairo_rectangle(cr, 0, 0, w, h);
    Pen::fill(cr, Pen::kGrass);
    for (int i = 0; i < 70; ++i) {
        const double x = hash01(i, salt) * w, y = hash01(i, salt + 1) * h;
        cairo_move_to(cr, x - 2, y);
        cairo_line_to(cr, x - 1, y - 3);
        cairo_move_to(cr, x, y);
        cairo_line_to(cr, x + 0.5, y - 3.6);
        cairo_move_to(cr, x + 2, y);
        cairo_line_to(cr, x + 2.2, y - 2.6);
        Pen::stroke(cr, kGrassDark, 1.0);
    }
}

void flower(cairo_t* cr, double x, double y, std::uint32_t c)
{
    for (int k = 0; k < 5; ++k) {
        const double a = k * 2 * M_PI / 5;
        Pen::ellipse(cr, x + 2 * std::cos(a), y + 2 * std::sin(a), 1.5, 1.5);
    }
    Pen::fill(cr, c);
    Pen::ellipse(cr, x, y, 1.1, 1.1);
    Pen::fill(cr, 0xFFD23F);
}

void flowerBed(cairo_t* cr, double x, double y, double w, double h, int salt)
{
    Pen::roundRect(cr, x, y, w, h, h / 2);
    Pen::fillOutline(cr, 0x8B5A3C);
    Pen::roundRect(cr, x + 3, y + 3, w - 6, h - 6, (h - 6) / 2);
    Pen::fill(cr, 0x6A4330);
    const std::uint32_t colors[4] = {Pen::kPink, Pen::kOrange, Pen::kPaper, Pen::kRed};
    const int n = static_cast<int>(w / 7);
    for (int i = 0; i < n; ++i)
        flower(cr, x + 6 + i * (w - 12) / std::max(1, n - 1), y + h / 2 + (hash01(i, salt) - 0.5) * (h - 8),
               colors[(i + salt) % 4]);
}

// x, y is the middle of the two lower leaf circles, not the foot, which lies 0.7 * r further down.
void bush(cairo_t* cr, double x, double y, double r)
{
    Pen::shadow(cr, x, y + r * 0.7, r * 1.2, r * 0.35);
    cairo_new_path(cr);
    cairo_arc(cr, x - r * 0.6, y, r * 0.7, 0, 2 * M_PI);
    // A new sub-path keeps cairo from joining the circles with a straight line.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + r * 0.6, y, r * 0.7, 0, 2 * M_PI);
    cairo_new_sub_path(cr);
    cairo_arc(cr, x, y - r * 0.4, r * 0.8, 0, 2 * M_PI);
    Pen::color(cr, Pen::kOutline);
    // The line is centred on the path and the fill then covers its inner half, so a rim of kLine
    // remains outside and the seams between the circles vanish.
    cairo_set_line_width(cr, 2 * Pen::kLine);
    cairo_stroke_preserve(cr);
    Pen::fill(cr, 0x4FA64A);
    Pen::ellipse(cr, x - r * 0.2, y - r * 0.7, r * 0.35, r * 0.22);
    Pen::fill(cr, 0x7CCB63);
}

void lamp(cairo_t* cr, double x, double y)
{
    Pen::shadow(cr, x, y, 5, 2);
    cairo_move_to(cr, x, y);
    cairo_line_to(cr, x, y - 30);
    Pen::stroke(cr, Pen::kOutline, 3);
    Pen::roundRect(cr, x - 3.5, y - 37, 7, 8, 2.5);
    Pen::fillOutline(cr, 0xFFE7A3, 1.5);
}

// The sandy plaza where the desks stand, with its paving seams.
void plaza(cairo_t* cr, double x, double y, double w, double h)
{
    Pen::roundRect(cr, x, y, w, h, 26);
    Pen::fillOutline(cr, Pen::kPath);
    cairo_save(cr);
    // The clip holds the seams inside the rounded border. Clipping can only narrow the area, so
    // the surrounding save and restore are what lift it again.
    Pen::roundRect(cr, x + 2, y + 2, w - 4, h - 4, 24);
    cairo_clip(cr);
    for (double gx = x + 20; gx < x + w; gx += 20) {
        cairo_move_to(cr, gx, y);
        cairo_line_to(cr, gx, y + h);
    }
    for (double gy = y + 17; gy < y + h; gy += 17) {
        cairo_move_to(cr, x, gy);
        cairo_line_to(cr, x + w, gy);
    }
    Pen::stroke(cr, Pen::shade(Pen::kPath, -0.12), 0.8);
    cairo_restore(cr);
}

// Both control points sit at the middle x, each at the height of its nearer end, so the band
// leaves and arrives horizontally. One path is stroked twice, wide for the outline and then
// narrower for the surface. The round cap stays set on cr afterwards.
void pathBand(cairo_t* cr, double x0, double y0, double x1, double y1, double width)
{
    cairo_move_to(cr, x0, y0);
    cairo_curve_to(cr, (x0 + x1) / 2, y0, (x0 + x1) / 2, y1, x1, y1);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    Pen::color(cr, Pen::kOutline);
    cairo_set_line_width(cr, width + 2 * Pen::kLine);
    cairo_stroke_preserve(cr);
    Pen::color(cr, Pen::kPath);
    cairo_set_line_width(cr, width);
    cairo_stroke(cr);
}

void drawRight(cairo_t* cr)
{
    const double w = FieldArt::kHalfWidth, h = FieldArt::kHeight;
    grass(cr, w, h, 11);
    // Hedge along the top, flowers at its foot.
    for (int i = 0; i < 9; ++i) bush(cr, 12 + i * 36, 50 + (i % 2) * 3, 13);
    plaza(cr, 6, 74, w + 40, 292);
    // Paved rounds where the eight desks stand (x 100 and 220 from this picture's left edge):
    // a rim and an inner ring, so an empty place reads as part of the square, not a shadow.
    for (double dx : {100.0, 220.0})
        for (int r = 0; r < 4; ++r) {
            // Rows fall at 116, 184, 252 and 320. The doormats below use the same pitch of 68,
            // which puts them in the gaps between rows, so change both together.
            const double cy = 120 + r * 68 - 4;
            Pen::ellipse(cr, dx, cy, 36, 13);
            Pen::fill(cr, Pen::shade(Pen::kPath, 0.1));
            Pen::ellipse(cr, dx, cy, 36, 13);
            Pen::stroke(cr, Pen::shade(Pen::kPath, -0.18), 2);
            Pen::ellipse(cr, dx, cy, 22, 7.5);
            Pen::stroke(cr, Pen::shade(Pen::kPath, -0.1), 1.5);
        }
    // Striped doormats at the right edge, where happy hires leave.
    for (int r = 0; r < 3; ++r) {
        Pen::roundRect(cr, 280, 146 + r * 68, 12, 24, 3);
        Pen::fillOutline(cr, Pen::kPink);
        for (int k = 0; k < 3; ++k) {
            cairo_move_to(cr, 283, 152 + r * 68 + k * 6);
            cairo_line_to(cr, 289, 152 + r * 68 + k * 6);
        }
        Pen::stroke(cr, Pen::kPaper, 1.5);
    }
    // Drawn after the plaza so that the bed covers its lower edge at y 366.
    flowerBed(cr, 140, 366, 80, 14, 3);
    lamp(cr, 160, 80);
}

void drawLeft(cairo_t* cr)
{
    const double w = FieldArt::kHalfWidth, h = FieldArt::kHeight;
    grass(cr, w, h, 23);
    // Paths from the three gaps at the left edge toward the plaza.
    pathBand(cr, -10, 70, w + 10, 96, 18);
    pathBand(cr, -10, 163, w + 10, 186, 18);
    pathBand(cr, -10, 347, w + 10, 330, 18);
    // A lawn with a bench, flower beds and bushes, kept clear of the walkways.
    for (int i = 0; i < 5; ++i) bush(cr, 80 + i * 50, 40 + (i % 2) * 4, 12);
    flowerBed(cr, 110, 118, 70, 14, 1);
    flowerBed(cr, 120, 222, 60, 14, 2);
    bush(cr, 100, 270, 11);
    bush(cr, 250, 262, 13);
    // Bench.
    Pen::shadow(cr, 215, 300, 18, 3);
    Pen::roundRect(cr, 198, 286, 34, 5, 2);
    Pen::fillOutline(cr, 0xC98B5B);
    Pen::roundRect(cr, 198, 292, 34, 4, 2);
    Pen::fillOutline(cr, 0xB07A4F);
    cairo_move_to(cr, 202, 296); cairo_line_to(cr, 202, 301);
    cairo_move_to(cr, 228, 296); cairo_line_to(cr, 228, 301);
    Pen::stroke(cr, Pen::kOutline, 2);
    lamp(cr, 150, 150);
    lamp(cr, 270, 150);
    // Scattered over x 20 to 280 and y 200 to 240, the lawn between the middle path and the bench.
    for (int i = 0; i < 14; ++i)
        flower(cr, 20 + hash01(i, 5) * 260, 200 + hash01(i, 6) * 40, i % 2 ? Pen::kPaper : Pen::kPink);
}

// The street: a grass verge with a pond, then the pavement people walk down.
void drawStreet(cairo_t* cr)
{
    const double h = FieldArt::kHeight;
    cairo_rectangle(cr, 0, 0, 30, h);
    Pen::fill(cr, kGrassDark);
    // The overrun of 10 at both ends pushes the rounded corners outside the picture, so the
    // pavement seems to run on.
    Pen::roundRect(cr, 30, -10, 34, h + 20, 3);
    Pen::fill(cr, 0xD9C48E);
    for (double y = 6; y < h; y += 14) {
        cairo_move_to(cr, 31, y);
        cairo_line_to(cr, 63, y);
    }
    Pen::stroke(cr, Pen::shade(0xD9C48E, -0.15), 1.0);
    cairo_move_to(cr, 30, -10); cairo_line_to(cr, 30, h + 10);
    cairo_move_to(cr, 64, -10); cairo_line_to(cr, 64, h + 10);
    Pen::stroke(cr, Pen::kOutline, Pen::kLine);
    // Grass edging softens the join with the lawn.
    for (double y = 2; y < h; y += 9) {
        cairo_move_to(cr, 64, y);
        cairo_line_to(cr, 67, y + 2);
        cairo_line_to(cr, 64, y + 5);
    }
    Pen::fill(cr, kGrassDark);
    // The pond the duck paddles in (centre 4, 293).
    Pen::ellipse(cr, 4, 295, 24, 13);
    // The water spans x -20 to 28: the picture's left edge cuts it, and the shore stops just short
    // of the pavement at 30.
    Pen::fillOutline(cr, kWater);
    Pen::ellipse(cr, 0, 291, 14, 5);
    Pen::fill(cr, 0x8ED8F5);
    for (int i = 0; i < 3; ++i) {
        cairo_move_to(cr, 22 + i * 2.5, 290);
        cairo_line_to(cr, 21 + i * 3, 278 + i * 2);
    }
    Pen::stroke(cr, 0x3C8D3F, 1.6);
}

void drawBuilding(cairo_t* cr)
{
    // The town's corner shop, narrow enough to stand whole on the verge left of the pavement
    // (the field puts its origin 14 from the screen's left edge).
    const double x0 = -10, x1 = 16, top = -62;
    // y 0 is the ground and top is negative, so -top is the wall height of 62.
    Pen::roundRect(cr, x0, top, x1 - x0, -top, 3);
    Pen::fillOutline(cr, Pen::kPaper);
    cairo_move_to(cr, x0 - 3, top + 2);
    cairo_line_to(cr, x0 + 4, top - 14);
    cairo_line_to(cr, x1 - 4, top - 14);
    cairo_line_to(cr, x1 + 3, top + 2);
    cairo_close_path(cr);
    Pen::fillOutline(cr, Pen::kRed);
    Pen::roundRect(cr, x0 + 6, top + 8, 14, 14, 2);
    Pen::fillOutline(cr, Pen::kSky);
    // Striped awning over the window and door.
    for (int i = 0; i < 6; ++i) {
        // Six stripes of 4 add up to the width of 24 that the outline below uses.
        cairo_rectangle(cr, x0 + 1 + i * 4, top + 28, 4, 7);
        Pen::fill(cr, i % 2 ? Pen::kPaper : Pen::kPink);
    }
    cairo_rectangle(cr, x0 + 1, top + 28, 24, 7);
    Pen::stroke(cr, Pen::kOutline, 1.5);
    Pen::roundRect(cr, x0 + 3, top + 40, 8, 12, 2);
    Pen::fillOutline(cr, Pen::kSky);
    // The door starts at top + 38 = -24 and is 24 high, so it ends on the ground.
    Pen::roundRect(cr, x1 - 13, top + 38, 10, 24, 2);
    Pen::fillOutline(cr, 0x8B5A3C);
    Pen::ellipse(cr, x1 - 5, top + 51, 1, 1);
    Pen::fill(cr, Pen::kOutline);
}

// The trunk ends at y 0, the foot point. The crown is painted over it, stroked before it is filled
// for the same reason as in bush.
void drawTree(cairo_t* cr)
{
    Pen::roundRect(cr, -3, -16, 6, 16, 2);
    Pen::fillOutline(cr, 0x8B5A3C);
    cairo_new_path(cr);
    cairo_arc(cr, -6, -24, 9, 0, 2 * M_PI);
    cairo_new_sub_path(cr);
    cairo_arc(cr, 6, -24, 9, 0, 2 * M_PI);
    cairo_new_sub_path(cr);
    cairo_arc(cr, 0, -33, 11, 0, 2 * M_PI);
    Pen::color(cr, Pen::kOutline);
    cairo_set_line_width(cr, 2 * Pen::kLine);
    cairo_stroke_preserve(cr);
    Pen::fill(cr, 0x4FA64A);
    Pen::ellipse(cr, -3, -38, 4.5, 3);
    Pen::fill(cr, 0x7CCB63);
}

// The lid comes second and overlaps the body by one unit, which hides the body's top edge.
void drawBin(cairo_t* cr)
{
    Pen::roundRect(cr, -5, -12, 10, 12, 2);
    Pen::fillOutline(cr, Pen::kGreen);
    Pen::roundRect(cr, -6.5, -14.5, 13, 3.5, 1.5);
    Pen::fillOutline(cr, Pen::shade(Pen::kGreen, -0.3));
    cairo_move_to(cr, -2, -9); cairo_line_to(cr, -2, -3);
    cairo_move_to(cr, 2, -9); cairo_line_to(cr, 2, -3);
    Pen::stroke(cr, Pen::shade(Pen::kGreen, -0.3), 1.2);
}

// Drawn around its own centre, facing right, while the other props stand on y 0. Head, beak and
// eye follow the body because they overlap what was painted before them.
void drawDuck(cairo_t* cr)
{
    Pen::ellipse(cr, 0, 2.5, 8, 1.6);
    Pen::fill(cr, 0x8ED8F5);
    cairo_move_to(cr, -7, 0);
    cairo_curve_to(cr, -7, 5, 5, 5, 6, 0);
    cairo_curve_to(cr, 4, -1, -3, -3, -7, -3.5);
    cairo_close_path(cr);
    Pen::fillOutline(cr, 0xFFF8EC, 1.5);
    Pen::ellipse(cr, 4, -4.5, 3.2, 3.2);
    Pen::fillOutline(cr, 0x3C8D3F, 1.5);
    cairo_move_to(cr, 6.5, -5);
    cairo_line_to(cr, 10, -4);
    cairo_line_to(cr, 6.8, -3);
    cairo_close_path(cr);
    Pen::fillOutline(cr, Pen::kOrange, 1.0);
    Pen::ellipse(cr, 4.8, -5.2, 0.7, 0.7);
    Pen::fill(cr, Pen::kOutline);
    cairo_move_to(cr, -3, -0.5);
    cairo_curve_to(cr, -1, 1.5, 2, 1.5, 3, 0);
    Pen::stroke(cr, 0xD8D2C4, 1.0);
}

} // namespace

// The box and drawRight take their size from the same two constants, but most positions inside the
// drawing are fixed numbers and would not follow a change.
void FieldArt::addRight(SpriteSheet& sheet)
{
    sheet.add("background_right", 0, 0, kHalfWidth, kHeight, drawRight, false);
}

void FieldArt::addLeft(SpriteSheet& sheet)
{
    sheet.add("background_left", 0, 0, kHalfWidth, kHeight, drawLeft, false);
    sheet.add("street", 0, 0, 68, kHeight, drawStreet, false);
}

// The boxes leave a margin around the drawings: the tree's crown tops out at y -44 before its
// outline, and its box starts at -50.
void FieldArt::addProps(SpriteSheet& sheet)
{
    sheet.add("building", -56, -84, 26, 4, drawBuilding);
    sheet.add("tree", -24, -50, 24, 4, drawTree);
    sheet.add("bin", -10, -18, 10, 3, drawBin);
    sheet.add("duck", -12, -10, 12, 6, drawDuck);
}

} // namespace bake
