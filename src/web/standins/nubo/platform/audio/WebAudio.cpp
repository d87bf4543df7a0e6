/*
 * Opens no audio device: logs a line and returns null, which callers must check.
 */
#include "nubo/platform/audio/WebAudio.h"

#include "nubo/platform/host/DiagnosticOutput.h"

namespace nubo {

std::shared_ptr<WebAudio> WebAudio::open(std::filesystem::path) {
    logLine("no sound in this build");
    return nullptr;
}

} // namespace nubo
