// orvane-art: renders and lists the symbols of the art library, so artists and reviewers can
// look at what the game will show without running it.
#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "nubo/platform/display/ArtLibrary.h"
#include "nubo/platform/display/ArtLibraryError.h"
#include "nubo/platform/vector/CairoRenderer.h"
#include "nubo/platform/display/Clip.h"
#include "nubo/platform/display/DisplayContainer.h"
#include "nubo/platform/display/Shape.h"
#include "nubo/platform/display/TextField.h"

namespace fs = std::filesystem;
using namespace nubo;

namespace {

// usageError prints this after its own message, so a wrong command line shows the specific
// complaint first and the full syntax below it, both on standard error.
const char* kUsage =
    "usage: orvane-art SYMBOL [--frame N] [--scale S] -o OUT.png\n"
    "       orvane-art --sheet [--scale S] -o OUT.png\n"
    "       orvane-art --list\n"
    "options: --art DIR reads another art library\n";

// Gives 2 as the exit status for a wrong command line, while failures in loading, drawing or
// saving give 1, so a calling script can tell them apart. main returns this value directly.
int usageError(const std::string& message) {
    std::cerr << "orvane-art: " << message << "\n" << kUsage;
    return 2;
}

// The source tree's library: beside the executable when installed, else where it was built from.
fs::path defaultArtDir(const char* argv0) {
    // The error_code overloads report failure through ec instead of throwing, because this runs
    // outside main's try block. Where /proc/self/exe can't be resolved, the path comes from argv0,
    // made absolute.
    std::error_code ec;
    fs::path exe = fs::canonical("/proc/self/exe", ec);
    if (ec) exe = fs::absolute(argv0, ec);
    const fs::path dir = exe.parent_path();
    // Looks beside the executable, then one and two levels up, and the first existing directory
    // wins. For /x/build/bin/orvane-art that means /x/build/bin/assets/art, /x/build/assets/art
    // and /x/assets/art.
    for (const fs::path& p : {dir / "assets" / "art", dir / ".." / "assets" / "art", dir / ".." / ".." / "assets" / "art"})
        if (fs::is_directory(p, ec)) return p;
#ifdef ORVANE_SOURCE_ART
    // The fallback is returned unchecked. main tests that it is a directory before loading, so a
    // missing library ends in a message that names the path.
    return ORVANE_SOURCE_ART;
#else
    return dir / "assets" / "art";
#endif
}

std::string join(const std::vector<std::string>& items) {
    std::string out;
    // The comma depends on text already being in out, so it falls between items and not before the
    // first. An empty list gives an empty string.
    for (const auto& s : items) out += (out.empty() ? "" : ",") + s;
    return out;
}

// Writes the labels as name:frame pairs, so labels open at frame 1 and shut at frame 9 read
// "open:1,shut:9". Both --list and the sheet's detail line use it.
std::string labelsText(const ArtLibrary::SymbolInfo& info) {
    std::vector<std::string> parts;
    for (const auto& l : info.labels) parts.push_back(l.name + ":" + std::to_string(l.frame));
    return join(parts);
}

// The last step of both drawing modes. savePng reports failure as a non-empty string, which
// becomes a message and exit status 1.
int saveOrFail(CairoRenderer& r, const DisplayObject& root, const std::string& out) {
    r.render(root);
    const std::string err = r.savePng(out);
    if (!err.empty()) {
        std::cerr << "orvane-art: " << err << "\n";
        return 1;
    }
    return 0;
}

int renderSymbol(const ArtLibrary& lib, const std::string& name, int frame, double scale, const std::string& out) {
    auto clip = lib.create(name);
    if (!clip) {
        std::cerr << "orvane-art: no symbol \"" << name << "\" in the library\n";
        return 1;
    }
    // Frames count from 1, and the test comes before gotoAndStop so that the clip is asked only
    // for a frame it has. With 4 frames, 0 and 5 are refused.
    if (frame < 1 || frame > clip->totalFrames()) {
        std::cerr << "orvane-art: frame " << frame << " is outside 1.." << clip->totalFrames() << " of " << name
                  << "\n";
        return 1;
    }
    // The jump has to come before getBounds, because the picture is sized for this frame and
    // another frame may draw a different area.
    clip->gotoAndStop(frame);
    // The picture covers the symbol's origin and everything it draws.
    Rect box = clip->getBounds(clip.get()).united(Rect{0, 0, 1, 1});
    box = box.inflated(1, 1);  // room for the antialiased edge
    auto root = std::make_shared<DisplayContainer>();
    root->addChild(clip);
    // Brings the top-left corner of the box to the corner of the picture. If the box starts at x =
    // -11, the clip moves to x = 11, and what it draws left of its own origin stays visible.
    clip->setPosition(-box.x, -box.y);
    // Rounding up keeps a partly covered last pixel: a box 20.3 wide at scale 2 needs 40.6 and
    // gets 41 pixels. The floor of 1 prevents a picture without any width.
    const int w = std::max(1, static_cast<int>(std::ceil(box.width * scale)));
    const int h = std::max(1, static_cast<int>(std::ceil(box.height * scale)));
    CairoRenderer r(w, h, scale);
    return saveOrFail(r, *root, out);
}

std::shared_ptr<TextField> label(const std::string& text, double x, double y, double width, double size,
                                 bool bold, std::uint32_t color) {
    auto t = std::make_shared<TextField>();
    t->setFont(bold ? "Comfortaa" : "Lato");
    t->setBold(bold);
    t->setSize(size);
    t->setColor(color);
    t->setAlign(TextAlign::Center);
    t->setMultiline(true);
    t->setWordWrap(true);
    // The box is three times the font size high, which leaves room for a long name to wrap: 39
    // units at size 13, 30 at size 10.
    t->setBox(width, size * 3);
    t->setText(text);
    t->setPosition(x, y);
    return t;
}

int renderSheet(const ArtLibrary& lib, double scale, const std::string& out) {
    const auto symbols = lib.symbols();
    // The thumbnail area takes 150 of a cell's 210 units in height. The remainder holds the margin
    // and the two text lines, so a change to kThumbH moves the labels as well.
    constexpr double kCellW = 240, kCellH = 210, kThumbW = 220, kThumbH = 150, kPad = 10;
    // The factor 1.4 favours more columns than rows, up to 5. Ten symbols give the root of 14,
    // about 3.7, so 4 columns. With no symbols the lower limit of 1 keeps the row division below
    // from dividing by zero.
    const int columns = std::max(1, std::min(5, static_cast<int>(std::ceil(std::sqrt(symbols.size() * 1.4)))));
    // Division that rounds up: 10 symbols in 4 columns give 13 / 4 = 3 rows. An empty library
    // still gets one blank row.
    const int rows = std::max(1, static_cast<int>((symbols.size() + columns - 1) / columns));
    const double sheetW = columns * kCellW + 2 * kPad, sheetH = rows * kCellH + 2 * kPad;

    auto root = std::make_shared<DisplayContainer>();
    auto paper = std::make_shared<Shape>();
    paper->graphics().beginFill(0xFFF8EC);
    paper->graphics().drawRect(0, 0, sheetW, sheetH);
    paper->graphics().endFill();
    root->addChild(paper);

    for (std::size_t i = 0; i < symbols.size(); ++i) {
        const auto& info = symbols[i];
        // Cells fill from left to right, then downwards. With 4 columns, index 6 is column 2 of
        // row 1, so its corner is at 490, 220.
        const double cx = kPad + (i % columns) * kCellW, cy = kPad + (i / columns) * kCellH;
        auto card = std::make_shared<Shape>();
        card->graphics().lineStyle(1, 0xD9CDB8);
        card->graphics().beginFill(0xE3F3FA);  // a sky tint, so white art shows
        card->graphics().drawRoundRect(cx + 4, cy + 4, kCellW - 8, kCellH - 8, 12);
        card->graphics().endFill();
        root->addChild(card);

        if (auto clip = lib.create(info.name)) {
            const Rect b = clip->getBounds(clip.get());
            if (!b.isEmpty()) {
                // Takes the tightest of three limits so the whole symbol fits and small art grows
                // to double size at most. A 440 by 100 symbol gets 0.5 from its width, and a 20 by
                // 20 one stops at 2. Empty bounds are kept out because their sizes are divisors
                // here.
                const double fit = std::min({2.0, kThumbW / b.width, kThumbH / b.height});
                clip->setScale(fit);
                // Centres the drawn area rather than the origin, which may lie anywhere in the
                // art. With bounds from x = -10, 40 wide and fit 2, the middle is at 10, so the
                // origin goes 20 units left of the cell's middle.
                clip->setPosition(cx + kCellW / 2 - (b.x + b.width / 2) * fit, cy + 10 + kThumbH / 2 - (b.y + b.height / 2) * fit);
                clip->stop();
            }
            root->addChild(clip);
        }
        root->addChild(label(info.name, cx + 6, cy + kThumbH + 14, kCellW - 12, 13, true, 0x2B2D42));
        std::string detail = "frames=" + std::to_string(info.frames);
        if (!info.labels.empty()) detail += "  labels=" + labelsText(info);
        root->addChild(label(detail, cx + 6, cy + kThumbH + 32, kCellW - 12, 10, false, 0x5C5F73));
    }
    const int w = static_cast<int>(std::ceil(sheetW * scale)), h = static_cast<int>(std::ceil(sheetH * scale));
    CairoRenderer r(w, h, scale);
    return saveOrFail(r, *root, out);
}

} // namespace

// Reads the whole command line first, then checks that it asks for exactly one mode, and only then
// loads the library. A usage mistake is therefore reported without touching the art directory.
int main(int argc, char** argv) {
    std::string symbol, out, artDir;
    bool sheet = false, list = false;
    int frame = 1;
    double scale = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Captures i by reference and advances it, so the loop doesn't read the value again as an
        // argument of its own. Returns null when the option is the last argument. The value isn't
        // inspected, so one that starts with a dash is accepted too.
        auto value = [&](const char* what) -> const char* {
            if (i + 1 >= argc) return nullptr;
            (void)what;
            return argv[++i];
        };
        if (a == "--version") {
            std::printf("orvane-art %s\n", ORVANE_VERSION);
            return 0;
        } else if (a == "--sheet") {
            sheet = true;
        } else if (a == "--list") {
            list = true;
        } else if (a == "--frame" || a == "--scale" || a == "-o" || a == "--art") {
            const char* v = value(a.c_str());
            if (!v) return usageError(a + " needs a value");
            char* end = nullptr;
            if (a == "--frame") {
                const long n = std::strtol(v, &end, 10);
                // The end pointer must have moved and must stand on the terminator, so both an
                // empty value and "3x" are refused. The upper limit waits for renderSymbol, which
                // knows the frame count.
                if (*end || end == v) return usageError("--frame needs a whole number, not \"" + std::string(v) + "\"");
                frame = static_cast<int>(n);
            } else if (a == "--scale") {
                scale = std::strtod(v, &end);
                // Written as !(scale > 0) so that "nan", which strtod accepts, is refused as well:
                // comparisons with it are false. "inf" fails the upper limit.
                if (*end || end == v || !(scale > 0) || scale > 16)
                    return usageError("--scale needs a number above 0 and at most 16, not \"" + std::string(v) + "\"");
            } else if (a == "-o") {
                out = v;
            } else {
                artDir = v;
            }
        } else if (!a.empty() && a[0] == '-') {
            return usageError("unknown option " + a);
        } else if (symbol.empty()) {
            symbol = a;
        } else {
            return usageError("one symbol at a time (got \"" + symbol + "\" and \"" + a + "\")");
        }
    }
    // Counts the requested modes so that none and several can be told apart: a symbol name
    // together with --sheet makes 2 and is refused.
    const int modes = (sheet ? 1 : 0) + (list ? 1 : 0) + (symbol.empty() ? 0 : 1);
    if (modes != 1) return usageError(modes == 0 ? "say what to do" : "choose one of SYMBOL, --sheet, --list");
    // Only the two drawing modes write a picture; --list prints to standard output and needs no
    // path.
    if (!list && out.empty()) return usageError("-o OUT.png is needed");

    ArtLibrary lib;
    const fs::path dir = artDir.empty() ? defaultArtDir(argv[0]) : fs::path(artDir);
    try {
        // Thrown rather than printed here so that a wrong directory takes the same way out as a
        // library that fails to load: one message and status 1.
        if (!fs::is_directory(dir)) throw ArtLibraryError(dir.string() + ": not a directory");
        lib.loadDirectory(dir);
    } catch (const std::exception& e) {
        std::cerr << "orvane-art: " << e.what() << "\n";
        return 1;
    }

    if (list) {
        for (const auto& info : lib.symbols())
            std::cout << info.name << " frames=" << info.frames << " labels=" << labelsText(info)
                      << " instances=" << join(info.instances) << "\n";
        return 0;
    }
    if (sheet) return renderSheet(lib, scale, out);
    return renderSymbol(lib, symbol, frame, scale, out);
}
