/*
 * Holds the process-wide audio back end, starting with a silent one made on first use.
 */
#include "nubo/platform/audio/AudioBackend.h"

#include "nubo/platform/audio/HeadlessAudio.h"

namespace nubo {

namespace {
std::shared_ptr<AudioBackend>& slot() {
    static std::shared_ptr<AudioBackend> backend = std::make_shared<HeadlessAudio>();
    return backend;
}
} // namespace

AudioBackend& AudioBackend::current() { return *slot(); }

// Null installs a fresh HeadlessAudio, so current() can dereference the slot without a check.
void AudioBackend::setCurrent(std::shared_ptr<AudioBackend> backend) {
    slot() = backend ? std::move(backend) : std::make_shared<HeadlessAudio>();
}

} // namespace nubo
