/*
 * Draws the fifteen desk sprites as vector art and adds them to a sprite sheet as Desk_01 to
 * Desk_15. addAll() gives the sheet a box and a drawing closure for each role; the closure calls
 * desk(), which paints the object on top, then the furniture over its base, and last the sign
 * through icon(). The role number, counted from 0, ties the parts together: kPanel and the
 * switches in topping() and icon() follow the same order, so adding or moving a role means
 * changing all three.
 */
#include "DeskArt.h"

#include "Pen.h"

#include <cmath>
#include <cstdio>

namespace bake {

namespace {

constexpr std::uint32_t kWood = 0xC98B5B;
constexpr std::uint32_t kMetal = 0xB8C0CC;
// y grows downward from the ground at 0, so the top lies 24 units above it. Toppings, counter,
// panel and sign are placed from this value; the feet are not and stay on the ground.
constexpr double kTop = -24; // desk top surface

// Panel colours in catalogue order.
const std::uint32_t kPanel[15] = {
    Pen::kPink, Pen::kOrange, Pen::kGreen, 0xFFB703, Pen::kBlue, 0x3BB0C9, 0x5B3A86, Pen::kSky,
    0x5C677D, 0x3C9A5F, 0x8E6CCF, 0xF08A4B, 0x8AC926, Pen::kRed, 0x3A4E7A,
};

// Draws a role's sign around (cx, cy). With y pointing down, arc angles run clockwise on screen,
// so M_PI to 2 * M_PI is an upper half and 0 to M_PI a lower half.
void icon(cairo_t* cr, int role, double cx, double cy)
{
    const std::uint32_t ink = Pen::kPaper;
    switch (role) {
    case 0: // shopping bag
        Pen::roundRect(cr, cx - 5, cy - 3, 10, 9, 1.5);
        Pen::fill(cr, ink);
        cairo_arc(cr, cx, cy - 3, 3, M_PI, 2 * M_PI);
        Pen::stroke(cr, ink, 1.4);
        break;
    case 1: // megaphone
        cairo_move_to(cr, cx - 6, cy - 2);
        cairo_line_to(cr, cx + 4, cy - 6);
        cairo_line_to(cr, cx + 4, cy + 5);
        cairo_line_to(cr, cx - 6, cy + 2);
        cairo_close_path(cr);
        Pen::fill(cr, ink);
        cairo_move_to(cr, cx + 6, cy - 3); cairo_line_to(cr, cx + 8, cy - 5);
        cairo_move_to(cr, cx + 6, cy + 2); cairo_line_to(cr, cx + 8, cy + 4);
        Pen::stroke(cr, ink, 1.2);
        break;
    case 2: // two people
        for (double dx : {-3.5, 3.5}) {
            Pen::ellipse(cr, cx + dx, cy - 3, 2.4, 2.4);
            Pen::fill(cr, ink);
            cairo_arc(cr, cx + dx, cy + 5, 4, M_PI, 2 * M_PI);
            Pen::fill(cr, ink);
        }
        break;
    case 3: // wrench
        cairo_move_to(cr, cx - 5, cy + 5);
        cairo_line_to(cr, cx + 3, cy - 3);
        Pen::stroke(cr, ink, 2.6);
        cairo_arc(cr, cx + 4, cy - 4, 3.4, 0, 2 * M_PI);
        Pen::fill(cr, ink);
        // The hole in the wrench head repeats this role's colour from kPanel as a literal, so a
        // new panel colour has to be entered here too.
        cairo_arc(cr, cx + 5.5, cy - 5.5, 1.6, 0, 2 * M_PI);
        Pen::fill(cr, 0xFFB703);
        break;
    case 4: // rising bars
        for (int i = 0; i < 3; ++i) {
            // The bars share a foot at cy + 5 and grow upward, with heights 3.2, 6.4 and 9.6.
            cairo_rectangle(cr, cx - 6 + i * 4.5, cy + 5 - (i + 1) * 3.2, 3.2, (i + 1) * 3.2);
        }
        Pen::fill(cr, ink);
        break;
    case 5: // headset
        cairo_arc(cr, cx, cy + 1, 5.5, M_PI, 2 * M_PI);
        Pen::stroke(cr, ink, 1.6);
        Pen::roundRect(cr, cx - 7, cy, 3.4, 5, 1.2);
        Pen::roundRect(cr, cx + 3.6, cy, 3.4, 5, 1.2);
        Pen::fill(cr, ink);
        break;
    case 6: // scales
        cairo_move_to(cr, cx, cy - 6); cairo_line_to(cr, cx, cy + 5);
        cairo_move_to(cr, cx - 6, cy - 4); cairo_line_to(cr, cx + 6, cy - 4);
        cairo_move_to(cr, cx - 3, cy + 5); cairo_line_to(cr, cx + 3, cy + 5);
        Pen::stroke(cr, ink, 1.3);
        for (double dx : {-5.5, 5.5}) {
            cairo_arc(cr, cx + dx, cy, 2.6, 0, M_PI);
            cairo_close_path(cr);
            Pen::fill(cr, ink);
        }
        break;
    case 7: // dish
        // Runs clockwise from lower right to upper left; the chord that closes it leaves a half
        // disc facing the upper right.
        cairo_arc(cr, cx - 1, cy - 1, 6, M_PI * 0.25, M_PI * 1.25);
        cairo_close_path(cr);
        Pen::fill(cr, ink);
        cairo_move_to(cr, cx - 1, cy + 2); cairo_line_to(cr, cx - 2, cy + 6);
        cairo_move_to(cr, cx + 2, cy - 4); cairo_arc(cr, cx + 2, cy - 4, 0.1, 0, 1);
        Pen::stroke(cr, ink, 1.6);
        cairo_arc(cr, cx + 3, cy - 5, 3, -M_PI * 0.5, 0);
        Pen::stroke(cr, ink, 1.0);
        break;
    case 8: // </>
        cairo_move_to(cr, cx - 3, cy - 4); cairo_line_to(cr, cx - 7, cy); cairo_line_to(cr, cx - 3, cy + 4);
        cairo_move_to(cr, cx + 3, cy - 4); cairo_line_to(cr, cx + 7, cy); cairo_line_to(cr, cx + 3, cy + 4);
        cairo_move_to(cr, cx + 1.5, cy - 5); cairo_line_to(cr, cx - 1.5, cy + 5);
        Pen::stroke(cr, ink, 1.6);
        break;
    case 9: // coin
        Pen::ellipse(cr, cx, cy, 6, 6);
        Pen::fill(cr, 0xFFD23F);
        Pen::ellipse(cr, cx, cy, 6, 6);
        Pen::stroke(cr, ink, 1.2);
        cairo_move_to(cr, cx + 2, cy - 3); cairo_line_to(cr, cx - 1, cy - 3); cairo_line_to(cr, cx - 1, cy + 3);
        cairo_move_to(cr, cx - 2.5, cy); cairo_line_to(cr, cx + 1.5, cy);
        Pen::stroke(cr, Pen::kOutline, 1.2);
        break;
    case 10: // calendar
        Pen::roundRect(cr, cx - 6, cy - 4.5, 12, 11, 1.6);
        Pen::fill(cr, ink);
        cairo_rectangle(cr, cx - 6, cy - 4.5, 12, 3);
        Pen::fill(cr, Pen::kRed);
        for (int i = 0; i < 3; ++i) {
            cairo_rectangle(cr, cx - 4 + i * 3, cy + 0.5, 2, 2);
            cairo_rectangle(cr, cx - 4 + i * 3, cy + 3.2, 2, 2);
        }
        Pen::fill(cr, 0x8E6CCF);
        break;
    case 11: // cart
        cairo_move_to(cr, cx - 7, cy - 5); cairo_line_to(cr, cx - 5, cy - 5); cairo_line_to(cr, cx - 3, cy + 2);
        cairo_line_to(cr, cx + 5, cy + 2); cairo_line_to(cr, cx + 6.5, cy - 3); cairo_line_to(cr, cx - 4, cy - 3);
        Pen::stroke(cr, ink, 1.4);
        Pen::ellipse(cr, cx - 2, cy + 4.5, 1.4, 1.4);
        Pen::ellipse(cr, cx + 4, cy + 4.5, 1.4, 1.4);
        Pen::fill(cr, ink);
        break;
    case 12: // phone with signal
        Pen::roundRect(cr, cx - 3.5, cy - 6, 7, 12, 1.5);
        Pen::fill(cr, ink);
        cairo_rectangle(cr, cx - 2.3, cy - 4.5, 4.6, 8);
        Pen::fill(cr, 0xD94FA3);
        for (int i = 1; i <= 2; ++i) {
            // Stroked inside the loop, because cairo_arc would otherwise join the second arc to
            // the end of the first with a straight line.
            cairo_arc(cr, cx + 5, cy - 5, i * 2.2, -M_PI * 0.5, 0);
            Pen::stroke(cr, ink, 1.0);
        }
        break;
    case 13: // microphone
        Pen::roundRect(cr, cx - 2.5, cy - 7, 5, 8, 2.5);
        Pen::fill(cr, ink);
        // The cradle reaches its lowest point at cy - 1 + 4.2 = cy + 3.2, which is where the stem
        // starts.
        cairo_arc(cr, cx, cy - 1, 4.2, 0, M_PI);
        cairo_move_to(cr, cx, cy + 3.2); cairo_line_to(cr, cx, cy + 6);
        cairo_move_to(cr, cx - 3, cy + 6); cairo_line_to(cr, cx + 3, cy + 6);
        Pen::stroke(cr, ink, 1.2);
        break;
    default: { // cog
        // Eight teeth, 45 degrees apart. cairo_restore brings back the matrix but leaves the path
        // alone, so the turned rectangles collect and are filled together after the loop. Each
        // tooth reaches from radius 4 to 7, and the body of radius 5 covers the inner ends, so no
        // gap shows. The hub repeats the last kPanel colour.
        for (int k = 0; k < 8; ++k) {
            cairo_save(cr);
            cairo_translate(cr, cx, cy);
            cairo_rotate(cr, k * M_PI / 4);
            cairo_rectangle(cr, -1.4, -7, 2.8, 3);
            cairo_restore(cr);
        }
        Pen::fill(cr, ink);
        Pen::ellipse(cr, cx, cy, 5, 5);
        Pen::fill(cr, ink);
        Pen::ellipse(cr, cx, cy, 2, 2);
        Pen::fill(cr, 0x3A4E7A);
    }
    }
}

// The object standing on the desk top, with its base at (x, kTop).
void topping(cairo_t* cr, int role)
{
    // Heights are written as y minus an amount. The tallest object is the microphone, at -24 - 30
    // = -54, which has to stay inside the -60 top edge passed in addAll().
    const double y = kTop;
    switch (role) {
    case 0: // till
        Pen::roundRect(cr, 2, y - 10, 14, 10, 2);
        Pen::fillOutline(cr, Pen::kPaper);
        Pen::roundRect(cr, 4, y - 15, 8, 6, 1.5);
        Pen::fillOutline(cr, 0x2EC4B6, 1.5);
        Pen::roundRect(cr, -14, y - 9, 9, 9, 1.5);
        Pen::fillOutline(cr, Pen::kPink, 1.5);
        break;
    case 1: // billboard with a star
        cairo_move_to(cr, 8, y); cairo_line_to(cr, 8, y - 10);
        Pen::stroke(cr, Pen::kOutline, 2);
        // The board's lower edge at y - 9 hides the upper end of the post. The star is at the
        // board's centre: -4 + 12 = 8 and y - 24 + 7.5 = y - 16.5.
        Pen::roundRect(cr, -4, y - 24, 24, 15, 2.5);
        Pen::fillOutline(cr, Pen::kPaper);
        Pen::star(cr, 8, y - 16.5, 5.5, 5, 0.45);
        Pen::fillOutline(cr, Pen::kOrange, 1.2);
        break;
    case 2: // folders and a heart
        Pen::roundRect(cr, -14, y - 4, 14, 4, 1);
        Pen::fillOutline(cr, 0xFFD23F, 1.5);
        Pen::roundRect(cr, -13, y - 8, 13, 4, 1);
        Pen::fillOutline(cr, Pen::kPaper, 1.5);
        cairo_move_to(cr, 9, y - 2);
        // The two curves mirror each other about x = 9: control points 0 and 4 on the left answer
        // to 18 and 14 on the right.
        cairo_curve_to(cr, 0, y - 8, 4, y - 16, 9, y - 11);
        cairo_curve_to(cr, 14, y - 16, 18, y - 8, 9, y - 2);
        Pen::fillOutline(cr, Pen::kPink, 1.5);
        break;
    case 3: // cone and hard hat
        cairo_move_to(cr, 4, y); cairo_line_to(cr, 9, y - 16); cairo_line_to(cr, 14, y);
        cairo_close_path(cr);
        Pen::fillOutline(cr, Pen::kOrange);
        // The band must stay within the cone, which at this height spans about 6.2 to 11.8; the
        // line from 6.8 to 11.2 stops short of both edges.
        cairo_move_to(cr, 6.8, y - 7); cairo_line_to(cr, 11.2, y - 7);
        Pen::stroke(cr, Pen::kPaper, 2);
        cairo_arc(cr, -8, y - 1, 7, M_PI, 2 * M_PI);
        cairo_close_path(cr);
        Pen::fillOutline(cr, 0xFFD23F);
        cairo_move_to(cr, -17, y - 1); cairo_line_to(cr, 1, y - 1);
        Pen::stroke(cr, Pen::kOutline, 2);
        break;
    case 4: // phone and chart
        Pen::roundRect(cr, -14, y - 7, 12, 7, 2);
        Pen::fillOutline(cr, Pen::kRed);
        cairo_move_to(cr, -13, y - 9); cairo_curve_to(cr, -10, y - 13, -6, y - 13, -3, y - 9);
        Pen::stroke(cr, Pen::kOutline, 3);
        Pen::roundRect(cr, 2, y - 18, 16, 18, 2);
        Pen::fillOutline(cr, Pen::kPaper);
        cairo_move_to(cr, 5, y - 4); cairo_line_to(cr, 9, y - 9); cairo_line_to(cr, 12, y - 7); cairo_line_to(cr, 16, y - 14);
        Pen::stroke(cr, Pen::kGreen, 2);
        break;
    case 5: // speech bubble and headset
        Pen::roundRect(cr, -2, y - 22, 20, 12, 5);
        Pen::fillOutline(cr, Pen::kPaper);
        for (int i = 0; i < 3; ++i) {
            Pen::ellipse(cr, 3 + i * 5, y - 16, 1.3, 1.3);
            Pen::fill(cr, 0x3BB0C9);
        }
        cairo_arc(cr, -8, y - 2, 6, M_PI, 2 * M_PI);
        Pen::stroke(cr, Pen::kOutline, 2);
        Pen::roundRect(cr, -15.5, y - 5, 4, 5, 1.5);
        Pen::fillOutline(cr, 0x3BB0C9, 1.5);
        break;
    case 6: // books and gavel
        Pen::roundRect(cr, -15, y - 5, 16, 5, 1);
        Pen::fillOutline(cr, Pen::kRed, 1.5);
        Pen::roundRect(cr, -14, y - 10, 15, 5, 1);
        Pen::fillOutline(cr, Pen::kGreen, 1.5);
        cairo_move_to(cr, 6, y - 2); cairo_line_to(cr, 16, y - 10);
        // The handle is stroked twice along the same line, dark at 4.4 and then wood at 2.2, which
        // leaves an outline of 1.1 on each side.
        Pen::stroke(cr, Pen::kOutline, 4.4);
        cairo_move_to(cr, 6, y - 2); cairo_line_to(cr, 16, y - 10);
        Pen::stroke(cr, kWood, 2.2);
        cairo_save(cr);
        cairo_translate(cr, 15, y - 11);
        cairo_rotate(cr, -0.7);
        Pen::roundRect(cr, -6, -3, 12, 6, 2);
        Pen::fillOutline(cr, 0x8B5A3C, 1.5);
        cairo_restore(cr);
        break;
    case 7: // satellite dish
        cairo_move_to(cr, 6, y); cairo_line_to(cr, 6, y - 8);
        Pen::stroke(cr, Pen::kOutline, 2.5);
        // Bowl, arm and tip are drawn upright around the bowl's centre and tilted together. A
        // negative angle turns anticlockwise on screen, so the dish faces up and to the left. The
        // restore is needed because the desk is painted next with the same context.
        cairo_save(cr);
        cairo_translate(cr, 6, y - 14);
        cairo_rotate(cr, -0.6);
        cairo_arc(cr, 0, 0, 10, 0, M_PI);
        cairo_close_path(cr);
        Pen::fillOutline(cr, Pen::kPaper);
        cairo_move_to(cr, 0, 0); cairo_line_to(cr, 0, -7);
        Pen::stroke(cr, Pen::kOutline, 1.5);
        Pen::ellipse(cr, 0, -8, 2, 2);
        Pen::fillOutline(cr, Pen::kRed, 1.2);
        cairo_restore(cr);
        break;
    case 8: // monitor with code
        Pen::roundRect(cr, -8, y - 24, 26, 18, 2.5);
        Pen::fillOutline(cr, 0x2B2D42);
        for (int i = 0; i < 4; ++i) {
            // Odd lines are indented by 3 and each line ends 2.5 further right than the one
            // before, which gives the look of code.
            cairo_move_to(cr, -5 + (i % 2) * 3, y - 20 + i * 3.5);
            cairo_line_to(cr, 4 + i * 2.5, y - 20 + i * 3.5);
        }
        Pen::stroke(cr, Pen::kGreen, 1.4);
        cairo_move_to(cr, 5, y - 6); cairo_line_to(cr, 5, y - 1);
        Pen::stroke(cr, Pen::kOutline, 3);
        Pen::roundRect(cr, -1, y - 2, 12, 2, 1);
        Pen::fillOutline(cr, kMetal, 1.2);
        break;
    case 9: // coins and calculator
        for (int i = 0; i < 4; ++i) {
            // Stacked from the bottom up, 3 units apart but 3.2 high, so each coin laps slightly
            // over the one below.
            Pen::roundRect(cr, -15, y - 3 - i * 3, 12, 3.2, 1.6);
            Pen::fillOutline(cr, 0xFFD23F, 1.2);
        }
        Pen::roundRect(cr, 3, y - 16, 13, 16, 2);
        Pen::fillOutline(cr, Pen::kPaper);
        cairo_rectangle(cr, 5, y - 14, 9, 4);
        Pen::fill(cr, Pen::kGreen);
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 3; ++c) cairo_rectangle(cr, 5 + c * 3.2, y - 8 + r * 3.2, 2.2, 2.2);
        Pen::fill(cr, Pen::kOutline);
        break;
    case 10: // notepad, pen and coffee
        Pen::roundRect(cr, -14, y - 3, 15, 3, 1);
        Pen::fillOutline(cr, Pen::kPaper, 1.5);
        cairo_move_to(cr, -11, y - 6); cairo_line_to(cr, -2, y - 9);
        Pen::stroke(cr, 0x8E6CCF, 2);
        Pen::roundRect(cr, 5, y - 12, 10, 12, 2.5);
        Pen::fillOutline(cr, Pen::kPaper);
        cairo_arc(cr, 15.5, y - 6, 3, -M_PI / 2, M_PI / 2);
        Pen::stroke(cr, Pen::kOutline, 1.8);
        cairo_move_to(cr, 8, y - 15); cairo_curve_to(cr, 6, y - 18, 10, y - 19, 8, y - 22);
        cairo_move_to(cr, 12, y - 15); cairo_curve_to(cr, 10, y - 18, 14, y - 19, 12, y - 22);
        Pen::stroke(cr, 0x9AA0AE, 1.2);
        break;
    case 11: // parcels
        Pen::roundRect(cr, -16, y - 12, 14, 12, 1.5);
        Pen::fillOutline(cr, 0xD9A066);
        Pen::roundRect(cr, 0, y - 9, 11, 9, 1.5);
        Pen::fillOutline(cr, 0xD9A066);
        // Its lower edge, y - 21 + 9 = y - 12, is the top of the large parcel, so it rests there.
        Pen::roundRect(cr, -12, y - 21, 10, 9, 1.5);
        Pen::fillOutline(cr, 0xE9B872);
        cairo_move_to(cr, -9, y - 12); cairo_line_to(cr, -9, y);
        cairo_move_to(cr, 5.5, y - 9); cairo_line_to(cr, 5.5, y);
        Pen::stroke(cr, 0xA86B3C, 1.6);
        break;
    case 12: // tablet on a stand
        // Case, screen and star share one tilted frame, all centred on (0, -2.5), and so keep
        // their places if the angle changes. The stand is drawn after the restore, in desk
        // coordinates.
        cairo_save(cr);
        cairo_translate(cr, 4, y - 12);
        cairo_rotate(cr, 0.15);
        Pen::roundRect(cr, -10, -10, 20, 15, 3);
        Pen::fillOutline(cr, 0x2B2D42);
        Pen::roundRect(cr, -7.5, -7.5, 15, 10, 1.5);
        Pen::fill(cr, 0xD94FA3);
        Pen::star(cr, 0, -2.5, 3.6, 5, 0.45);
        Pen::fill(cr, Pen::kPaper);
        cairo_restore(cr);
        cairo_move_to(cr, 3, y - 7); cairo_line_to(cr, 6, y);
        Pen::stroke(cr, Pen::kOutline, 2);
        break;
    case 13: // microphone on a stand
        cairo_move_to(cr, 6, y); cairo_line_to(cr, 6, y - 18);
        Pen::stroke(cr, Pen::kOutline, 2);
        Pen::roundRect(cr, 2, y - 30, 8, 13, 4);
        Pen::fillOutline(cr, kMetal);
        cairo_move_to(cr, 2.5, y - 25); cairo_line_to(cr, 9.5, y - 25);
        Pen::stroke(cr, Pen::kOutline, 1.2);
        Pen::roundRect(cr, 0, y - 2, 12, 2, 1);
        Pen::fillOutline(cr, Pen::kOutline, 1);
        break;
    default: // server rack
        Pen::roundRect(cr, -2, y - 26, 18, 26, 2.5);
        Pen::fillOutline(cr, 0x3D405B);
        for (int i = 0; i < 4; ++i) {
            // Slots repeat every 6 units and are 4 high, so the light at y - 21 sits on the first
            // slot's middle line. The last slot ends at y - 1, inside the case.
            Pen::roundRect(cr, 1, y - 23 + i * 6, 12, 4, 1);
            Pen::fill(cr, 0x5C677D);
            Pen::ellipse(cr, 11, y - 21 + i * 6, 0.9, 0.9);
            Pen::fill(cr, i % 2 ? Pen::kGreen : Pen::kOrange);
        }
        break;
    }
}

// Paints from back to front, and the order matters because each layer hides the rough edge of the
// one before. role must be 0 to 14: the switches have a default, but kPanel is indexed directly.
void desk(cairo_t* cr, int role)
{
    // The queue's first place is 21 units left of the foot point: the desk stands right of it.
    cairo_translate(cr, 10, 0);
    const std::uint32_t panel = kPanel[role];
    topping(cr, role);
    // Top, front panel with the role's sign, and two little feet.
    Pen::roundRect(cr, -19, -4, 5, 4, 1);
    Pen::fillOutline(cr, Pen::shade(kWood, -0.3));
    Pen::roundRect(cr, 14, -4, 5, 4, 1);
    Pen::fillOutline(cr, Pen::shade(kWood, -0.3));
    // Spans -22 to -2, covering the upper half of the feet and leaving 2 units of them in view.
    Pen::roundRect(cr, -22, kTop + 2, 44, 20, 4);
    Pen::fillOutline(cr, panel);
    Pen::roundRect(cr, -19, kTop + 14, 38, 5, 2.5);
    Pen::fill(cr, Pen::shade(panel, -0.18));
    // Spans -25 to -19, so it hides both the base line of the topping at -24 and the top 3 units
    // of the panel.
    Pen::roundRect(cr, -25, kTop - 1, 50, 6, 3);
    Pen::fillOutline(cr, kWood);
    Pen::ellipse(cr, 0, kTop + 12, 8, 8);
    Pen::fillOutline(cr, Pen::shade(panel, -0.3), 1.5);
    icon(cr, role, 0, kTop + 12);
}

} // namespace

void DeskArt::addAll(SpriteSheet& sheet)
{
    for (int role = 0; role < 15; ++role) {
        char name[16];
        std::snprintf(name, sizeof name, "Desk_%02d", role + 1);
        // The box has to hold the finished drawing, including the 10 unit shift made in desk():
        // the counter, 50 wide, ends up from -15 to 35, within -20 to 40. The 4 units below the
        // ground leave room for the outline of the feet. role is captured by value, so each
        // closure keeps its own number.
        sheet.add(name, -20, -60, 40, 4, [role](cairo_t* cr) { desk(cr, role); });
    }
}

} // namespace bake
