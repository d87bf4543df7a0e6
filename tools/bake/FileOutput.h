#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace bake {

// Writes baked files only when their bytes change, so timestamps (and anything that depends on
// them) stay put across rebuilds with unchanged inputs.
class FileOutput {
public:
    // Returns true when the file was (re)written.
    static bool writeIfChanged(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);
    static bool writeIfChanged(const std::filesystem::path& path, const std::string& text);
    static std::vector<std::uint8_t> read(const std::filesystem::path& path);
};

} // namespace bake
