#pragma once

#include <cstdint>
#include <filesystem>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace orvane::server {

struct StaticRequest {
    std::string method; // GET or HEAD; anything else is refused with 405
    std::string target;
    std::string acceptEncoding;
    std::string ifNoneMatch;
};

struct StaticReply {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    // Either a body in memory or a file streamed from disk (`file` non-empty), `size` bytes.
    std::string body;
    std::filesystem::path file;
    std::uint64_t size = 0;
    bool headOnly = false;

    std::string header(const std::string& name) const;
};

// The game's page and its files from one folder, beside the API on the same origin: content
// types, precompressed .br/.gz twins (or gzip made here for text), cache headers by name, ETags.
// Nothing outside the folder is reachable: no "..", no encoded tricks, no symlink leading out.
class StaticFiles {
public:
    // Throws when `root` is not a readable folder.
    explicit StaticFiles(const std::filesystem::path& root);

    StaticReply serve(const StaticRequest& request) const;

    const std::filesystem::path& root() const { return root_; }

    static std::string contentType(const std::string& fileName);
    // Names carrying a content hash (a part of 8 or more hex digits between dots, dashes or
    // underscores) never change content, so browsers may keep them for a year.
    static bool hasContentHash(const std::string& fileName);
    // The path below the root named by a request target, or empty when it is not a plain path
    // inside it (bad escapes, "..", ".", hidden names, backslashes, NUL).
    static std::string relativePath(const std::string& target);
    // How much the client wants `coding` (gzip, br) by its Accept-Encoding; 0 when refused.
    static double acceptance(const std::string& acceptEncoding, const std::string& coding);

private:
    // The file as a regular file inside the root after resolving links, or empty.
    std::filesystem::path inside(const std::filesystem::path& candidate) const;
    std::shared_ptr<const std::string> gzipped(const std::filesystem::path& file, std::uint64_t size,
                                               std::int64_t stamp) const;

    std::filesystem::path root_;

    // Text compressed on the fly, kept while the file stays as it was; bounded in bytes.
    struct Compressed {
        std::uint64_t size = 0;
        std::int64_t stamp = 0;
        std::shared_ptr<const std::string> data;
    };
    mutable std::mutex cacheMutex_;
    mutable std::unordered_map<std::string, Compressed> cache_;
    mutable std::list<std::string> cacheOrder_; // least recently made first
    mutable std::size_t cacheBytes_ = 0;
};

} // namespace orvane::server
