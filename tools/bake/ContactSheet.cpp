/*
 * Reads the baked sheets back from disk and composes them into PNG pictures of people, desks,
 * effects and the title scene. A Library loads the atlases and their JSON tables once; each block
 * of write() then opens a canvas, draws named regions through Library::draw or person(), and
 * closes it with save(). Scene coordinates are points, and a region is placed by its anchor.
 * Nothing is depth sorted, so the order of the draw calls decides what covers what.
 */
#include "ContactSheet.h"

#include "AnimationTable.h"
#include "Pen.h"

#include <cairo.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>

namespace bake {

namespace {

// The atlas pointer is borrowed from Library::surfaces_, so an entry is good only while its
// Library lives. The last four values are points relative to the anchor.
struct Tex {
    cairo_surface_t* atlas;
    double sx, sy, sw, sh; // atlas pixels
    double left, top, right, bottom;
};

class Library {
public:
    Library(const std::filesystem::path& game, int scale) : scale_(scale)
    {
        // Region names from all seven sheets share one map, so a name found twice resolves to the
        // later sheet in this list. A PNG that cannot be read ends the constructor with an
        // exception.
        for (const char* sheet : {"background1", "background2", "title1", "title2", "effects", "field", "characters"}) {
            auto png = game / (std::string(sheet) + "x" + std::to_string(scale) + ".png");
            cairo_surface_t* s = cairo_image_surface_create_from_png(png.c_str());
            if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) throw std::runtime_error("cannot read " + png.string());
            surfaces_.push_back(s);
            std::ifstream in(game / (std::string(sheet) + ".json"));
            auto table = nlohmann::json::parse(in);
            const double w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
            for (const auto& r : table) {
                // uv holds fractions of the atlas, turned into pixels below: on a 1024 wide atlas,
                // 0.25 to 0.5 gives sx 256 and sw 256. xy is kept as it stands.
                auto uv = r["uv"].get<std::vector<double>>();
                auto xy = r["xy"].get<std::vector<double>>();
                tex_[r["name"].get<std::string>()] =
                    Tex{s, uv[0] * w, uv[1] * h, (uv[2] - uv[0]) * w, (uv[3] - uv[1]) * h, xy[0], xy[1], xy[2], xy[3]};
            }
        }
    }
    ~Library()
    {
        for (auto* s : surfaces_) cairo_surface_destroy(s);
    }

    // Draws a region with its anchor at (x, y) in points.
    void draw(cairo_t* cr, const std::string& name, double x, double y, double scale = 1, bool mirror = false,
              double alpha = 1) const
    {
        auto it = tex_.find(name);
        if (it == tex_.end()) {
            std::fprintf(stderr, "contact: no region %s\n", name.c_str());
            return;
        }
        const Tex& t = it->second;
        cairo_save(cr);
        cairo_translate(cr, x, y);
        // The flip is applied outside the offset to left and top, so a mirrored region turns about
        // its anchor and a person's legs and body stay aligned.
        cairo_scale(cr, mirror ? -scale : scale, scale);
        cairo_translate(cr, t.left, t.top);
        // From here one unit is one atlas pixel. On a canvas of the same scale the factors cancel,
        // so unscaled art keeps its pixel size.
        cairo_scale(cr, 1.0 / scale_, 1.0 / scale_);
        // The source is the whole atlas, shifted to bring the region's corner to 0,0; the clip
        // keeps its neighbours out.
        cairo_rectangle(cr, 0, 0, t.sw, t.sh);
        cairo_clip(cr);
        cairo_set_source_surface(cr, t.atlas, -t.sx, -t.sy);
        cairo_paint_with_alpha(cr, alpha);
        cairo_restore(cr);
    }
    // Throws std::out_of_range for an unknown name, where draw() reports it on stderr and carries
    // on.
    double width(const std::string& name) const
    {
        const Tex& t = tex_.at(name);
        return t.right - t.left;
    }

private:
    int scale_;
    std::vector<cairo_surface_t*> surfaces_;
    std::map<std::string, Tex> tex_;
};

std::string two(int n)
{
    char b[16];
    std::snprintf(b, sizeof b, "%02d", n);
    return b;
}

// Stacks shadow, legs and body on one foot point, the body last so that it covers the legs where
// they meet. mirror does not reach the shadow.
void person(const Library& lib, cairo_t* cr, int character, const std::string& anim, int legs, int body, double x,
            double y, double scale = 1, bool mirror = false)
{
    lib.draw(cr, "shadow_character", x, y, scale);
    lib.draw(cr, anim + "_legs_" + two(legs), x, y, scale, mirror);
    lib.draw(cr, anim + "_" + two(character) + "body_" + two(body), x, y, scale, mirror);
}

// Returns a context in points and the surface through s. The caller owns both until save()
// releases them. At scale 2, 568 by 384 points make 1136 by 768 pixels.
cairo_t* canvas(cairo_surface_t*& s, double w, double h, int scale, std::uint32_t bg)
{
    s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(w * scale), static_cast<int>(h * scale));
    cairo_t* cr = cairo_create(s);
    cairo_scale(cr, scale, scale);
    Pen::color(cr, bg);
    cairo_paint(cr);
    return cr;
}

void save(cairo_t* cr, cairo_surface_t* s, const std::filesystem::path& path)
{
    cairo_destroy(cr);
    cairo_surface_write_to_png(s, path.c_str());
    cairo_surface_destroy(s);
}

} // namespace

// scale picks the sheet files and also sets the canvas resolution, which is why one Library can
// serve all the pictures.
void ContactSheet::write(const std::filesystem::path& game, const std::filesystem::path& out, int scale)
{
    std::filesystem::create_directories(out);
    Library lib(game, scale);

    // Every frame of every animation, one character per row: walk and happy in one picture, sad
    // and the idles in another, five characters each, small enough to read at full size.
    {
        const std::vector<std::vector<std::string>> groups = {{"Walk", "Happy"}, {"Sad", "Idle01", "Idle02"}};
        const double cell = 30, row = 50;
        for (size_t g = 0; g < groups.size(); ++g)
            for (int set = 0; set < 3; ++set) {
                // The canvas width must be known before drawing, so columns are counted first,
                // with the same name test as the drawing loop.
                int columns = 0;
                for (const auto& a : AnimationTable::all())
                    for (const auto& n : groups[g])
                        if (a.name == n) columns += AnimationTable::bodyFrames(a);
                cairo_surface_t* s;
                cairo_t* cr = canvas(s, columns * cell + 20, 5 * row + 10, scale, Pen::kPaper);
                for (int k = 0; k < 5; ++k) {
                    const int c = set * 5 + k + 1;
                    int col = 0;
                    for (const auto& a : AnimationTable::all()) {
                        bool in = false;
                        for (const auto& n : groups[g]) in = in || a.name == n;
                        if (!in) continue;
                        for (int f = 1; f <= AnimationTable::bodyFrames(a); ++f) {
                            // The legs frame shown with this body frame the first time it appears.
                            int legs = 1;
                            // Pairs the two lists by step: with body 1, 1, 2 and legs 4, 5, 6,
                            // body frame 2 gets legs 6. A body frame that no step uses keeps legs
                            // 1.
                            for (size_t i = 0; i < a.body.size(); ++i)
                                if (a.body[i] == f) { legs = a.legs[i]; break; }
                            person(lib, cr, c, a.name, legs, f, 20 + col * cell, row * (k + 1));
                            ++col;
                        }
                    }
                }
                save(cr, s, out / ("people" + std::to_string(g + 1) + "_" + std::to_string(set + 1) + ".png"));
            }
    }

    // The town field at 568 x 384 with all eight desks, queues and props as the field lays them out.
    {
        const double W = 568, top = 0;
        cairo_surface_t* s;
        cairo_t* cr = canvas(s, W, 384, scale, 0x000000);
        const double rightX = W - lib.width("background_right");
        lib.draw(cr, "background_right", rightX, top);
        // Placed 2 points further right than the two widths call for and drawn after the right
        // part, so it wins where they overlap.
        lib.draw(cr, "background_left", W - (lib.width("background_left") + lib.width("background_right")) + 2, top);
        lib.draw(cr, "street", 0, top);
        const double captionX = W - (lib.width("background_left") + lib.width("background_right")) + 2 + 182;
        const double captionY[3] = {110, 208, 276};
        for (int i = 0; i < 3; ++i) lib.draw(cr, "Field_text" + two(i + 1), captionX, top + captionY[i]);
        struct Prop { const char* image; const char* shadow; double x, y; };
        const Prop props[] = {{"building", "shadow_building", 14, 122}, {"bin", "shadow_character", 26, 137},
                              {"tree", "shadow_character", 13, 220}, {"tree", "shadow_character", 4, 336},
                              {"tree", "shadow_character", 8, 400}};
        for (const auto& p : props) lib.draw(cr, p.shadow, p.x, top + p.y);
        for (int i = 0; i < 8; ++i)
            lib.draw(cr, "DeskShadow_01", i < 4 ? W - 200 : W - 80, top + 120 + (i % 4) * 68);
        for (const auto& p : props) lib.draw(cr, p.image, p.x, top + p.y);
        lib.draw(cr, "duck", 4, top + 293);
        const int roles[8] = {0, 3, 6, 9, 12, 14, 7, 10};
        for (int i = 0; i < 8; ++i) {
            // Must match the desk shadows above: two columns of four, so i = 6 stands at x 488, y
            // 120 + 2 * 68 = 256. Queue places step 5 points left and alternate 5 above and 5
            // below that line.
            const double dx = i < 4 ? W - 200 : W - 80, dy = top + 120 + (i % 4) * 68;
            // A short queue, the further people drawn first.
            for (int q = 3; q >= 0; --q)
                person(lib, cr, 1 + (i * 4 + q) % 15, q % 2 ? "Idle01" : "Idle02", 1, 1 + q % 3, dx - 21 - 5 * q,
                       dy + ((q % 2) ? 5 : -5));
            lib.draw(cr, "Desk_" + two(roles[i] + 1), dx, dy);
        }
        person(lib, cr, 7, "Walk", 3, 3, 46, top + 60);
        person(lib, cr, 9, "Happy", 5, 5, 440, top + 160);
        person(lib, cr, 13, "Sad", 2, 2, 200, top + 340, 1, true);
        // The foot point of the last desk, i = 7, so the blast is painted over that desk.
        lib.draw(cr, "Explosion_06", W - 80, top + 324);
        save(cr, s, out / "field.png");
    }

    // The fifteen desks in catalogue order, with a person queued at each.
    {
        cairo_surface_t* s;
        cairo_t* cr = canvas(s, 8 * 70, 2 * 80, scale, Pen::kPath);
        for (int i = 0; i < 15; ++i) {
            const double x = 35 + (i % 8) * 70, y = 68 + (i / 8) * 80;
            lib.draw(cr, "DeskShadow_01", x, y);
            person(lib, cr, 1 + i, "Idle01", 1, 1, x - 21, y - 5);
            lib.draw(cr, "Desk_" + two(i + 1), x, y);
        }
        save(cr, s, out / "desks.png");
    }

    // The desk explosion frame by frame over a desk, and a confetti fan with its glow.
    {
        cairo_surface_t* s;
        cairo_t* cr = canvas(s, 17 * 70 + 20, 200, scale, Pen::kPath);
        for (int f = 1; f <= 17; ++f) {
            const double x = 45 + (f - 1) * 70;
            lib.draw(cr, "DeskShadow_01", x, 110);
            if (f < 4) lib.draw(cr, "Desk_05", x, 110);
            lib.draw(cr, "Explosion_" + two(f), x, 110);
        }
        lib.draw(cr, "Glow_01", 1180, 170);
        // The remainders scatter the pieces alike on each run: i = 5 gives x 1160 - 5 = 1155 and y
        // 150 + 25 - 20 = 155.
        for (int i = 0; i < 20; ++i)
            lib.draw(cr, "Confetti" + std::to_string(1 + i % 8), 1160 - (i * 37 % 90), 150 + ((i * 53) % 40) - 20);
        lib.draw(cr, "Highlight_01", 40, 170);
        save(cr, s, out / "effects.png");
    }

    // The title scene with walkers on both sides, shrinking into the door.
    {
        cairo_surface_t* s;
        cairo_t* cr = canvas(s, 568, 384, scale, 0x000000);
        lib.draw(cr, "title_background_left", 0, 0);
        lib.draw(cr, "title_background_right", 510, 0);
        lib.draw(cr, "title_background", 28, 0);
        const double mx = 294, my = 284;
        for (int i = 0; i < 6; ++i) {
            // With the origin at the door, positions are distances from it: -300 to -75 on the
            // left, 300 to 75 on the right.
            cairo_save(cr);
            cairo_translate(cr, mx, my);
            lib.draw(cr, "shadow_character", -300 + i * 45, 0, 0.8);
            person(lib, cr, 1 + i * 2, "Walk", 1 + i, 1 + i, -300 + i * 45, 0, 0.8);
            // Four frames ahead of the left side, wrapping within 1 to 8: i = 0 shows frame 5, i =
            // 4 frame 1.
            person(lib, cr, 2 + i * 2, "Walk", 1 + (i + 4) % 8, 1 + (i + 4) % 8, 300 - i * 45, 0, 0.8, true);
            cairo_restore(cr);
        }
        person(lib, cr, 3, "Walk", 2, 2, mx - 4, my - 4, 0.75);
        lib.draw(cr, "title_foreground_trees", 90, 234);
        lib.draw(cr, "doorway", 53, 103);
        lib.draw(cr, "title_cloud", 0, 50, 1, false, 0.5);
        lib.draw(cr, "title_cloud", 300, 30, 1, false, 0.5);
        // A close look at the doorway, where the walkers go in.
        cairo_surface_t* zoom = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 120 * 4, 90 * 4);
        cairo_t* zc = cairo_create(zoom);
        // One unit is now one pixel of s, and a point covers 4 output pixels at any canvas scale.
        // The window is 120 by 90 points from 235, 205. This has to happen before save() destroys
        // s.
        cairo_scale(zc, 4.0 / scale, 4.0 / scale);
        cairo_surface_flush(s);
        cairo_set_source_surface(zc, s, -235.0 * scale, -205.0 * scale);
        // The filter belongs to the source pattern, so it is set after the source. It keeps the
        // enlarged pixels hard edged instead of smoothed.
        cairo_pattern_set_filter(cairo_get_source(zc), CAIRO_FILTER_NEAREST);
        cairo_paint(zc);
        cairo_destroy(zc);
        cairo_surface_write_to_png(zoom, (out / "doorway.png").c_str());
        cairo_surface_destroy(zoom);
        save(cr, s, out / "title.png");
    }
}

} // namespace bake
