// One frame of the job field at 1136 x 640 on the software path: the field's logic (people
// walking, desks, confetti, the duck, the layer sort) plus the composed picture, the GPU layer
// from the baked sheets with a cached header band as the vector layer above it.
//
//   bench_field_frame [--game DIR] [--people N,N,...] [--frames N] [--shots DIR] [--breakdown]
//
// Each run sends waves of N people to eight desks, lets them queue, sends them off happy to
// confetti and starts the next wave, timing only frames in which people walk. --breakdown
// then times the last picture again with one layer after another hidden.
#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "nubo/platform/io/AssetLocator.h"
#include "nubo/platform/audio/AudioBackend.h"
#include "nubo/platform/io/BackgroundWork.h"
#include "nubo/platform/vector/FrameComposer.h"
#include "nubo/platform/audio/HeadlessAudio.h"
#include "nubo/platform/io/KeyValueStore.h"
#include "nubo/platform/io/MemoryKeyValueStore.h"
#include "nubo/platform/host/Random.h"
#include "nubo/utils/Sounds.h"
#include "orvane/app/services/Analytics.h"
#include "orvane/app/services/GpuManager.h"
#include "orvane/app/services/Resources.h"
#include "orvane/game/rules/Job.h"
#include "orvane/game/field/JobField.h"
#include "orvane/game/field/JobFieldPerson.h"
#include "orvane/game/rules/Wave.h"
#include "orvane/game/rules/WaveJob.h"
#include "orvane/game/rules/WaveSequence.h"
#include "orvane/game/scene/GameScene.h"
#include "support/StillVectorLayer.h"

namespace {

constexpr int kW = 1136, kH = 640;
// A name listed here must have both a .json and an x2.png file in the game folder, as loadSheets()
// asks for the pair and then registers the sheet under the same name.
const std::vector<std::string> kSheets = {"background1", "background2", "title1", "title2", "effects", "field", "characters"};

// The game header as the vector layer shows it between mini games: drawn once, unchanged.
void drawHeader(cairo_t* cr) {
    cairo_set_source_rgba(cr, 1, 0.97, 0.92, 0.92);
    cairo_rectangle(cr, 0, 0, kW, 56);
    cairo_fill(cr);
    for (int i = 0; i < 3; ++i) {
        // The stroke at the end of the loop clears the path, so the next arc starts afresh and no
        // line joins the circles. The fill has to preserve the path, or the stroke would have
        // nothing left to draw.
        cairo_arc(cr, 40 + 60 * i, 28, 16, 0, 6.2832);
        cairo_set_source_rgb(cr, 0.95, 0.37, 0.54);
        cairo_fill_preserve(cr);
        cairo_set_source_rgb(cr, 0.17, 0.18, 0.26);
        cairo_set_line_width(cr, 4);
        cairo_stroke(cr);
    }
}

// Works in a fixed order: folder and suffix first, since the file names depend on them, then the
// files, then the GPU manager, and last the sheets made from the loaded files. A failed load
// returns before the manager is launched.
bool loadSheets(const std::filesystem::path& game) {
    nubo::AssetLocator::setGameDir(game);
    orvane::Resources::image_suffix = "x2";
    std::vector<std::string> files{"game/animation.json"};
    for (const auto& s : kSheets) {
        files.push_back("game/" + s + ".json");
        files.push_back("game/" + s + "x2.png");
    }
    auto& store = orvane::Resources::sharedInstance();
    bool ok = false;
    store.loadResources(files, [&](orvane::Resources&) { ok = true; }, [&](orvane::Resources&) { ok = false; });
    // Loading finishes through the callbacks, so this waits up to 20000 for them. The flag starts
    // out false, so a load that never reports counts as failed.
    if (!nubo::BackgroundWork::drain(20000) || !ok) return false;
    nubo::ScreenFit fit;
    fit.asset_scale_factor = 2;
    fit.display_scale_factor = 2;
    // The stage is 568 x 320 points, which at scale 2 fills the 1136 x 640 viewport. JobField is
    // given the same halved size.
    fit.nominal_stage_width = kW / 2;
    fit.nominal_stage_height = kH / 2;
    fit.viewport = {0, 0, kW, kH};
    orvane::GpuManager::launch(fit, store, [] {});
    for (const auto& s : kSheets) orvane::GpuManager::loadSpriteSheet(s, store);
    return true;
}

// Eight roles whose difficulties add up to people / 2.
std::shared_ptr<orvane::Wave> waveOf(const std::shared_ptr<orvane::WaveSequence>& seq, int number, int people) {
    auto w = std::make_shared<orvane::Wave>(seq, number);
    const int total = std::max(8, people / 2);
    // The remainder goes to the first roles. For 20 people the total is 10, so two roles get 2 and
    // six get 1. The floor of 8 keeps every role at 1 or more when fewer than 16 people are asked
    // for.
    for (int i = 0; i < 8; ++i) w->addJob(orvane::Job::jobByID(i), total / 8 + (i < total % 8 ? 1 : 0), false);
    return w;
}

// Times in milliseconds over the walking frames only; median and p99 cover logic and composing
// together. run() fills this by position, so the order of the fields matters.
struct Figures {
    double median = 0, p99 = 0, logic_median = 0;
    int frames = 0;
    double people_shown = 0;
};

// Takes a copy, so the caller's samples keep their order and can be asked again. The index is
// rounded down: of 600 samples, p = 0.99 gives index 593 and p = 0.5 gives 299, the lower of the
// middle two.
double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}

Figures run(int people, int frames_wanted, bool breakdown) {
    // The same seed for each crowd size, so a run does not depend on the runs or pictures before
    // it.
    nubo::Random::seed(42);
    auto field = std::make_shared<orvane::JobField>(kW / 2.0, kH / 2.0);
    orvane::GpuManager::setScene(field->scene);
    orvane::GpuManager::engine()->start();
    nubo::FrameComposer composer(kW, kH);
    benchsupport::StillVectorLayer header(kW, kH, false, drawHeader);
    auto seq = orvane::GameScene::newRun();
    for (int i = 0; i < 8; ++i) field->addJob(orvane::Job::jobByID(i));
    // These untimed frames let the desks finish dropping before the first wave sets off.
    for (int i = 0; i < 40; ++i) field->onFrame();

    std::vector<double> all, logic;
    double on_screen = 0;
    int wave_no = 0;
    // A wave's people set off 3 frames apart; a large wave would only trickle in, so here
    // they all set off within one second to keep the whole crowd walking.
    auto send = [&] {
        auto w = waveOf(seq, ++wave_no, people);
        // The people must be in the field before their delays can be changed, so the wave begins
        // first and the loop below then overwrites the delays with 0 to 29. Persons 0, 30 and 60
        // set off together.
        field->beginWave(*w);
        int i = 0;
        for (const auto& p : field->people_going_to_jobs())
            if (p->state == orvane::JobFieldPerson::WALKING_TO_QUEUE) p->delay = i++ % 30;
        return w;
    };
    auto wave = send();
    int frame = 0;
    // Only walking frames count towards the goal, so the second limit ends the loop if people stop
    // walking: 600 wanted frames allow 2400 in total. The result may then hold fewer samples than
    // asked for.
    while (static_cast<int>(all.size()) < frames_wanted && frame < frames_wanted * 4) {
        ++frame;
        const auto t0 = std::chrono::steady_clock::now();
        field->onFrame();
        const auto t1 = std::chrono::steady_clock::now();
        composer.compose(&header);
        const auto t2 = std::chrono::steady_clock::now();
        // Looked up after the last time stamp, so neither this nor the counting below is part of
        // the measured time.
        const bool walking = !field->people_leaving().empty() || !field->haveReachedJobs();
        if (walking) {
            int shown = 0;
            for (const auto& c : field->main_layer->children()) shown += c->visible;
            // The 14 is tied to the eight desks added above and six props; 94 visible children
            // count as 80 people. Another desk or prop in the main layer would need a new number
            // here.
            on_screen += shown - 8 - 6;  // less the desks and props
            all.push_back(std::chrono::duration<double, std::milli>(t2 - t0).count());
            logic.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        }
        if (field->haveReachedJobs()) {
            // Everyone queued: a winning wave, off to confetti, and the next one on its way.
            for (const auto& wj : wave->jobs()) wj->setResult(true);
            // The results have to be set before this call. The next wave is sent in the same pass,
            // so people leaving and people arriving share the following frames, and the cost of
            // the change falls between two timed spans.
            field->endWave(*wave);
            wave = send();
        }
    }
    // The field's logic no longer runs here, so the same still picture is composed throughout.
    // Layers are hidden one after another and not shown again, so the drop from one printed line
    // to the next is the cost of the layer just hidden.
    if (breakdown) {
        auto timeIt = [&](const char* what) {
            std::vector<double> t;
            for (int i = 0; i < 60; ++i) {
                const auto a = std::chrono::steady_clock::now();
                composer.compose(&header);
                t.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - a).count());
            }
            std::printf("  %-28s %.3f ms, %d quads\n", what, percentile(t, 0.5), composer.gpu().quadsDrawn());
        };
        timeIt("all");
        field->over_layer->visible = false;
        timeIt("no over layer");
        field->main_layer->visible = false;
        timeIt("no main layer");
        field->shadow_layer->visible = false;
        timeIt("no shadow layer");
        field->background_layer->visible = false;
        timeIt("no background");
        // Also hides whatever the scene holds besides the four layers, leaving the header to be
        // composed.
        field->scene->visible = false;
        timeIt("vector only");
    }
    field->dispose();
    orvane::GpuManager::setScene(nullptr);
    return {percentile(all, 0.5), percentile(all, 0.99), percentile(logic, 0.5), static_cast<int>(all.size()),
            all.empty() ? 0 : on_screen / static_cast<double>(all.size())};
}

// A short run with a failure and a success, saved as pictures to look at.
void shots(const std::string& dir) {
    // The frame counts below are a script matched to the picture names. If the timing of the
    // field's animations changes, the counts have to be adjusted or the pictures miss their
    // moment.
    std::filesystem::create_directories(dir);
    nubo::Random::seed(3);
    auto field = std::make_shared<orvane::JobField>(kW / 2.0, kH / 2.0);
    orvane::GpuManager::setScene(field->scene);
    orvane::GpuManager::engine()->start();
    nubo::FrameComposer composer(kW, kH);
    benchsupport::StillVectorLayer header(kW, kH, false, drawHeader);
    auto save = [&](const std::string& name) {
        composer.compose(&header);
        const auto err = composer.savePng(dir + "/" + name + ".png");
        if (!err.empty()) std::fprintf(stderr, "%s\n", err.c_str());
    };
    auto frames = [&](int n) {
        // Advances the logic only; a picture is composed when save() is called.
        for (int i = 0; i < n; ++i) field->onFrame();
    };
    auto seq = orvane::GameScene::newRun();
    for (const auto& t : field->field_text) {
        t->visible = true;
        t->alpha = 1;
    }
    field->addJob(orvane::Job::jobByID(0));
    frames(8);
    save("01_desk_dropping");
    frames(30);
    for (const auto& t : field->field_text) t->visible = false;
    field->addJob(orvane::Job::jobByID(3));
    field->addJob(orvane::Job::jobByID(6));
    // Uses the three roles whose desks were added above. The second is failed later and the other
    // two succeed, so one wave shows both outcomes.
    auto w = std::make_shared<orvane::Wave>(seq, 1);
    w->addJob(orvane::Job::jobByID(0), 3, false);
    w->addJob(orvane::Job::jobByID(3), 2, false);
    w->addJob(orvane::Job::jobByID(6), 3, false);
    field->beginWave(*w);
    frames(50);
    save("02_people_walking_in");
    // Steps singly to stop on the frame the last person arrives, with 600 as the limit if someone
    // never does.
    for (int i = 0; i < 600 && !field->haveReachedJobs(); ++i) frames(1);
    frames(20);
    save("03_queued");
    w->jobs()[0]->setResult(true);
    w->jobs()[1]->setResult(false);
    w->jobs()[2]->setResult(true);
    field->endWave(*w);
    // The counts add up from the end of the wave: the pictures show frames 16, 24, 50 and 110
    // after it.
    frames(16);
    save("04_white_out");
    frames(8);
    save("05_explosion_and_leaving");
    frames(26);
    save("06_confetti");
    frames(60);
    save("07_after");
    field->dispose();
    orvane::GpuManager::setScene(nullptr);
}

} // namespace

int main(int argc, char** argv) {
    // Relative to the program's own folder; started by bare name, it becomes ../game from the
    // working directory.
    std::filesystem::path game = std::filesystem::path(argv[0]).parent_path() / ".." / "game";
    std::vector<int> counts{20, 80, 320};
    int frames = 600;
    std::string shot_dir;
    bool breakdown = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // The one option without a value, so it is handled before the next argument is taken as
        // one.
        if (a == "--breakdown") {
            breakdown = true;
            continue;
        }
        // An option at the end with its value left out stops the parsing and changes nothing. An
        // unknown option is skipped together with the argument after it.
        if (i + 1 >= argc) break;
        const std::string v = argv[++i];
        if (a == "--game") {
            game = v;
        } else if (a == "--frames") {
            frames = std::atoi(v.c_str());
        } else if (a == "--shots") {
            shot_dir = v;
        } else if (a == "--people") {
            // Replaces the default sizes rather than adding to them. Text that is not a number
            // becomes 0, which waveOf() raises to its smallest wave.
            counts.clear();
            std::stringstream in(v);
            for (std::string n; std::getline(in, n, ',');) counts.push_back(std::atoi(n.c_str()));
        }
    }
    // No stores, sounds or analytics beyond this process.
    nubo::KeyValueStore::setFactory([](const std::string&) { return std::make_shared<nubo::MemoryKeyValueStore>(); });
    nubo::AudioBackend::setCurrent(std::make_shared<nubo::HeadlessAudio>());
    nubo::Sounds::resetShared();
    orvane::Analytics::setClient(nullptr);
    if (!loadSheets(game)) {
        std::fprintf(stderr, "cannot load the baked sheets from %s\n", game.string().c_str());
        return 1;
    }
    if (!shot_dir.empty()) shots(shot_dir);
    std::printf("%-8s %8s %10s %10s %12s %10s\n", "people", "frames", "median ms", "p99 ms", "logic med ms", "on screen");
    for (int n : counts) {
        // With --breakdown, run() prints its layer times itself, so they appear above the row they
        // belong to.
        const Figures f = run(n, frames, breakdown);
        std::printf("%-8d %8d %10.3f %10.3f %12.3f %10.1f\n", n, f.frames, f.median, f.p99, f.logic_median, f.people_shown);
    }
    return 0;
}
