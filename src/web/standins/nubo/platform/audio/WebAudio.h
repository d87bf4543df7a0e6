#pragma once

#include <filesystem>
#include <memory>

#include "nubo/platform/audio/AudioBackend.h"

namespace nubo {

// Stand-in until the Web Audio back end exists: no device, so the game runs silent.
class WebAudio : public AudioBackend {
public:
    static std::shared_ptr<WebAudio> open(std::filesystem::path sounds_dir);
};

} // namespace nubo
