/*
 * Reads whole files in pieces, either at once through readFile() or as background work through
 * load(). In the second case the reading side never touches the loader: it posts progress and
 * returns a continuation, and both look the loader up through a weak pointer when they run.
 * pollAll() runs those on the frame thread, where the listeners are called.
 */
#include "nubo/platform/io/FileLoader.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

#include "nubo/platform/io/BackgroundWork.h"

namespace nubo {

namespace {

// Progress is reported after each chunk, so a large atlas moves the bar while it is read.
constexpr std::size_t kChunk = 512 * 1024;

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

std::string describe(int err) { return err ? std::string(std::strerror(err)) : std::string("read error"); }

// Reads the file, calling report(loaded, total) after each chunk. Fills error on failure.
std::shared_ptr<const FileLoader::Bytes> readChunked(const std::string& path, std::string& error,
                                                     const std::function<void(std::uint64_t, std::uint64_t)>& report) {
    // Cleared so that an error left by earlier code is not reported; describe() turns 0 into plain
    // "read error".
    errno = 0;
    std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path.c_str(), "rb"));
    if (!f) {
        error = describe(errno);
        return nullptr;
    }
    struct stat st {};
    if (fstat(fileno(f.get()), &st) != 0) {
        error = describe(errno);
        return nullptr;
    }
    // On Linux fopen() can open a directory for reading and only the read fails, so it is refused
    // here with its own message.
    if (S_ISDIR(st.st_mode)) {
        error = describe(EISDIR);
        return nullptr;
    }
    const auto total = static_cast<std::uint64_t>(st.st_size);
    auto bytes = std::make_shared<FileLoader::Bytes>();
    bytes->reserve(total);
    if (report) report(0, total);
    std::uint8_t buffer[64 * 1024];
    std::size_t since_report = 0;
    for (;;) {
        const std::size_t n = std::fread(buffer, 1, sizeof buffer, f.get());
        bytes->insert(bytes->end(), buffer, buffer + n);
        since_report += n;
        // A short read means the end or an error, and ferror() tells which. A file of exactly 64
        // KiB needs a second read that returns 0.
        if (n < sizeof buffer) {
            if (std::ferror(f.get())) {
                error = describe(errno ? errno : EIO);
                return nullptr;
            }
            break;
        }
        // Eight full buffers make one chunk. A file of 1,000,000 bytes reports 0, then 524,288,
        // then 1,000,000 after the loop.
        if (since_report >= kChunk && report) {
            report(bytes->size(), std::max<std::uint64_t>(total, bytes->size()));
            since_report = 0;
        }
    }
    // A file that grew while being read reports what was actually read.
    if (report) report(bytes->size(), std::max<std::uint64_t>(total, bytes->size()));
    return bytes;
}

} // namespace

void FileLoader::load(const std::string& path) {
    // A weak pointer lets the owner drop the loader during a read; the read still finishes, but
    // its reports are discarded.
    std::weak_ptr<FileLoader> weak = weak_from_this();
    BackgroundWork::run([weak, path]() -> BackgroundWork::Continuation {
        std::string error;
        auto bytes = readChunked(path, error, [weak](std::uint64_t loaded, std::uint64_t total) {
            BackgroundWork::post([weak, loaded, total] {
                if (auto self = weak.lock()) self->deliverProgress(loaded, total);
            });
        });
        return [weak, bytes, error] {
            auto self = weak.lock();
            if (!self) return;
            if (bytes)
                self->deliverComplete(bytes);
            else
                self->deliverError(error);
        };
    });
}

namespace {
bool& waitOnPoll() {
    static bool on = false;
    return on;
}
} // namespace

void FileLoader::pollAll() {
    if (waitOnPoll())
        BackgroundWork::drain(10000);
    else
        BackgroundWork::poll();
}

void FileLoader::setWaitForAllOnPoll(bool on) { waitOnPoll() = on; }

void FileLoader::deliverProgress(std::uint64_t loaded, std::uint64_t total) {
    // The listener is copied before the call, so it may clear or replace onProgress while it runs
    // without destroying the function being executed. The two below do the same.
    if (auto cb = onProgress) cb(loaded, total);
}

void FileLoader::deliverComplete(std::shared_ptr<const Bytes> bytes) {
    if (auto cb = onComplete) cb(std::move(bytes));
}

void FileLoader::deliverError(const std::string& description) {
    if (auto cb = onError) cb(description);
}

std::shared_ptr<const FileLoader::Bytes> FileLoader::readFile(const std::string& path, std::string* error) {
    std::string e;
    // Runs on the calling thread, which blocks until the file is read.
    auto bytes = readChunked(path, e, nullptr);
    if (!bytes && error) *error = e;
    return bytes;
}

} // namespace nubo
