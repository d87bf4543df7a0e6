#pragma once

#include <memory>
#include <string>

#include "nubo/platform/vector/FrameComposer.h"
#include "nubo/platform/host/InputScript.h"
#include "nubo/platform/host/RunOptions.h"
#include "nubo/platform/host/RuntimeClient.h"
#include "nubo/platform/host/RuntimeHost.h"

namespace nubo {

class ManualClock;

// The frame loop without a window: a scripted clock advanced 1000/30 ms per frame, input from a
// script, the same frame order as the window, and PNG shots of the composed picture.
class HeadlessRunner {
public:
    // Installs the scripted clock and the host (picture size from the options) process-wide,
    // so the app made after this sees them.
    explicit HeadlessRunner(const RunOptions& options);
    ~HeadlessRunner();

    // SIGINT and SIGTERM end the run after the frame under way, so the client closes normally.
    static void stopOnSignals();
    // Reads --input; false (with error()) when the file is missing or malformed.
    bool prepare();
    // Runs the frames; the exit status is 1 when a shot could not be written or was never reached.
    int run(RuntimeClient& client);

    const std::string& error() const { return error_; }
    RuntimeHost& host() { return *host_; }
    FrameComposer& composer() { return *composer_; }
    int framesRun() const { return frames_run_; }

    static constexpr double kFrameMs = 1000.0 / 30.0;

private:
    // A scripted window resize: the picture takes the new size and the client re-fits to it.
    void resize(RuntimeClient& client, int width, int height);

    RunOptions options_;
    InputScript script_;
    std::shared_ptr<ManualClock> clock_;
    std::shared_ptr<RuntimeHost> host_;
    std::unique_ptr<FrameComposer> composer_;
    std::string error_;
    int frames_run_ = 0;
};

} // namespace nubo
