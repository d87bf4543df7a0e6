// Times process start to "has loaded sprite sheets" at x2 and x4, and for the whole game also
// to "title shown" (logged once the title's first picture has been composed). Each run is a
// fresh process: this tool again in its child mode, showing the loading scene on a 30 Hz tick
// as the window does, and (when built) the whole game headless. Also reports the memory the
// atlases take: their pixels, the decoded pictures the store keeps, and the resident memory.
//
//   bench_startup_sheets [runs]          (default 7 runs per scale; the median is reported)
#include <fcntl.h>
#include <signal.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "nubo/platform/io/AssetLocator.h"
#include "nubo/platform/host/DiagnosticOutput.h"
#include "nubo/platform/io/FileLoader.h"
#include "nubo/platform/io/KeyValueStore.h"
#include "nubo/platform/io/MemoryKeyValueStore.h"
#include "nubo/platform/display/Stage.h"
#include "nubo/simple/App.h"
#include "orvane/app/services/GpuManager.h"
#include "orvane/app/screens/LoadingScene.h"
#include "orvane/app/services/Resources.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// A "VmRSS:" style line of /proc/self/status, in bytes (0 when absent).
std::size_t procStatusBytes(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) return std::strtoull(line.c_str() + std::strlen(key), nullptr, 10) * 1024;
    return 0;
}

std::size_t storedPictureBytes() {
    std::size_t bytes = 0;
    for (const auto& [key, item] : orvane::Resources::sharedInstance().items())
        if (auto p = std::get_if<std::shared_ptr<orvane::Resources::BitmapData>>(&item))
            if (*p) bytes += (*p)->pixels.size() * sizeof(std::uint32_t);
    return bytes;
}

class BenchApp : public nubo::App {
public:
    explicit BenchApp(int scale) : scale_(scale) {}
    nubo::ScreenFit getScreenFit(const std::shared_ptr<nubo::Stage>&) override {
        return nubo::ScreenFit::forSize(480.0 * scale_, 320.0 * scale_, 480, 320);
    }
    void begin() override {
        orvane::Resources::image_suffix = "x" + std::to_string(std::min(4, screen().asset_scale_factor));
        setScene(std::make_shared<orvane::LoadingScene>());
    }

private:
    int scale_;
};

// One launch: the loading scene at 30 frames a second until it hands over.
int child(int scale) {
    nubo::KeyValueStore::setFactory([](const std::string&) { return std::make_shared<nubo::MemoryKeyValueStore>(); });
    bool handed_over = false;
    orvane::LoadingScene::makeNextScene = [&] {
        handed_over = true;
        return std::make_shared<nubo::Scene>();
    };
    BenchApp app(scale);
    app.start(std::make_shared<nubo::Stage>(480 * scale, 320 * scale));
    auto next = Clock::now();
    for (int frame = 0; frame < 300 && !handed_over; ++frame) {
        nubo::FileLoader::pollAll();
        app.frame();
        next += std::chrono::microseconds(1000000 / 30);
        std::this_thread::sleep_until(next);
    }
    std::printf("texture_bytes %zu regions %zu store_bytes %zu rss %zu peak %zu\n", orvane::GpuManager::textureBytes(),
                orvane::GpuManager::regionCount(), storedPictureBytes(), procStatusBytes("VmRSS:"),
                procStatusBytes("VmHWM:"));
    std::fflush(stdout);
    app.dispose();
    return handed_over ? 0 : 1;
}

struct Run {
    double ms = -1;
    double title_ms = -1;
    // Processor time the whole process had used when it was stopped: the wall time less what
    // other work on a shared core took.
    double cpu_ms = -1;
    std::size_t texture_bytes = 0;
    std::size_t regions = 0;
    std::size_t store_bytes = 0;
    std::size_t rss = 0;
    std::size_t peak = 0;
};

// Starts a process and times spawn -> the line on its diagnostic output; stops it then.
Run timedLaunch(const std::vector<std::string>& args, const char* label) {
    int err_pipe[2], out_pipe[2];
    if (pipe(err_pipe) != 0 || pipe(out_pipe) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    posix_spawn_file_actions_addclose(&actions, err_pipe[0]);
    posix_spawn_file_actions_addclose(&actions, out_pipe[0]);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const auto t0 = Clock::now();
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(err_pipe[1]);
    close(out_pipe[1]);
    Run run;
    if (rc != 0) return run;

    std::string err_text, out_text;
    char buffer[4096];
    bool err_open = true, out_open = true;
    while (err_open || out_open) {
        pollfd fds[2] = {{err_pipe[0], POLLIN, 0}, {out_pipe[0], POLLIN, 0}};
        // A game that never says "title shown" is stopped a while after its sheets.
        const int wait_ms = run.ms >= 0 && std::strcmp(label, "game") == 0 ? 3000 : 20000;
        if (::poll(fds, 2, wait_ms) <= 0) {
            if (run.ms >= 0) kill(pid, SIGTERM);
            break;
        }
        if (err_open && (fds[0].revents & (POLLIN | POLLHUP))) {
            const ssize_t n = read(err_pipe[0], buffer, sizeof buffer);
            if (n <= 0) err_open = false;
            else {
                err_text.append(buffer, static_cast<std::size_t>(n));
                const double now = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
                if (run.ms < 0 && err_text.find("has loaded sprite sheets") != std::string::npos) run.ms = now;
                if (run.title_ms < 0 && err_text.find("title shown") != std::string::npos) {
                    run.title_ms = now;
                    // The whole game goes on running frames; it has told what it had to. Stopped
                    // at once, so its processor time is not that of its shutting down.
                    if (std::strcmp(label, "game") == 0) kill(pid, SIGKILL);
                }
            }
        }
        if (out_open && (fds[1].revents & (POLLIN | POLLHUP))) {
            const ssize_t n = read(out_pipe[0], buffer, sizeof buffer);
            if (n <= 0) out_open = false;
            else out_text.append(buffer, static_cast<std::size_t>(n));
        }
    }
    close(err_pipe[0]);
    close(out_pipe[0]);
    int status = 0;
    rusage usage {};
    wait4(pid, &status, 0, &usage);
    if (run.title_ms >= 0)
        run.cpu_ms = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                     (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    std::sscanf(out_text.c_str(), "texture_bytes %zu regions %zu store_bytes %zu rss %zu peak %zu", &run.texture_bytes,
                &run.regions, &run.store_bytes, &run.rss, &run.peak);
    if (run.ms < 0) std::fprintf(stderr, "%s run did not load the sheets:\n%s\n", label, err_text.c_str());
    return run;
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], "--child") == 0) return child(std::atoi(argv[2]));
    const int runs = argc >= 2 ? std::max(1, std::atoi(argv[1])) : 7;
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::printf("game directory: %s\n", nubo::AssetLocator::gameDir().string().c_str());
    // The whole game headless (frames as fast as they run), when it is built beside this tool.
    const auto game = std::filesystem::path(self).parent_path() / "orvane";
    const auto data_dir = std::filesystem::temp_directory_path() / ("orvane-bench-" + std::to_string(getpid()));
    int status = 0;
    for (int scale : {2, 4}) {
        const std::string size = std::to_string(480 * scale) + "x" + std::to_string(320 * scale);
        struct Kind {
            const char* label;
            std::vector<std::string> args;
        };
        std::vector<Kind> kinds = {{"loading scene at 30 Hz", {self, "--child", std::to_string(scale)}}};
        if (std::filesystem::exists(game))
            kinds.push_back({"game", {game.string(), "--headless", "--frames", "100000", "--size", size,
                                      "--data-dir", data_dir.string()}});
        for (const auto& kind : kinds) {
            std::vector<double> times, title_times, cpu_times;
            Run last;
            for (int i = 0; i < runs; ++i) {
                const Run r = timedLaunch(kind.args, kind.label);
                if (r.ms >= 0) times.push_back(r.ms);
                if (r.title_ms >= 0) title_times.push_back(r.title_ms);
                if (r.cpu_ms >= 0) cpu_times.push_back(r.cpu_ms);
                if (r.texture_bytes) last = r;
            }
            if (times.empty()) {
                status = 1;
                continue;
            }
            std::sort(times.begin(), times.end());
            std::printf("x%d %s: start to sheets median %.1f ms (min %.1f, max %.1f, %zu runs)", scale, kind.label,
                        times[times.size() / 2], times.front(), times.back(), times.size());
            if (!title_times.empty()) {
                std::sort(title_times.begin(), title_times.end());
                std::printf("; to the title's first frame median %.1f ms (min %.1f, max %.1f)",
                            title_times[title_times.size() / 2], title_times.front(), title_times.back());
            }
            if (!cpu_times.empty()) {
                std::sort(cpu_times.begin(), cpu_times.end());
                std::printf(" (processor time median %.1f ms)", cpu_times[cpu_times.size() / 2]);
            }
            constexpr double kMiB = 1024.0 * 1024.0;
            if (last.texture_bytes)
                std::printf("; atlases %.1f MiB, %zu regions; stored pictures %.1f MiB; resident %.1f MiB (peak %.1f)",
                            static_cast<double>(last.texture_bytes) / kMiB, last.regions,
                            static_cast<double>(last.store_bytes) / kMiB, static_cast<double>(last.rss) / kMiB,
                            static_cast<double>(last.peak) / kMiB);
            std::printf("\n");
        }
    }
    std::filesystem::remove_all(data_dir);
    return status;
}
