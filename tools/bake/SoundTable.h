#pragma once

#include <filesystem>

namespace bake {

// Prints the measures of every baked sound in a folder, one line each: channels, seconds,
// sample peak, loudness (loudest 400 ms and integrated) and the pitch of its first note.
class SoundTable {
public:
    static void print(const std::filesystem::path& folder);
};

} // namespace bake
