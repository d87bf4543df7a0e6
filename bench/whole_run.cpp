// A whole run with play by touches, headless on the software path, at a chosen size: from
// start through the title, the instructions and waves of stand-in games (won and lost, so
// the white-out plays) to game over and back, again and again until the frame count is
// reached. Each frame is the game's logic plus the composed picture.
//
//   bench_whole_run [--size WxH] [--frames N] [--csv FILE] [--shots DIR --shot-every N | --shot-at A,B,..]
//                                                    (default 1920x1080, 5400 frames)
//   bench_whole_run --all-roles [--size WxH] ...
//   bench_whole_run --check-whole ...   (every frame also drawn whole apart, and compared)
//   bench_whole_run ... --memory FILE      (what is resident each frame, and who holds it)
//
// With --all-roles every role and special character is unlocked and the fifteen real mini
// games are played by the test player, by touches and keys, in runs from the title to game
// over and back until each has been won: the all-roles run test's session, whatever --frames.
// The frames of each kind of mini game are then reported apart too.
//
// Reports the frame time median, p99 and maximum of the frames from the title's first on
// (loading is reported apart), the first game frames (just after Play, when the field's
// sheets are first drawn), the white-out frames, and the process's peak resident memory.
// --csv writes every frame: its time, kind, the logic, vector layer and composing parts, the
// GPU layer's quads, one-colour fills and stretched copies drawn, the vector layer's objects
// drawn live, cached images blitted and made, the pixels composed again, and when the frame
// began (steady clock: `perf record -k mono` samples line up with it).
// Run it on one core: taskset -c 2 build/bin/bench_whole_run
#include <gtest/gtest.h>

#include <SDL.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "nubo/platform/gpu/GpuEngine.h"
#include "nubo/platform/gpu/GpuImage.h"
#include "nubo/platform/gpu/GpuSprite.h"
#include "orvane/app/screens/TitleScene.h"
#include "orvane/app/services/GpuManager.h"
#include "orvane/app/services/Unlocks.h"
#include "orvane/game/rules/Job.h"
#include "orvane/game/rules/WaveSequence.h"
#include "support/WholeRunFixture.h"

namespace {

int g_width = 1920, g_height = 1080, g_frames = 5400;
std::string g_csv, g_shots, g_memory;
int g_shot_every = 0;
std::set<int> g_shot_at;
bool g_all_roles = false;
bool g_check_whole = false;

std::set<int> allRoles() {
    std::set<int> ids;
    for (const orvane::Job* job : orvane::Job::allJobs()) ids.insert(job->id);
    return ids;
}

std::size_t peakResidentBytes() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::strtoull(line.c_str() + 6, nullptr, 10) * 1024;
    return 0;
}

bool shows(const nubo::GpuObject& obj, const nubo::GpuTexture* texture) {
    if (!obj.visible) return false;
    if (auto* image = dynamic_cast<const nubo::GpuImage*>(&obj)) return image->texture().get() == texture;
    if (auto* sprite = dynamic_cast<const nubo::GpuSprite*>(&obj))
        for (const auto& child : sprite->children())
            if (shows(*child, texture)) return true;
    return false;
}

double quantile(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(q * static_cast<double>(v.size())))];
}

// The layer the bench drew on its own, handed to the composer as drawn: asked again, the
// client would report it unchanged.
class DrawnLayer : public nubo::RuntimeClient {
public:
    nubo::VectorFrame frame;
    void touch(const nubo::TouchRecord&) override {}
    void activate() override {}
    void deactivate() override {}
    void backKey() override {}
    void frameEvent() override {}
    nubo::VectorFrame vectorLayer(int, int) override { return frame; }
};

class WholeRunBench : public testsupport::WholeRunFixture {
protected:
    WholeRunBench()
        : WholeRunFixture("whole_run_bench", g_all_roles ? 3 : 7, g_all_roles ? allRoles() : std::set<int>{},
                          g_all_roles ? orvane::Unlocks::GAMES_TO_UNLOCK + orvane::Unlocks::CHARACTERS_TO_UNLOCK : 0,
                          g_width, g_height) {}

    enum class Kind { Other, FirstGame, WhiteOut, Loading };

    void frame() override {
        using Clock = std::chrono::steady_clock;
        auto since = [](Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); };
        const auto t0 = Clock::now();
        WholeRunFixture::frame();
        const double logic = since(t0);
        // The vector layer is drawn first on its own so its share shows; compose then reuses it.
        const auto t1 = Clock::now();
        drawn_.frame = client->vectorLayer(W, H);
        const double vector = since(t1);
        composer->compose(&drawn_);
        const double ms = since(t0);
        logic_.push_back(logic);
        vector_.push_back(vector);
        picture_.push_back(ms - logic - vector);
        Kind kind = title_seen_ ? Kind::Other : Kind::Loading;
        if (!title_seen_ && find("btn_play")) title_seen_ = true;
        if (first_game_left_ > 0 && game()) {
            kind = Kind::FirstGame;
            --first_game_left_;
        }
        if (!white_flash_ && game()) white_flash_ = orvane::GpuManager::texture("WhiteFlash");
        if (auto engine = nubo::GpuEngine::current(); engine && engine->root() && white_flash_ &&
                                                       shows(*engine->root(), white_flash_.get()))
            kind = Kind::WhiteOut;
        if (!g_shots.empty() && ((g_shot_every > 0 && frames % g_shot_every == 0) || g_shot_at.count(frames)))
            (void)composer->savePng(g_shots + "/frame" + std::to_string(frames) + ".png");
        if (g_check_whole) checkWhole();
        times_.push_back(ms);
        // The frames of each kind of mini game, while one runs.
        if (g_all_roles && game() && game()->currentMiniGame() && game()->currentMiniGameJob())
            by_game_[game()->currentMiniGameJob()->job->minigame].push_back(ms);
        kinds_.push_back(kind);
        if (!g_memory.empty()) sampleMemory(kind);
        const auto& gpu = composer->gpu();
        const auto& vs = client->vectorRenderer().stats();
        long long composed = composer->drewWholeFrame() ? static_cast<long long>(W) * H : 0;
        if (!composer->drewWholeFrame())
            for (const SDL_Rect& r : composer->drawnRects()) composed += static_cast<long long>(r.w) * r.h;
        draws_.push_back({gpu.quadsDrawn(), gpu.fillsDrawn(), gpu.scaledCopiesDrawn(), vs.drawn, vs.cacheHits,
                          vs.cacheBuilds, composed,
                          std::chrono::duration<double>(t0.time_since_epoch()).count()});
    }

    // The frame drawn only where it changed must be the frame drawn whole, byte for byte.
    void checkWhole() {
        if (!whole_) {
            whole_ = std::make_unique<nubo::FrameComposer>(W, H);
            whole_->setTargetKeepsPixels(false);
        }
        whole_->compose(&drawn_);
        const SDL_Surface* a = composer->surface();
        const SDL_Surface* b = whole_->surface();
        for (int y = 0; y < H; ++y)
            if (std::memcmp(static_cast<const char*>(a->pixels) + static_cast<std::ptrdiff_t>(y) * a->pitch,
                            static_cast<const char*>(b->pixels) + static_cast<std::ptrdiff_t>(y) * b->pitch,
                            static_cast<std::size_t>(W) * 4) != 0) {
                if (differing_.size() < 10) differing_.push_back(frames);
                ++differing_count_;
                break;
            }
    }

    // Resident pages, the heap's bytes in use and freed but kept, and what the big holders keep.
    void sampleMemory(Kind kind) {
        static const long page = ::sysconf(_SC_PAGESIZE);
        long size = 0, resident = 0;
        if (FILE* f = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(f, "%ld %ld", &size, &resident) != 2) resident = 0;
            std::fclose(f);
        }
        const struct mallinfo2 heap = ::mallinfo2();
        const char* scene = game() ? "game"
                            : std::dynamic_pointer_cast<orvane::TitleScene>(client->app().scene()) ? "title"
                                                                                                  : "other";
        memory_.push_back(Memory{static_cast<std::size_t>(resident) * static_cast<std::size_t>(page),
                                 heap.uordblks + heap.hblkhd, heap.fordblks, heap.hblkhd,
                                 orvane::GpuManager::textureBytes(), composer->gpu().keptStretchedBytes(),
                                 client->vectorRenderer().stats().cachedBytes, kind, scene});
    }

    bool waitFor(const char* name, int limit = 900) {
        return until([&] { return find(name) != nullptr; }, limit);
    }

    // One run from the title to game over and back to the title.
    void playOne() {
        // The instructions open on the first run only.
        ASSERT_TRUE(waitFor("btn_play", 600)) << "no title";
        run(30);
        ASSERT_TRUE(tap("btn_play"));
        ASSERT_TRUE(until([&] { return game() != nullptr; }, 10));
        if (waitFor("btnSkipIntro", 60)) {
            run(10);
            ASSERT_TRUE(tap("btnSkipIntro"));
        }
        ASSERT_TRUE(until([&] { return game()->instructionsView() == nullptr; }, 60));
        if (!white_flash_) white_flash_ = orvane::GpuManager::texture("WhiteFlash");
        const std::string plan = "WWWLWWLL";
        for (std::size_t i = 0; i < plan.size() && !game()->waveSequence()->gameover(); ++i) {
            if (!until([&] { return find("btn_succeed") != nullptr || game()->waveSequence()->gameover(); }, 1500))
                FAIL() << "no mini game after " << frames << " frames";
            if (game()->waveSequence()->gameover()) break;
            run(10);
            if (plan[i] == 'W') {
                ASSERT_TRUE(tap("btn_succeed"));
                run(8);
            } else {
                ASSERT_TRUE(until([&] { return find("btn_succeed") == nullptr; }, 400));
            }
        }
        ASSERT_TRUE(until([&] { return game()->waveSequence()->gameover(); }, 3000));
        ASSERT_TRUE(until([&] { return find("txt_initials") || find("btn_leaderboard"); }, 200));
        run(10);
        if (find("txt_initials")) {
            ASSERT_TRUE(tap("btn_continue"));
            ASSERT_TRUE(waitFor("btn_leaderboard", 60));
        }
        run(30);
        ASSERT_TRUE(tap("btn_continue"));
        ASSERT_TRUE(until(
            [&] { return std::dynamic_pointer_cast<orvane::TitleScene>(client->app().scene()) != nullptr; }, 30));
    }

    DrawnLayer drawn_;
    std::unique_ptr<nubo::FrameComposer> whole_;
    std::vector<int> differing_;
    int differing_count_ = 0;
    std::vector<double> times_, logic_, vector_, picture_;
    std::vector<Kind> kinds_;
    std::map<std::string, std::vector<double>> by_game_;
    struct Draws {
        int quads, fills, scaled;
        int vector_drawn, cache_hits, cache_builds;
        long long composed;  // pixels of the frame drawn again
        double start;        // steady clock, seconds (to line frames up with a profile)
    };
    std::vector<Draws> draws_;
    struct Memory {
        std::size_t resident, heap_used, heap_free, mmapped, atlases, stretched, vector;
        Kind kind;
        const char* scene;
    };
    std::vector<Memory> memory_;
    int first_game_left_ = 0;
    bool title_seen_ = false;
    std::shared_ptr<nubo::GpuTexture> white_flash_;

public:
    void playAll() {
        if (g_all_roles) {
            first_game_left_ = 3;
            // As the all-roles run test plays it: up to ten runs, each won up to its tenth wave.
            const auto plays = playEveryRole(10, 10, nullptr);
            std::set<std::string> kinds;
            int won = 0;
            for (const auto& p : plays) {
                won += p.won ? 1 : 0;
                if (p.won) kinds.insert(p.kind);
            }
            std::printf("%zu mini games played in %d runs, %d won, %zu of the fifteen kinds won\n", plays.size(),
                        plays.empty() ? 0 : plays.back().run + 1, won, kinds.size());
            return;
        }
        bool first = true;
        while (frames < g_frames) {
            // The first game frames of the first run: nothing of the field was drawn before.
            if (first) first_game_left_ = 3;
            first = false;
            playOne();
            if (HasFatalFailure()) return;
        }
    }
    void report() {
        std::vector<double> whiteout, first_game, loading, play;
        for (std::size_t i = 0; i < times_.size(); ++i) {
            (kinds_[i] == Kind::Loading ? loading : play).push_back(times_[i]);
            if (kinds_[i] == Kind::WhiteOut) whiteout.push_back(times_[i]);
            if (kinds_[i] == Kind::FirstGame) first_game.push_back(times_[i]);
        }
        std::printf("%dx%d: %zu loading frames, max %.3f ms\n", W, H, loading.size(), quantile(loading, 1.0));
        std::printf("%dx%d: %zu frames from the title on; frame median %.3f ms, p99 %.3f ms, max %.3f ms; first game frame max %.3f ms; "
                    "white-out %zu frames, median %.3f ms, max %.3f ms; peak resident %.1f MiB\n",
                    W, H, play.size(), quantile(play, 0.5), quantile(play, 0.99), quantile(play, 1.0), quantile(first_game, 1.0),
                    whiteout.size(), quantile(whiteout, 0.5), quantile(whiteout, 1.0),
                    static_cast<double>(peakResidentBytes()) / (1024.0 * 1024.0));
        std::printf("%dx%d: medians of all frames: logic %.3f ms, vector layer %.3f ms, composing %.3f ms\n", W, H,
                    quantile(logic_, 0.5), quantile(vector_, 0.5), quantile(picture_, 0.5));
        if (g_check_whole) {
            std::printf("%dx%d: %d frames differ from the frame drawn whole", W, H, differing_count_);
            for (int f : differing_) std::printf(" %d", f);
            std::printf("\n");
        }
        for (const auto& [kind, ms] : by_game_)
            std::printf("%dx%d: %-20s %6zu frames, median %.3f ms, p99 %.3f ms, max %.3f ms\n", W, H, kind.c_str(), ms.size(),
                        quantile(ms, 0.5), quantile(ms, 0.99), quantile(ms, 1.0));
        if (!g_csv.empty()) {
            std::ofstream out(g_csv);
            out << "frame,ms,kind,logic_ms,vector_ms,picture_ms,quads,fills,scaled,vector_drawn,cache_hits,cache_builds,"
                   "composed_px,start_s\n";
            for (std::size_t i = 0; i < times_.size(); ++i)
                out << i << ',' << times_[i] << ',' << static_cast<int>(kinds_[i]) << ',' << logic_[i] << ','
                    << vector_[i] << ',' << picture_[i] << ',' << draws_[i].quads << ',' << draws_[i].fills << ','
                    << draws_[i].scaled << ',' << draws_[i].vector_drawn << ',' << draws_[i].cache_hits << ','
                    << draws_[i].cache_builds << ',' << draws_[i].composed << ',' << std::fixed
                    << std::setprecision(6) << draws_[i].start << std::defaultfloat << std::setprecision(6) << '\n';
        }
        if (!g_memory.empty()) {
            // Which mappings hold the pages at the end, next to the frames.
            std::ifstream maps("/proc/self/smaps");
            std::ofstream(g_memory + ".smaps") << maps.rdbuf();
            std::ofstream out(g_memory);
            const auto mib = [](std::size_t b) { return static_cast<double>(b) / (1024.0 * 1024.0); };
            out << "frame,kind,scene,resident_mib,heap_used_mib,heap_free_mib,mmapped_mib,atlases_mib,stretched_mib,vector_cache_mib\n";
            for (std::size_t i = 0; i < memory_.size(); ++i) {
                const Memory& m = memory_[i];
                out << i << ',' << static_cast<int>(m.kind) << ',' << m.scene << ',' << mib(m.resident) << ','
                    << mib(m.heap_used) << ',' << mib(m.heap_free) << ',' << mib(m.mmapped) << ',' << mib(m.atlases)
                    << ',' << mib(m.stretched) << ',' << mib(m.vector) << '\n';
            }
        }
    }
};

TEST_F(WholeRunBench, Play) {
    playAll();
    report();
}

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--size") == 0) std::sscanf(argv[++i], "%dx%d", &g_width, &g_height);
        else if (std::strcmp(argv[i], "--frames") == 0) g_frames = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--csv") == 0) g_csv = argv[++i];
        else if (std::strcmp(argv[i], "--memory") == 0) g_memory = argv[++i];
        else if (std::strcmp(argv[i], "--shots") == 0) g_shots = argv[++i];
        else if (std::strcmp(argv[i], "--shot-every") == 0) g_shot_every = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--shot-at") == 0)
            for (const char* p = argv[++i]; *p; ++p)
                if (p == argv[i] || p[-1] == ',') g_shot_at.insert(std::atoi(p));
    }
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--all-roles") == 0) g_all_roles = true;
        else if (std::strcmp(argv[i], "--check-whole") == 0) g_check_whole = true;
    ::testing::GTEST_FLAG(brief) = true;
    return RUN_ALL_TESTS();
}
