// orvane-bake: draws the sprite sheets, makes the sounds and copies the fonts into game/.
#include "AnimationTable.h"
#include "Caption.h"
#include "CharacterRig.h"
#include "ContactSheet.h"
#include "DeskArt.h"
#include "EffectsArt.h"
#include "FieldArt.h"
#include "FileOutput.h"
#include "SoundBank.h"
#include "SoundTable.h"
#include "SpriteSheet.h"
#include "TitleArt.h"
#include "WavFile.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// What the command line asks for. An empty path means the option was not given, and main() picks
// its mode by which paths are set.
struct Options {
    fs::path out;
    fs::path bank;
    fs::path soundFont = ORVANE_DEFAULT_SOUND_FONT;
    fs::path measure; // print the measures of the sounds in a folder instead
    std::vector<fs::path> fonts;
    std::vector<std::string> only; // sheet or "sounds"/"fonts"; empty = everything
    fs::path contact;              // write review pictures of an existing bake instead
    int contactScale = 2;
};

// Returns exit code 2 for a wrong command line, while a failure during the work ends in 1.
int usage()
{
    std::fprintf(stderr, "usage: orvane-bake --out DIR --bank SOUNDBANK.json [--soundfont FILE.sf3] [--font FILE.ttf ...] [--only PART ...]\n       orvane-bake --out DIR --contact REVIEWDIR [--contact-scale 1|2|4]\n       orvane-bake --measure SOUNDSDIR\n");
    return 2;
}

// Names are compared exactly, and one that belongs to no part simply matches nothing.
bool wanted(const Options& o, const std::string& part)
{
    if (o.only.empty()) return true;
    for (const auto& p : o.only)
        if (p == part) return true;
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    Options opt;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--version") {
            std::printf("orvane-bake %s\n", ORVANE_VERSION);
            return 0;
        }
        // The options below all take a value, so one in last place is a usage error. --version
        // stands alone and is handled before this test.
        if (i + 1 >= argc) return usage();
        if (a == "--out") opt.out = argv[++i];
        else if (a == "--bank") opt.bank = argv[++i];
        else if (a == "--font") opt.fonts.emplace_back(argv[++i]);
        else if (a == "--soundfont") opt.soundFont = argv[++i];
        else if (a == "--measure") opt.measure = argv[++i];
        else if (a == "--only") opt.only.emplace_back(argv[++i]);
        else if (a == "--contact") opt.contact = argv[++i];
        else if (a == "--contact-scale") opt.contactScale = std::atoi(argv[++i]);
        else return usage();
    }
    // The modes are tried in order: contact pictures need --contact and --out, measuring needs its
    // folder, and the bake needs --out and --bank.
    if (!opt.contact.empty() && !opt.out.empty()) {
        try {
            bake::ContactSheet::write(opt.out, opt.contact, opt.contactScale);
            return 0;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "orvane-bake: %s\n", e.what());
            return 1;
        }
    }
    if (!opt.measure.empty()) {
        try {
            bake::SoundTable::print(opt.measure);
            return 0;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "orvane-bake: %s\n", e.what());
            return 1;
        }
    }
    if (opt.out.empty() || opt.bank.empty()) return usage();

    const auto began = std::chrono::steady_clock::now();
    // Worker threads add to both results, so the count is atomic and the error list has a lock.
    std::atomic<int> written{0};
    std::mutex errorsLock;
    std::vector<std::string> errors;
    // Wraps a job so that a std::exception becomes an entry in errors; leaving a thread uncaught,
    // it would end the whole program. The wrapper is returned, not run: a trailing () at the call
    // runs it on this thread, while workers run it on theirs. what and job are copied because the
    // wrapper outlives this call.
    auto guarded = [&](const std::string& what, const std::function<void()>& job) {
        return [&, what, job] {
            try {
                job();
            } catch (const std::exception& e) {
                std::lock_guard<std::mutex> hold(errorsLock);
                errors.push_back(what + ": " + e.what());
            }
        };
    };

    try {
        fs::create_directories(opt.out / "sounds");
        fs::create_directories(opt.out / "fonts");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "orvane-bake: %s\n", e.what());
        return 1;
    }

    // Fonts first: the captions are set in them.
    std::vector<fs::path> bundled;
    for (const auto& f : opt.fonts) {
        auto target = opt.out / "fonts" / f.filename();
        // Listed even if the copy is skipped below, so the captions still get the font paths when
        // only other parts are baked.
        bundled.push_back(target);
        // background1 sets its captions in these fonts, so asking for it alone copies them too.
        if (!wanted(opt, "fonts") && !wanted(opt, "background1")) continue;
        guarded("font " + f.string(), [&, f, target] {
            auto bytes = bake::FileOutput::read(f);
            if (bytes.empty()) throw std::runtime_error("missing or empty");
            if (bake::FileOutput::writeIfChanged(target, bytes)) ++written;
        })();
    }

    using Builder = std::function<void(bake::SpriteSheet&)>;
    // The builders run on worker threads and background1 reads bundled by reference, so that list
    // must not change from here on.
    const std::vector<std::pair<std::string, Builder>> sheets = {
        {"background1", [&](bake::SpriteSheet& s) { bake::FieldArt::addRight(s); bake::Caption::addFieldTexts(s, bundled); }},
        {"background2", [](bake::SpriteSheet& s) { bake::FieldArt::addLeft(s); }},
        {"title1", [](bake::SpriteSheet& s) { bake::TitleArt::addBackground(s); }},
        {"title2", [](bake::SpriteSheet& s) { bake::TitleArt::addPieces(s); }},
        {"effects", [](bake::SpriteSheet& s) { bake::EffectsArt::addAll(s); }},
        {"field", [](bake::SpriteSheet& s) {
             // Bodies 6 to 10 go on this sheet and the other ten of 1 to 15 on "characters", so
             // none is drawn twice.
             bake::CharacterRig::addBodies(s, {6, 7, 8, 9, 10});
             bake::DeskArt::addAll(s);
             bake::FieldArt::addProps(s);
         }},
        {"characters", [](bake::SpriteSheet& s) {
             bake::CharacterRig::addBodies(s, {1, 2, 3, 4, 5, 11, 12, 13, 14, 15});
             bake::CharacterRig::addLegs(s);
         }},
    };

    std::vector<std::thread> workers;
    for (const auto& [name, build] : sheets) {
        if (!wanted(opt, name)) continue;
        // The name and builder are copied through init-captures, since structured bindings cannot
        // be captured by name before C++20. Each thread builds a sheet of its own, so the sheets
        // need no lock.
        workers.emplace_back(guarded("sheet " + name, [&, n = name, b = build] {
            bake::SpriteSheet sheet(n);
            b(sheet);
            written += sheet.bake(opt.out);
        }));
    }

    // Runs on this thread while the sheets bake on theirs.
    if (wanted(opt, "animation"))
        guarded("animation", [&] {
            if (bake::FileOutput::writeIfChanged(opt.out / "animation.json", bake::AnimationTable::json())) ++written;
        })();

    if (wanted(opt, "sounds")) {
        // Covers loading the bank: if that fails, the error is noted, no sound threads start, and
        // the sheets still finish.
        guarded("sound bank " + opt.bank.string(), [&] {
            std::ifstream in(opt.bank);
            if (!in) throw std::runtime_error("cannot read");
            // Shared pointers, copied into the threads: this job returns as soon as they have
            // started, and plain locals would be gone while they still run.
            auto bank = std::make_shared<bake::SoundBank>(nlohmann::json::parse(in), opt.bank.parent_path(),
                                                          opt.soundFont);
            auto names = std::make_shared<std::vector<std::string>>(bank->names());
            // Hands out the sounds: the atomic increment gives each index to one thread, so a
            // thread that finishes early takes the next sound instead of waiting.
            auto next = std::make_shared<std::atomic<size_t>>(0);
            for (int t = 0; t < 3; ++t)
                workers.emplace_back(guarded("sounds", [&, bank, names, next] {
                    // A bad recipe costs only its own sound; the others still bake.
                    for (size_t i = (*next)++; i < names->size(); i = (*next)++) {
                        const auto& n = (*names)[i];
                        guarded("sounds", [&, n] {
                            // Three threads share one bank, so render() has to cope with
                            // concurrent calls.
                            auto samples = bank->render(n);
                            if (bake::FileOutput::writeIfChanged(opt.out / "sounds" / (n + ".wav"),
                                                                 bake::WavFile::encode(samples, bake::SoundBank::kChannels)))
                                ++written;
                        })();
                    }
                }));
        })();
    }

    // Joining has to come before main() returns, because the jobs use its locals by reference and
    // destroying a joinable thread ends the program. Afterwards errors can be read without the
    // lock.
    for (auto& w : workers) w.join();

    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);
    for (const auto& e : errors) std::fprintf(stderr, "orvane-bake: %s\n", e.c_str());
    std::printf("orvane-bake: %d files written to %s in %lld ms\n", written.load(), opt.out.c_str(),
                static_cast<long long>(ms.count()));
    // One failed part makes the exit code 1, even though the files of the other parts have been
    // written.
    return errors.empty() ? 0 : 1;
}
