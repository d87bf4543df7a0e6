/*
 * Drives a client through numbered frames on a scripted clock, feeding it scripted input and
 * saving the requested pictures. The constructor installs clock and host process-wide, prepare()
 * loads the script, and run() then repeats one order of steps: advance time, deliver events, logic
 * frame, audio update, compose, shots. Stop signals and exit requests are polled between these
 * steps and end the loop early.
 */
#include "nubo/platform/host/HeadlessRunner.h"

#include <csignal>

#include "nubo/platform/audio/AudioBackend.h"
#include "nubo/platform/host/Clock.h"
#include "nubo/platform/host/DiagnosticOutput.h"
#include "nubo/platform/io/FileLoader.h"

namespace nubo {

namespace {
// The language lets a signal handler write a flag of this type, so the handler only stores the
// signal number and run() polls it before each frame.
volatile std::sig_atomic_t g_stop_signal = 0;
void onStopSignal(int sig) { g_stop_signal = sig; }
} // namespace

void HeadlessRunner::stopOnSignals() {
    std::signal(SIGINT, onStopSignal);
    std::signal(SIGTERM, onStopSignal);
}

HeadlessRunner::HeadlessRunner(const RunOptions& options)
    : options_(options), clock_(std::make_shared<ManualClock>(0)),
      host_(std::make_shared<RuntimeHost>(options.width, options.height)),
      composer_(std::make_unique<FrameComposer>(options.width, options.height)) {
    Clock::setCurrent(clock_);
    Host::setCurrent(host_);
    // Scripted time must not race real file reads: a shot at frame N shows the same picture on every run.
    FileLoader::setWaitForAllOnPoll(true);
}

HeadlessRunner::~HeadlessRunner() = default;

bool HeadlessRunner::prepare() {
    if (options_.input_file.empty()) return true;
    script_ = InputScript::load(options_.input_file);
    error_ = script_.error;
    return error_.empty();
}

void HeadlessRunner::resize(RuntimeClient& client, int width, int height) {
    host_->setSize(width, height);
    // Host and composer change before the client is told, so a client that asks the host for its
    // size inside resized() gets the new one.
    composer_ = std::make_unique<FrameComposer>(width, height);
    logLine("window resized to " + std::to_string(width) + "x" + std::to_string(height));
    client.resized(width, height);
}

int HeadlessRunner::run(RuntimeClient& client) {
    int status = 0;
    std::size_t shots_taken = 0;
    for (int frame = 1; frame <= options_.frames; ++frame) {
        if (g_stop_signal) {
            logLine("stopped by signal " + std::to_string(static_cast<int>(g_stop_signal)) + " at frame " +
                    std::to_string(frame));
            break;
        }
        clock_->advance(kFrameMs);
        // As in the window: input and application events first, then the frame event.
        for (const auto& e : script_.eventsAt(frame)) {
            // False means a resize, which needs the runner's own host and composer.
            if (!InputScript::deliver(e, client, clock_->millisecondsSinceStart())) resize(client, e.width, e.height);
        }
        // The back key ends the run at once: no further logic frame.
        if (host_->exitRequested()) {
            logLine("exit requested at frame " + std::to_string(frame));
            break;
        }
        client.frameEvent();
        AudioBackend::current().update();
        // Set after the logic frame: an exit asked for by an event leaves this frame uncounted,
        // while one from frameEvent() counts it but skips its shots.
        frames_run_ = frame;
        if (host_->exitRequested()) {
            logLine("exit requested at frame " + std::to_string(frame));
            break;
        }
        composer_->compose(&client);
        for (const auto& shot : options_.shots) {
            if (shot.frame != frame) continue;
            // Counted even when saving fails, so the check after the loop concerns only shots
            // whose frame was not composed. With 50 frames and shots at 10 and 60, it reports 1 of
            // 2.
            ++shots_taken;
            if (auto err = composer_->savePng(shot.file); !err.empty()) {
                logLine(err);
                status = 1;
            }
        }
    }
    if (shots_taken < options_.shots.size()) {
        logLine("only " + std::to_string(shots_taken) + " of " + std::to_string(options_.shots.size()) +
                " shots taken: the run ended at frame " + std::to_string(frames_run_));
        status = 1;
    }
    return status;
}

} // namespace nubo
