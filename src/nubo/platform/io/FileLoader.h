#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace nubo {

// Reads one file's bytes off the frame thread. Progress, completion and errors are reported on
// the frame thread, from FileLoader::pollAll(), which the runtime calls once per frame before
// the app's logic frame. Reports for a loader that is gone, or whose listener was cleared,
// are dropped.
class FileLoader : public std::enable_shared_from_this<FileLoader> {
public:
    using Bytes = std::vector<std::uint8_t>;

    static std::shared_ptr<FileLoader> create() { return std::shared_ptr<FileLoader>(new FileLoader()); }
    virtual ~FileLoader() = default;
    FileLoader(const FileLoader&) = delete;
    FileLoader& operator=(const FileLoader&) = delete;

    // Starts reading the file at path (as given: callers resolve package paths first).
    virtual void load(const std::string& path);

    // Bytes read so far and the file's whole size; the first report carries the real total.
    std::function<void(std::uint64_t loaded, std::uint64_t total)> onProgress;
    std::function<void(std::shared_ptr<const Bytes> bytes)> onComplete;
    // A readable description of the input/output error ("No such file or directory").
    std::function<void(const std::string& description)> onError;

    // Delivers the pending reports of every loader (and of other background work).
    static void pollAll();
    // With waiting on, pollAll first waits (up to 10 s) until all background work has finished,
    // so a scripted headless run reaches the same state at the same frame every time.
    static void setWaitForAllOnPoll(bool on);

    // What a finished load reports; public so test doubles and other sources can drive the
    // same listeners on the frame thread.
    void deliverProgress(std::uint64_t loaded, std::uint64_t total);
    void deliverComplete(std::shared_ptr<const Bytes> bytes);
    void deliverError(const std::string& description);

    // Reads a whole file at once; on failure returns none and fills error.
    static std::shared_ptr<const Bytes> readFile(const std::string& path, std::string* error = nullptr);

protected:
    FileLoader() = default;
};

} // namespace nubo
