/*
 * Draws the people of the game as vector sprites, body and legs apart. For every frame that
 * AnimationTable uses, an animation name and frame number become a Pose, and a drawing function
 * that holds the pose is added to the sheet. Bodies combine the pose with one of fifteen Looks,
 * while legs depend on the pose alone and are shared by the characters. Coordinates put the ground
 * near y = 0 with up being negative, and the figures face towards positive x. Parts are painted
 * from back to front, so the order of the drawing calls decides what covers what.
 */
#include "CharacterRig.h"

#include "AnimationTable.h"
#include "Pen.h"

#include <cmath>
#include <cstdio>

namespace bake {

namespace {

// Outline width of the large shapes. Shoes and hands use 0.8 of it, and small details set widths
// of their own.
constexpr double kLine = 1.5;
// Trousers and shoes have fixed colours because one set of leg sprites serves all the characters.
constexpr std::uint32_t kTrousers = 0x3D405B;
constexpr std::uint32_t kShoe = 0x2B2D42;

// Hair styles matter only for heads that reach the ordinary part of head(). Ninja, Dino, Robot and
// Alien return before it, so the style in their rows has no effect.
enum class Hair { Short, Long, Curly, Bun, Ponytail, Bald, Cap, Scarf, Spiky, Parted };
enum class Special { None, Ninja, Dino, Robot, Clown, Alien };
enum class Face { Neutral, Happy, Sad, Yawn, Look };

struct Look {
    // The use of extra depends on the row: a headband, spikes, an antenna tip, a nose, a cap, a
    // tie or a vest. For Hair::Scarf, the hair colour is the colour of the scarf.
    std::uint32_t skin, shirt, hair, extra;
    Hair style;
    Special special;
    bool glasses;
};

// Characters 01 to 15; 06 to 10 are the unlockable specials.
const Look kLooks[15] = {
    {0xF2C6A0, 0x1F6FEB, 0x6B4226, 0, Hair::Short, Special::None, false},
    {0x8D5524, 0xFF9F1C, 0x2B1B12, 0, Hair::Long, Special::None, false},
    {0xF6D2B5, 0x2EC4B6, 0xD9652B, 0, Hair::Spiky, Special::None, true},
    {0xC68642, 0xF25F8A, 0x1B1B1B, 0, Hair::Bun, Special::None, false},
    {0xEAC09B, 0x3A4E7A, 0xB9BCC4, 0xE63946, Hair::Parted, Special::None, false},
    {0x34344A, 0x34344A, 0, 0xE63946, Hair::Short, Special::Ninja, false},
    {0x6CC24A, 0x6CC24A, 0, 0xFF9F1C, Hair::Short, Special::Dino, false},
    {0xB8C0CC, 0xB8C0CC, 0, 0xE63946, Hair::Short, Special::Robot, false},
    {0xFFF1E6, 0xFFD23F, 0xFF9F1C, 0xE63946, Hair::Short, Special::Clown, false},
    {0x9BE564, 0xD9E2EC, 0, 0x1F6FEB, Hair::Short, Special::Alien, false},
    {0x7B4B2A, 0xFFD23F, 0x3B2A20, 0, Hair::Curly, Special::None, false},
    {0xFAD7BD, 0x8E6CCF, 0xF3CF6B, 0, Hair::Ponytail, Special::None, false},
    {0xE0AC69, 0xE63946, 0x3B2A20, 0x1F6FEB, Hair::Cap, Special::None, false},
    {0x9C6B43, 0x2EC4B6, 0x2B1B12, 0x2B1B12, Hair::Bald, Special::None, true},
    {0xD9A066, 0xFFF8EC, 0xF25F8A, 0xFF9F1C, Hair::Scarf, Special::None, false},
};

// A pose of the rig: offsets in points, arm angles in radians from straight down (+ = forward).
struct Pose {
    double bob = 0;       // whole figure up (-) or down (+)
    double lean = 0;      // head forward
    double headDrop = 0;  // head lower on the shoulders
    // The defaults put the arms slightly to either side of the body, so both show in a resting
    // pose.
    double armBack = 0.2, armFront = -0.2;
    double elbowBack = 0, elbowFront = 0; // forearm bend, radians relative to the upper arm
    // legs: feet relative to the hips
    double footAx = 0, footAy = 0, footBx = 0, footBy = 0;
    double toeLift = 0; // front toe raised (foot tap)
    Face face = Face::Neutral;
    double wave = 0;     // ninja headband and similar things that flutter
    bool armsUp = false; // arms raised beside the head: drawn behind it so the face stays clear
};

// Turns a frame number, counted from 1, into a pose. The divisors below are tied to the frame
// counts in AnimationTable: a longer animation there needs a new divisor here, or its cycle no
// longer closes. An unknown name gives the resting pose.
Pose pose(const std::string& anim, int frame)
{
    Pose p;
    if (anim == "Walk" || anim == "Sad") {
        const bool sad = anim == "Sad";
        // Eight frames make one full turn, so a ninth would equal the first and the loop has no
        // jump. Frame 1 has the feet passing each other, and frame 3, at a quarter turn, has them
        // furthest apart.
        const double phi = 2 * M_PI * (frame - 1) / 8.0;
        const double stride = sad ? 3.0 : 4.5;
        p.footAx = stride * std::sin(phi);
        // The foot rises only while the cosine is positive, which is when it travels forward.
        // While it moves back it stays on the ground, as a planted foot does under a walking body.
        // The other foot uses the opposite sign and lifts in the other half.
        p.footAy = -(sad ? 1.2 : 2.4) * std::max(0.0, std::cos(phi));
        p.footBx = -stride * std::sin(phi);
        p.footBy = -(sad ? 1.2 : 2.4) * std::max(0.0, -std::cos(phi));
        // The body is highest when the feet pass and lowest at full stride: -1 in frame 1 of Walk
        // and 0 in frame 3.
        p.bob = -(sad ? 0.5 : 1.0) * (1.0 - std::fabs(std::sin(phi)));
        const double swing = (sad ? 0.15 : 0.55) * std::sin(phi);
        // The front arm swings against foot A, which is the front leg, and the back arm against
        // the back leg.
        p.armFront = -swing;
        p.armBack = swing;
        p.elbowFront = sad ? 0 : 0.35;
        p.elbowBack = sad ? 0 : 0.35;
        p.face = sad ? Face::Sad : Face::Neutral;
        p.headDrop = sad ? 2.0 : 0;
        p.lean = sad ? 1.2 : 0.3;
        p.wave = std::sin(phi);
    } else if (anim == "Happy") {
        // Runs from 0 to 0.9. Frame 1 stands on the ground, frame 6 is the top of the hop at 5
        // units, and the landing would be frame 11, which is frame 1 of the next round.
        const double t = (frame - 1) / 10.0;
        const double hop = 5.0 * std::sin(M_PI * t);
        p.bob = -hop;
        p.footAx = 2.0;
        p.footBx = -2.0;
        // Feet leave the ground a little more than the hips rise: the knees tuck in the air.
        p.footAy = p.footBy = -1.15 * hop;
        const double w = 0.25 * std::sin(2 * M_PI * t);
        // Angles count from straight down, so values beyond 1.57 point above the horizontal. 2.05
        // raises the front arm forwards and -2.4 the back arm backwards, while w waves them both.
        p.armFront = 2.05 + w;
        p.armBack = -2.4 - w;
        p.armsUp = true;
        p.face = Face::Happy;
        p.wave = std::sin(2 * M_PI * t);
    } else if (anim == "Idle01") {
        // A glance at the watch, held in front of the chest.
        const double k = (frame - 1) / 2.0;
        p.armFront = 0.1 + 0.4 * k;
        p.elbowFront = 1.3 * k;
        p.headDrop = 1.2 * k;
        p.lean = 0.8 * k;
        p.face = frame == 3 ? Face::Look : Face::Neutral;
    } else if (anim == "Idle02") {
        // A long stretch with a yawn.
        const double k = (frame - 1) / 5.0;
        p.armFront = 0.1 + 2.0 * k;
        p.armBack = 0.2 - 2.7 * k;
        // The sine is zero at both ends, so the elbows are straight at rest and at full stretch
        // and bend only on the way.
        p.elbowFront = 0.6 * std::sin(M_PI * k);
        p.elbowBack = -0.6 * std::sin(M_PI * k);
        p.bob = -0.8 * k;
        p.armsUp = true;
        p.face = frame >= 5 ? Face::Yawn : Face::Neutral;
    }
    return p;
}

// Idle legs have a frame numbering of their own, so pose() can't serve them: Idle01 has one leg
// drawing for three body drawings, and Idle02 has three for six. For the other animations, legs
// and body share pose() and so keep the same bob.
Pose legsPose(const std::string& anim, int frame)
{
    if (anim == "Idle01") return Pose{};
    if (anim == "Idle02") {
        Pose p;
        // The foot tap: the toe is down in frame 1, halfway in frame 2 and fully up in frame 3.
        p.toeLift = frame == 1 ? 0 : (frame == 2 ? 1.5 : 3.0);
        p.footAx = 1.0;
        p.footBx = -1.0;
        return p;
    }
    return pose(anim, frame);
}

void drawLegs(cairo_t* cr, const Pose& p)
{
    // The hips follow the bob of the body. The torso ends at -10.5, which is 1.5 below the hips,
    // so the two sprites overlap and no gap opens at the waist.
    const double hipY = -12 + p.bob;
    auto leg = [&](double hipX, double fx, double fy, double toe, std::uint32_t color) {
        const double footX = hipX + fx, footY = -1.5 + fy;
        Pen::limb(cr, hipX, hipY, footX, footY, 4.2, color, kLine);
        cairo_save(cr);
        cairo_translate(cr, footX + 1.5, footY + 0.2);
        // A negative angle turns the front of the shoe upwards. A full toeLift of 3 gives -0.45
        // radians, about 26 degrees. The save and restore around it keep the turn from reaching
        // the second leg.
        cairo_rotate(cr, -toe * 0.15);
        Pen::roundRect(cr, -3, -1.6, 6.5, 3.2, 1.6);
        Pen::fillOutline(cr, kShoe, kLine * 0.8);
        cairo_restore(cr);
    };
    // The back leg comes first, in a different shade, so the front leg covers it where they cross.
    leg(-1.0, p.footBx, p.footBy, 0, Pen::shade(kTrousers, -0.25));
    leg(1.0, p.footAx, p.footAy, p.toeLift, kTrousers);
}

// Draws shoulder, elbow and hand as one bent line. Both segments have the same length, and the
// elbow angle is added to that of the upper arm.
void arm(cairo_t* cr, double sx, double sy, double angle, double elbow, std::uint32_t sleeve, std::uint32_t hand,
         double length = 5.5)
{
    // Sine goes into x and cosine into y because an angle of 0 points straight down: with length
    // 5.5 the elbow is then 5.5 below the shoulder, and at 1.57 it is 5.5 in front of it.
    const double ex = sx + length * std::sin(angle), ey = sy + length * std::cos(angle);
    const double a2 = angle + elbow;
    const double hx = ex + length * std::sin(a2), hy = ey + length * std::cos(a2);
    cairo_move_to(cr, sx, sy);
    cairo_line_to(cr, ex, ey);
    cairo_line_to(cr, hx, hy);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    Pen::color(cr, Pen::kOutline);
    cairo_set_line_width(cr, 3.4 + 2 * kLine);
    // Keeps the path so that the same line can be stroked twice. The dark stroke is 6.4 wide and
    // the sleeve on top 3.4, which leaves 1.5 of outline on either side.
    cairo_stroke_preserve(cr);
    Pen::color(cr, sleeve);
    cairo_set_line_width(cr, 3.4);
    cairo_stroke(cr);
    Pen::ellipse(cr, hx, hy, 2.0, 2.0);
    Pen::fillOutline(cr, hand, kLine * 0.8);
}

void eyes(cairo_t* cr, double cx, double cy, Face face, double spread = 3.4)
{
    // Both eyes sit forward of the given centre, since the face is turned towards positive x.
    const double ex[2] = {cx + 0.6, cx + 0.6 + spread};
    for (double x : ex) {
        switch (face) {
        case Face::Happy:
            // With y pointing down, the half circle from pi to twice pi passes over the top, so a
            // happy eye is an upward arch.
            cairo_arc(cr, x, cy, 1.2, M_PI, 2 * M_PI);
            Pen::stroke(cr, Pen::kOutline, 1.0);
            break;
        case Face::Yawn:
            cairo_move_to(cr, x - 1.2, cy);
            cairo_line_to(cr, x + 1.2, cy);
            Pen::stroke(cr, Pen::kOutline, 1.0);
            break;
        case Face::Sad:
            Pen::ellipse(cr, x, cy + 0.4, 0.9, 0.9);
            Pen::fill(cr, Pen::kOutline);
            // Sets the inner end of each brow 0.6 higher than the outer one, which gives the
            // worried slant. The exact comparison works because x is a copy of the array element.
            cairo_move_to(cr, x - 1.3, cy - 1.2 - (x == ex[1] ? 0.6 : 0));
            cairo_line_to(cr, x + 1.3, cy - 1.2 - (x == ex[1] ? 0 : 0.6));
            Pen::stroke(cr, Pen::kOutline, 0.8);
            break;
        case Face::Look:
            Pen::ellipse(cr, x, cy + 0.8, 0.9, 0.9);
            Pen::fill(cr, Pen::kOutline);
            break;
        default:
            Pen::ellipse(cr, x, cy, 1.0, 1.15);
            Pen::fill(cr, Pen::kOutline);
        }
    }
}

void mouth(cairo_t* cr, double x, double y, Face face)
{
    // The curve's middle lies below its ends for a smile and above them for a frown. Neutral and
    // Look share the slight smile of the default case.
    switch (face) {
    case Face::Happy:
        cairo_move_to(cr, x - 2.4, y - 0.6);
        cairo_curve_to(cr, x - 1.6, y + 2.6, x + 1.8, y + 2.6, x + 2.4, y - 0.6);
        cairo_close_path(cr);
        Pen::fillOutline(cr, 0xB23A48, 0.9);
        break;
    case Face::Sad:
        cairo_move_to(cr, x - 1.8, y + 1.0);
        cairo_curve_to(cr, x - 0.8, y - 0.6, x + 0.8, y - 0.6, x + 1.8, y + 1.0);
        Pen::stroke(cr, Pen::kOutline, 1.0);
        break;
    case Face::Yawn:
        Pen::ellipse(cr, x, y + 0.6, 1.5, 2.0);
        Pen::fillOutline(cr, 0xB23A48, 0.9);
        break;
    default:
        cairo_move_to(cr, x - 1.6, y);
        cairo_curve_to(cr, x - 0.8, y + 1.2, x + 0.8, y + 1.2, x + 1.6, y);
        Pen::stroke(cr, Pen::kOutline, 1.0);
    }
}

// Ninja, Dino, Robot and Alien draw a complete head in their own case and return. The others, the
// clown among them, go on to the shared head, which is layered as back hair, face, front hair and
// features.
void head(cairo_t* cr, const Look& look, const Pose& p, double cx, double cy)
{
    const double r = 7.2;
    const Face face = p.face;
    switch (look.special) {
    case Special::Ninja: {
        // Tails of the headband trail behind and flutter.
        cairo_move_to(cr, cx - 6, cy - 3);
        // The two control points move in opposite directions with the wave, so the tail ripples
        // instead of swinging as a stiff piece.
        cairo_curve_to(cr, cx - 10, cy - 4 + p.wave, cx - 12, cy - 1 - p.wave, cx - 15, cy - 2 + 2 * p.wave);
        cairo_move_to(cr, cx - 6, cy - 2);
        cairo_curve_to(cr, cx - 9, cy + 1 - p.wave, cx - 11, cy + 2 + p.wave, cx - 14, cy + 3 - p.wave);
        Pen::stroke(cr, Pen::kOutline, 3.6);
        // Traces the same two curves again for the coloured band. At 1.8 over 3.6, it leaves 0.9
        // of outline on both sides.
        cairo_move_to(cr, cx - 6, cy - 3);
        cairo_curve_to(cr, cx - 10, cy - 4 + p.wave, cx - 12, cy - 1 - p.wave, cx - 15, cy - 2 + 2 * p.wave);
        cairo_move_to(cr, cx - 6, cy - 2);
        cairo_curve_to(cr, cx - 9, cy + 1 - p.wave, cx - 11, cy + 2 + p.wave, cx - 14, cy + 3 - p.wave);
        Pen::stroke(cr, look.extra, 1.8);
        Pen::ellipse(cr, cx, cy, r, r);
        Pen::fillOutline(cr, look.skin, kLine);
        // The eye slit in the mask. The eyes go on after it, and the headband last, over the upper
        // part of the mask.
        Pen::roundRect(cr, cx - 1.5, cy - 3.2, 8.6, 4.4, 2.2);
        Pen::fillOutline(cr, 0xF2C6A0, 1.0);
        eyes(cr, cx + 0.8, cy - 1.0, face, 3.2);
        cairo_move_to(cr, cx - 6.6, cy - 4.8);
        cairo_line_to(cr, cx + 5.4, cy - 5.6);
        Pen::stroke(cr, look.extra, 1.8);
        return;
    }
    case Special::Dino: {
        // Spikes over the crown, then a long snout.
        for (int i = 0; i < 3; ++i) {
            // The middle spike has i = 1 and no added offset, while its neighbours sit 0.8 lower,
            // following the curve of the skull.
            const double sx = cx - 5 + i * 3.5, sy = cy - 6.5 + std::fabs(i - 1) * 0.8;
            cairo_move_to(cr, sx - 2, sy + 1);
            cairo_line_to(cr, sx, sy - 3.2);
            cairo_line_to(cr, sx + 2, sy + 1);
            cairo_close_path(cr);
            Pen::fillOutline(cr, look.extra, 1.0);
        }
        cairo_new_sub_path(cr);
        cairo_move_to(cr, cx - 6.5, cy + 3);
        cairo_curve_to(cr, cx - 8, cy - 8, cx + 4, cy - 9, cx + 6, cy - 4);
        cairo_curve_to(cr, cx + 11, cy - 4, cx + 12, cy + 0.5, cx + 11, cy + 3);
        cairo_curve_to(cr, cx + 9, cy + 6.5, cx - 4, cy + 7.5, cx - 6.5, cy + 3);
        cairo_close_path(cr);
        Pen::fillOutline(cr, look.skin, kLine);
        Pen::ellipse(cr, cx + 9.2, cy - 1.6, 0.6, 0.5);
        Pen::fill(cr, Pen::kOutline);
        // Eye on top of the head, white with a pupil.
        Pen::ellipse(cr, cx + 1.5, cy - 3, 2.2, 2.2);
        Pen::fillOutline(cr, 0xFFFFFF, 0.9);
        if (face == Face::Happy || face == Face::Yawn) {
            cairo_arc(cr, cx + 1.8, cy - 2.6, 1.0, M_PI, 2 * M_PI);
            Pen::stroke(cr, Pen::kOutline, 1.0);
        } else {
            // One eye is enough for this side view. Sad and Look share the lowered pupil, and the
            // mouth tells them apart.
            Pen::ellipse(cr, cx + 2.2, cy - 2.8 + (face == Face::Sad || face == Face::Look ? 0.7 : 0), 1.0, 1.0);
            Pen::fill(cr, Pen::kOutline);
        }
        if (face == Face::Happy || face == Face::Yawn) {
            cairo_move_to(cr, cx + 3, cy + 2.2);
            cairo_curve_to(cr, cx + 5, cy + 5, cx + 9, cy + 4.4, cx + 10.5, cy + 2.4);
            cairo_close_path(cr);
            Pen::fillOutline(cr, 0xB23A48, 0.9);
        } else {
            cairo_move_to(cr, cx + 3, cy + 2.6 + (face == Face::Sad ? 0.6 : 0));
            cairo_curve_to(cr, cx + 6, cy + (face == Face::Sad ? 2.2 : 3.8), cx + 8, cy + 3.6, cx + 10.5, cy + 2.2);
            Pen::stroke(cr, Pen::kOutline, 1.0);
        }
        return;
    }
    case Special::Robot: {
        cairo_move_to(cr, cx, cy - 6.5);
        cairo_line_to(cr, cx + 0.5, cy - 11);
        Pen::stroke(cr, Pen::kOutline, 1.2);
        Pen::ellipse(cr, cx + 0.5, cy - 11.5, 1.6, 1.6);
        Pen::fillOutline(cr, look.extra, 1.0);
        Pen::roundRect(cr, cx - 6.5, cy - 6.5, 13.5, 12.5, 3);
        Pen::fillOutline(cr, look.skin, kLine);
        Pen::roundRect(cr, cx - 3, cy - 3.4, 9.5, 4.6, 2.2);
        Pen::fillOutline(cr, 0x2B2D42, 1.0);
        const std::uint32_t glow = face == Face::Sad ? 0x7FA7F7 : 0x7FD3F7;
        if (face == Face::Happy || face == Face::Yawn) {
            cairo_arc(cr, cx - 0.2, cy - 0.6, 1.2, M_PI, 2 * M_PI);
            // Without a new sub-path, cairo would join the end of the first arc to the start of
            // the second with a line across the visor.
            cairo_new_sub_path(cr);
            cairo_arc(cr, cx + 3.6, cy - 0.6, 1.2, M_PI, 2 * M_PI);
            Pen::stroke(cr, glow, 1.0);
        } else {
            Pen::ellipse(cr, cx - 0.2, cy - 1.1 + (face == Face::Look ? 0.8 : 0), 1.1, 1.1);
            Pen::ellipse(cr, cx + 3.6, cy - 1.1 + (face == Face::Look ? 0.8 : 0), 1.1, 1.1);
            Pen::fill(cr, glow);
        }
        // Grille mouth, curved up when pleased.
        const double bend = face == Face::Happy ? 0.8 : (face == Face::Sad ? -0.8 : 0);
        for (int i = 0; i < 4; ++i) {
            const double mx = cx - 0.5 + i * 1.6;
            // Zero for the outer bars and two thirds of bend for the inner ones. Happy moves the
            // inner bars down by 0.53, so the row curves like a smile, and Sad moves them up by as
            // much.
            const double lift = bend * (1.0 - std::fabs(i - 1.5) / 1.5);
            cairo_move_to(cr, mx, cy + 2.6 + lift);
            cairo_line_to(cr, mx, cy + 4.0 + lift);
        }
        Pen::stroke(cr, Pen::kOutline, 0.8);
        Pen::ellipse(cr, cx - 6.8, cy, 1.4, 2.4);
        Pen::fillOutline(cr, Pen::shade(look.skin, -0.2), 1.0);
        return;
    }
    case Special::Alien: {
        for (int side = 0; side < 2; ++side) {
            // Both tips take the same wave, so the antennae sway together while their roots stay
            // on the head.
            const double bx = cx - 2 + side * 5, tip = cx - 4 + side * 9 + p.wave * 0.8;
            cairo_move_to(cr, bx, cy - 7.5);
            cairo_curve_to(cr, bx, cy - 11, tip, cy - 11, tip, cy - 13);
            Pen::stroke(cr, Pen::kOutline, 1.2);
            Pen::ellipse(cr, tip, cy - 13.5, 1.6, 1.6);
            Pen::fillOutline(cr, Pen::kPink, 0.9);
        }
        cairo_move_to(cr, cx - 8.5, cy - 1);
        cairo_curve_to(cr, cx - 9, cy - 11, cx + 9.5, cy - 11, cx + 9, cy - 1);
        cairo_curve_to(cr, cx + 8.5, cy + 5, cx + 4, cy + 7.5, cx + 1, cy + 7.5);
        cairo_curve_to(cr, cx - 3, cy + 7.5, cx - 8.2, cy + 5, cx - 8.5, cy - 1);
        cairo_close_path(cr);
        Pen::fillOutline(cr, look.skin, kLine);
        for (double ex : {cx + 0.2, cx + 5.4}) {
            if (face == Face::Happy || face == Face::Yawn) {
                cairo_arc(cr, ex, cy - 0.5, 1.8, M_PI, 2 * M_PI);
                Pen::stroke(cr, Pen::kOutline, 1.4);
            } else {
                cairo_save(cr);
                cairo_translate(cr, ex, cy - 0.8);
                // The eyes turn in opposite directions, so their upper ends lean towards each
                // other. The threshold cx + 1 only separates the first eye from the second.
                cairo_rotate(cr, ex < cx + 1 ? 0.5 : -0.5);
                Pen::ellipse(cr, 0, face == Face::Sad ? 0.5 : 0, 1.7, 2.6);
                // The path outlives the restore, because cairo doesn't keep it in the saved state.
                // The fill below therefore still paints the turned ellipse.
                cairo_restore(cr);
                Pen::fill(cr, Pen::kOutline);
                Pen::ellipse(cr, ex + 0.5, cy - 1.8, 0.55, 0.55);
                Pen::fill(cr, 0xFFFFFF);
            }
        }
        mouth(cr, cx + 3.0, cy + 4.2, face);
        return;
    }
    default:
        break;
    }

    // Ordinary heads (and the clown): hair behind, face, hair in front.
    if (look.style == Hair::Long) {
        Pen::roundRect(cr, cx - 8.2, cy - 6, 11, 15, 5);
        Pen::fillOutline(cr, look.hair, kLine);
    }
    if (look.style == Hair::Ponytail) {
        cairo_move_to(cr, cx - 6, cy - 3);
        cairo_curve_to(cr, cx - 13, cy - 4, cx - 12, cy + 5, cx - 9, cy + 7);
        cairo_curve_to(cr, cx - 9, cy + 3, cx - 8, cy, cx - 5, cy);
        cairo_close_path(cr);
        Pen::fillOutline(cr, look.hair, kLine);
    }
    if (look.style == Hair::Bun) {
        Pen::ellipse(cr, cx - 3, cy - 8.5, 3.6, 3.2);
        Pen::fillOutline(cr, look.hair, kLine);
    }
    if (look.style == Hair::Scarf) {
        // The scarf is one shape behind the whole head. The smaller oval painted over it further
        // down becomes the face opening.
        Pen::roundRect(cr, cx - 8.5, cy - 8.5, 16.5, 18.5, 8);
        Pen::fillOutline(cr, look.hair, kLine);
    }
    if (look.special == Special::Clown) {
        for (int i = 0; i < 3; ++i) {
            const std::uint32_t c[3] = {Pen::kOrange, Pen::kPink, Pen::kBlue};
            Pen::ellipse(cr, cx - 6.5 + i * 1.2, cy - 4 + i * 3.2, 3.2, 3.2);
            Pen::fillOutline(cr, c[i], 1.0);
            // The front tufts take the next colour of the list, so the two of a pair differ:
            // orange with pink first, blue with orange last.
            Pen::ellipse(cr, cx + 6.8 - i * 0.3, cy - 5 + i * 2.8, 2.4, 2.4);
            Pen::fillOutline(cr, c[(i + 1) % 3], 1.0);
        }
    }
    if (look.style == Hair::Scarf) {
        // An oval smaller than the usual head leaves a rim of scarf around the face, and no ear is
        // drawn because the scarf covers it.
        Pen::ellipse(cr, cx + 1.2, cy + 0.5, 5.8, 6.2);
        Pen::fillOutline(cr, look.skin, 1.0);
    } else {
        Pen::ellipse(cr, cx, cy, r, r);
        Pen::fillOutline(cr, look.skin, kLine);
        // An ear on the back side of the face.
        Pen::ellipse(cr, cx - 2.6, cy + 0.8, 1.6, 2.0);
        Pen::fillOutline(cr, Pen::shade(look.skin, -0.08), 1.0);
    }

    switch (look.style) {
    case Hair::Short:
    case Hair::Long:
    case Hair::Bun:
    case Hair::Ponytail:
    case Hair::Parted:
        // The clown's row says Short, but its tufts are already drawn, so the fringe is left out.
        if (look.special == Special::Clown) break;
        // One fringe serves five styles. What tells them apart is the shape painted behind the
        // head earlier or, for Parted, the line added after the switch.
        cairo_move_to(cr, cx - 7.4, cy + 1);
        cairo_curve_to(cr, cx - 8.5, cy - 8.5, cx + 4, cy - 10.5, cx + 7.6, cy - 2.5);
        cairo_curve_to(cr, cx + 4, cy - 4.5, cx + 1, cy - 4.8, cx - 1.2, cy - 3.2);
        cairo_curve_to(cr, cx - 2.5, cy - 1.5, cx - 3.5, cy + 0.5, cx - 4.2, cy + 2.5);
        cairo_close_path(cr);
        Pen::fillOutline(cr, look.hair, kLine);
        break;
    case Hair::Spiky:
        cairo_move_to(cr, cx - 7.4, cy + 1);
        cairo_line_to(cr, cx - 9.5, cy - 4);
        cairo_line_to(cr, cx - 6.0, cy - 6);
        cairo_line_to(cr, cx - 5.5, cy - 10);
        cairo_line_to(cr, cx - 1.5, cy - 7.6);
        cairo_line_to(cr, cx + 1.5, cy - 10.5);
        cairo_line_to(cr, cx + 3.5, cy - 7);
        cairo_line_to(cr, cx + 8.5, cy - 6.5);
        cairo_line_to(cr, cx + 6.8, cy - 3.2);
        cairo_curve_to(cr, cx + 3, cy - 4, cx, cy - 4, cx - 2, cy - 2);
        cairo_line_to(cr, cx - 4.2, cy + 2.5);
        cairo_close_path(cr);
        Pen::fillOutline(cr, look.hair, kLine);
        break;
    case Hair::Curly:
        // Curls over the crown and the back of the head only, so the face stays open.
        for (int i = 0; i < 6; ++i) {
            // With y pointing down, pi is the back of the head and 1.5 pi the crown. The six curls
            // run from 0.8 pi, low at the back, to 1.65 pi, just past the top.
            const double a = M_PI * (0.8 + i * 0.17);
            Pen::ellipse(cr, cx - 0.5 + 6.6 * std::cos(a), cy - 1.2 + 6.6 * std::sin(a), 3.2, 3.2);
            Pen::fillOutline(cr, look.hair, 1.0);
        }
        break;
    case Hair::Cap:
        cairo_move_to(cr, cx - 7.4, cy - 0.5);
        cairo_curve_to(cr, cx - 7.8, cy - 10, cx + 6.5, cy - 10, cx + 7.2, cy - 2.4);
        // The peak reaches 11.5 in front of the centre, well past the head's radius of 7.2.
        cairo_line_to(cr, cx + 11.5, cy - 1.8);
        cairo_curve_to(cr, cx + 11.5, cy - 3.6, cx + 9, cy - 4.4, cx + 6.6, cy - 4.4);
        cairo_line_to(cr, cx - 7.4, cy - 0.5);
        cairo_close_path(cr);
        Pen::fillOutline(cr, look.extra, kLine);
        break;
    case Hair::Bald:
        // A full beard instead.
        cairo_move_to(cr, cx - 3.4, cy + 0.6);
        cairo_curve_to(cr, cx - 3, cy + 9.5, cx + 7.5, cy + 9.5, cx + 7.2, cy + 1.4);
        cairo_curve_to(cr, cx + 5, cy + 3.4, cx, cy + 3.4, cx - 3.4, cy + 0.6);
        cairo_close_path(cr);
        Pen::fillOutline(cr, look.hair, 1.0);
        break;
    case Hair::Scarf:
        break;
    }
    if (look.style == Hair::Parted) {
        cairo_move_to(cr, cx - 2, cy - 6.5);
        cairo_curve_to(cr, cx + 1, cy - 5.4, cx + 4, cy - 5, cx + 6.5, cy - 3.4);
        Pen::stroke(cr, Pen::shade(look.hair, -0.25), 0.8);
    }

    // Eyes come after the front hair, so a fringe can't hide them, and the glasses come after the
    // eyes they frame.
    eyes(cr, cx + 0.6, cy - 0.6, face);
    if (look.glasses) {
        Pen::roundRect(cr, cx - 0.7, cy - 2.3, 3.2, 3.0, 1.2);
        Pen::roundRect(cr, cx + 3.0, cy - 2.3, 3.2, 3.0, 1.2);
        Pen::stroke(cr, Pen::kOutline, 0.8);
    }
    if (look.special == Special::Clown) {
        // The clown smiles unless it is sad or yawning. Only the mouth is changed: the eyes above
        // and the cheeks below still follow the real face, so a neutral clown gets no blush.
        mouth(cr, cx + 3.0, cy + 3.6, face == Face::Neutral || face == Face::Look ? Face::Happy : face);
        Pen::ellipse(cr, cx + 6.6, cy + 1.2, 2.2, 2.2);
        Pen::fillOutline(cr, look.extra, 1.0);
        // A tiny hat.
        Pen::roundRect(cr, cx - 2.4, cy - 12.5, 5.5, 5.5, 1.5);
        Pen::fillOutline(cr, Pen::kBlue, 1.0);
        cairo_move_to(cr, cx - 4.4, cy - 7.2);
        cairo_line_to(cr, cx + 5.0, cy - 7.2);
        Pen::stroke(cr, Pen::kOutline, 1.6);
    } else if (look.style != Hair::Bald) {
        mouth(cr, cx + 3.2, cy + 3.4, face);
    } else {
        mouth(cr, cx + 3.4, cy + 3.0, face);
    }
    if (face == Face::Happy) {
        Pen::ellipse(cr, cx + 5.8, cy + 1.6, 1.3, 0.8);
        Pen::fill(cr, Pen::kPink, 0.55);
    }
}

// Dino and Robot have bodies of their own and return from the first switch. The rest get the
// common shirt, on which the second switch adds the details of the remaining specials before
// ordinary clothes get a collar.
void torso(cairo_t* cr, const Look& look, double by)
{
    // Both edges move with the bob, so the torso keeps its height of 16.5 and never stretches.
    const double top = -27 + by, bottom = -10.5 + by;
    switch (look.special) {
    case Special::Dino:
        // The tail belongs to the body so it sways with it.
        cairo_move_to(cr, -4, bottom - 5);
        cairo_curve_to(cr, -10, bottom - 4, -14, bottom - 1, -17, bottom + 1.5);
        cairo_curve_to(cr, -12, bottom + 2, -8, bottom + 1.5, -3, bottom - 1);
        cairo_close_path(cr);
        Pen::fillOutline(cr, look.shirt, kLine);
        for (int i = 0; i < 3; ++i) {
            const double sy = top + 3 + i * 4.5;
            cairo_move_to(cr, -6, sy - 1.8);
            cairo_line_to(cr, -9.5, sy);
            cairo_line_to(cr, -6, sy + 1.8);
            cairo_close_path(cr);
            Pen::fillOutline(cr, look.extra, 1.0);
        }
        // Painted after the tail and the back spikes, so their roots disappear under the body.
        Pen::roundRect(cr, -7, top, 14, bottom - top + 1, 6);
        Pen::fillOutline(cr, look.shirt, kLine);
        Pen::roundRect(cr, -1, top + 4, 7, bottom - top - 5, 3.5);
        Pen::fill(cr, 0xD8EFA7);
        return;
    case Special::Robot:
        Pen::roundRect(cr, -6.8, top, 13.6, bottom - top, 2.5);
        Pen::fillOutline(cr, look.shirt, kLine);
        Pen::roundRect(cr, -2.6, top + 3.5, 7, 6, 1.5);
        Pen::fillOutline(cr, Pen::shade(look.shirt, -0.25), 1.0);
        Pen::ellipse(cr, -0.6, top + 6.5, 0.9, 0.9);
        Pen::fill(cr, Pen::kRed);
        Pen::ellipse(cr, 2.4, top + 6.5, 0.9, 0.9);
        Pen::fill(cr, Pen::kGreen);
        return;
    default:
        break;
    }
    Pen::roundRect(cr, -6, top, 12, bottom - top, 4.5);
    Pen::fillOutline(cr, look.shirt, kLine);
    switch (look.special) {
    case Special::Ninja:
        cairo_move_to(cr, -6, bottom - 6);
        cairo_line_to(cr, 6, bottom - 6);
        Pen::stroke(cr, look.extra, 1.8);
        return;
    case Special::Clown:
        for (auto [dx, dy] : {std::pair{-2.5, 5.0}, {2.5, 8.5}, {-1.5, 11.5}, {3.0, 3.5}}) {
            Pen::ellipse(cr, dx, top + dy, 1.1, 1.1);
            Pen::fill(cr, look.extra);
        }
        // The ruff is four overlapping ovals along the neckline, from -4.5 to 4.5.
        for (int i = 0; i < 4; ++i) {
            Pen::ellipse(cr, -4.5 + i * 3, top + 0.5, 2.1, 1.6);
            Pen::fillOutline(cr, 0xFFFFFF, 0.9);
        }
        return;
    case Special::Alien:
        cairo_move_to(cr, -4.5, top + 0.5);
        cairo_line_to(cr, 0.5, top + 5);
        cairo_line_to(cr, 5, top + 0.5);
        Pen::stroke(cr, look.extra, 1.6);
        Pen::star(cr, 2.5, top + 9, 2.2, 5, 0.45);
        Pen::fill(cr, Pen::kOrange);
        return;
    default:
        break;
    }
    // Collar, plus a tie on the suit.
    cairo_move_to(cr, -1, top + 0.4);
    cairo_line_to(cr, 1.8, top + 3);
    cairo_line_to(cr, 4.5, top + 0.4);
    // A paper-coloured shirt takes the opposite shading from the others, because a pale collar
    // wouldn't stand out on it.
    Pen::stroke(cr, Pen::shade(look.shirt, look.shirt == Pen::kPaper ? -0.3 : 0.45), 1.2);
    // Both conditions are needed, as other looks use extra for something else. A new Parted look
    // with a different extra keeps an open collar.
    if (look.extra == Pen::kRed && look.style == Hair::Parted) {
        cairo_move_to(cr, 1.8, top + 3);
        cairo_line_to(cr, 0.6, top + 8);
        cairo_line_to(cr, 1.8, top + 10);
        cairo_line_to(cr, 3.0, top + 8);
        cairo_close_path(cr);
        Pen::fillOutline(cr, look.extra, 0.8);
    }
    if (look.style == Hair::Scarf) {
        // A bright vest over the shirt.
        Pen::roundRect(cr, -6, top + 3, 12, bottom - top - 3, 3.5);
        Pen::fillOutline(cr, look.extra, kLine);
        cairo_move_to(cr, -6, top + 9.5);
        cairo_line_to(cr, 6, top + 9.5);
        Pen::stroke(cr, Pen::kPaper, 1.4);
    }
}

// Paints the figure above the hips from back to front: back arm, torso, head and front arm. The
// order gives the depth, so a new part has to go in at its proper layer.
void drawBody(cairo_t* cr, const Look& look, const Pose& p)
{
    const double by = p.bob;
    const double shoulderY = -24.5 + by;
    const std::uint32_t hand = look.special == Special::Ninja ? 0x34344A : look.skin;
    const std::uint32_t sleeve = look.special == Special::Robot ? Pen::shade(look.shirt, -0.1) : look.shirt;
    // The dinosaur gets shorter arms. The same reach is used for both arms and for placing the
    // watch.
    const double reach = look.special == Special::Dino ? 4.0 : 5.5;
    arm(cr, -1.5, shoulderY, p.armBack, p.elbowBack, Pen::shade(sleeve, -0.18), Pen::shade(hand, -0.12), reach);
    torso(cr, look, by);
    // The head follows the bob and moves forward with the lean. headDrop is added because down is
    // positive.
    const double headX = 1.0 + p.lean, headY = -33.5 + by + p.headDrop;
    // The front arm is painted once, either here or after the head. Raised arms go behind the
    // head, since they would otherwise cross the face.
    if (p.armsUp) arm(cr, 1.0, shoulderY, p.armFront, p.elbowFront, sleeve, hand, reach);
    head(cr, look, p, headX, headY);
    if (!p.armsUp) arm(cr, 1.0, shoulderY, p.armFront, p.elbowFront, sleeve, hand, reach);
    // A watch on the raised wrist.
    if (p.face == Face::Look && look.special == Special::None) {
        // Repeats the elbow calculation of arm() to find the forearm, then goes 0.7 of the way
        // along it. If the arm's geometry changes there, it must change here too, or the watch
        // leaves the wrist.
        const double ex = 1.0 + reach * std::sin(p.armFront), ey = shoulderY + reach * std::cos(p.armFront);
        const double a2 = p.armFront + p.elbowFront;
        Pen::ellipse(cr, ex + 0.7 * reach * std::sin(a2), ey + 0.7 * reach * std::cos(a2), 1.4, 1.4);
        Pen::fillOutline(cr, Pen::kPaper, 0.8);
    }
}

std::string two(int n)
{
    char buf[16];
    // Pads to two digits, so 3 becomes "03" and names with frames up to 99 sort in frame order.
    std::snprintf(buf, sizeof buf, "%02d", n);
    return buf;
}

} // namespace

// Adds 35 drawings for each character: 8 for Walk, 10 for Happy, 8 for Sad, 3 for Idle01 and 6 for
// Idle02.
void CharacterRig::addBodies(SpriteSheet& sheet, const std::vector<int>& characters)
{
    for (int c : characters) {
        // Character numbers start at 1 and index the table directly, so the caller must pass only
        // 1 to 15.
        const Look look = kLooks[c - 1];
        for (const auto& a : AnimationTable::all()) {
            for (int f = 1; f <= AnimationTable::bodyFrames(a); ++f) {
                const Pose p = pose(a.name, f);
                // Names look like Walk_03body_05. The box must hold the tallest pose: at the top
                // of the hop, the alien's head is at -38.5 and its antennae end near -53.6, inside
                // the limit of -60. Look and pose are captured by value, so the function doesn't
                // depend on the loop's variables.
                sheet.add(a.name + "_" + two(c) + "body_" + two(f), -24, -60, 24, 4,
                          [look, p](cairo_t* cr) { drawBody(cr, look, p); });
            }
        }
    }
}

// Takes no character list: one set of 30 drawings fits everybody. The frame count comes from the
// legs column of the table, which differs from the body's for both idle animations.
void CharacterRig::addLegs(SpriteSheet& sheet)
{
    for (const auto& a : AnimationTable::all()) {
        for (int f = 1; f <= AnimationTable::legsFrames(a); ++f) {
            const Pose p = legsPose(a.name, f);
            sheet.add(a.name + "_legs_" + two(f), -16, -24, 16, 4, [p](cairo_t* cr) { drawLegs(cr, p); });
        }
    }
}

} // namespace bake
