// orvane-share-pictures: renders the role share pictures (1200 x 630) from their art-library
// symbols "SharePicture_<Name>" into <out>/share/<Name>.png, so the share sheets get real bitmaps.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "nubo/platform/display/ArtLibrary.h"
#include "nubo/platform/vector/CairoRenderer.h"
#include "nubo/platform/display/Clip.h"
#include "nubo/platform/display/Stage.h"
#include "nubo/platform/vector/TextEngine.h"

namespace fs = std::filesystem;

namespace {

constexpr int WIDTH = 1200;
constexpr int HEIGHT = 630;

// A name added here needs a symbol in the art library as well, or the run ends with exit code 1.
// The list is built on the first call and lives until the program ends, so the reference stays
// valid.
const std::vector<std::string>& pictureNames() {
    static const std::vector<std::string> names{
        "Retail",      "Marketing", "HR",          "Field_Services", "Sales",         "Customer_Services",
        "Legal",       "Engineering", "IT",        "Finance",        "Exec_Support",  "Procurement",
        "Digital",     "Corporate_Affairs", "Managed_Services", "HR_tw", "Field_Services_tw", "Procurement_tw"};
    return names;
}

int usage() {
    std::fprintf(stderr, "usage: orvane-share-pictures --art DIR --out DIR [--fonts DIR]\n");
    return 2;
}

} // namespace

// Exit codes: 0 when the pictures were all written, 1 when a picture failed or an exception ended
// the run, 2 for bad arguments.
int main(int argc, char** argv) {
    fs::path art, out, fonts;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Every option takes a value, so an argument in last place here is an error; the ++i below
        // steps over the value.
        if (i + 1 >= argc) return usage();
        if (a == "--art") art = argv[++i];
        else if (a == "--out") out = argv[++i];
        else if (a == "--fonts") fonts = argv[++i];
        else return usage();
    }
    // Also catches a run without arguments; --fonts may be left out.
    if (art.empty() || out.empty()) return usage();
    try {
        if (!fonts.empty()) nubo::TextEngine::shared().addFontDirectory(fonts.string());
        auto& library = nubo::ArtLibrary::shared();
        library.loadDirectory(art);
        fs::create_directories(out / "share");
        int failures = 0;
        for (const auto& name : pictureNames()) {
            auto clip = library.create("SharePicture_" + name);
            if (!clip) {
                std::fprintf(stderr, "orvane-share-pictures: no symbol SharePicture_%s\n", name.c_str());
                // A missing symbol is counted and skipped, so one run reports every one that is
                // absent.
                ++failures;
                continue;
            }
            clip->stop();
            // A stage and a renderer of its own keep one picture's content out of the next.
            auto stage = std::make_shared<nubo::Stage>(WIDTH, HEIGHT);
            stage->addChild(clip);
            nubo::CairoRenderer renderer(WIDTH, HEIGHT);
            // Areas the art leaves uncovered come out white.
            renderer.setBackground(0xFFFFFFFF);
            renderer.setCaching(false);
            renderer.render(*stage);
            const auto file = out / "share" / (name + ".png");
            // savePng returns the error text, which is empty on success.
            if (auto err = renderer.savePng(file.string()); !err.empty()) {
                std::fprintf(stderr, "orvane-share-pictures: %s\n", err.c_str());
                ++failures;
            }
        }
        return failures == 0 ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "orvane-share-pictures: %s\n", e.what());
        return 1;
    }
}
