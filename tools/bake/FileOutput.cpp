/*
 * Reads whole files and replaces them only when the new bytes differ. Both write overloads end in
 * the byte version, which compares with the existing file before it writes.
 */
#include "FileOutput.h"

#include <fstream>
#include <stdexcept>

namespace bake {

std::vector<std::uint8_t> FileOutput::read(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty vector, the same result as an empty file.
    if (!in) return {};
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool FileOutput::writeIfChanged(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes)
{
    std::error_code ec;
    if (std::filesystem::exists(path, ec) && std::filesystem::file_size(path, ec) == bytes.size()
        && read(path) == bytes)
        return false;
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
    // Write beside and rename, so a reader never sees half a file.
    auto tmp = path;
    tmp += ".tmp";
    {
        // The inner block closes this stream before the rename, so buffered bytes have left it by
        // the time the file takes its final name.
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) throw std::runtime_error("cannot write " + tmp.string());
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out) throw std::runtime_error("cannot write " + tmp.string());
    }
    std::filesystem::rename(tmp, path);
    return true;
}

bool FileOutput::writeIfChanged(const std::filesystem::path& path, const std::string& text)
{
    return writeIfChanged(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

} // namespace bake
