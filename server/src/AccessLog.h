#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace orvane::server {

// One line per request: time (UTC), client address, method, path, status, duration. Lines are
// gathered in memory and written by a thread of its own a few times a second, so request threads
// never wait on the disk. Paths are cut short and anything unprintable is escaped.
class AccessLog {
public:
    // "-" writes to stderr; otherwise the file is appended to (and opened again by reopen()).
    explicit AccessLog(std::string target);
    ~AccessLog();
    AccessLog(const AccessLog&) = delete;
    AccessLog& operator=(const AccessLog&) = delete;

    void record(std::string_view address, std::string_view method, std::string_view target, int status,
                std::chrono::microseconds duration);
    // After the file was moved away by log rotation.
    void reopen();
    void flush();

    static std::string line(std::chrono::system_clock::time_point at, std::string_view address,
                            std::string_view method, std::string_view target, int status,
                            std::chrono::microseconds duration);

private:
    void open();
    void writeOut(std::string& text);

    std::string target_;
    std::FILE* file_ = nullptr;
    std::mutex mutex_;
    std::string buffer_;
    std::mutex fileMutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::thread writer_;
};

} // namespace orvane::server
