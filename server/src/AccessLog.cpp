/*
 * Turns each request into one line of text, gathers the lines in memory and lets a writer thread
 * carry them to the file or to stderr about every 200 ms. mutex_ guards buffer_ and stop_, while
 * fileMutex_ guards file_; no path holds both at once, so a slow write does not hold up record().
 * Text leaves the buffer by a swap under mutex_ and then goes through writeOut().
 */
#include "AccessLog.h"

#include <ctime>
#include <stdexcept>

namespace orvane::server {

namespace {

// The limit counts input bytes, and an escaped byte takes three characters, so a 200 byte target
// can give 603 with the dots. Space is escaped too, since it separates the fields: 0x20 becomes
// %20.
void appendPrintable(std::string& out, std::string_view text, std::size_t limit)
{
    static const char hex[] = "0123456789ABCDEF";
    for (std::size_t i = 0; i < text.size() && i < limit; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c <= 0x20 || c >= 0x7f || c == '"' || c == '\\') {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    if (text.size() > limit)
        out += "...";
}

} // namespace

AccessLog::AccessLog(std::string target) : target_(std::move(target))
{
    // Opened before the thread starts, so a throw here leaves no running thread behind.
    open();
    writer_ = std::thread([this] {
        std::unique_lock lock(mutex_);
        while (!stop_) {
            wake_.wait_for(lock, std::chrono::milliseconds(200));
            std::string text;
            text.swap(buffer_);
            // Released for the write, so that record() can go on filling the emptied buffer
            // meanwhile.
            lock.unlock();
            writeOut(text);
            lock.lock();
        }
    });
}

AccessLog::~AccessLog()
{
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    writer_.join();
    // Lines recorded after the writer's last swap are still in the buffer; they must go out before
    // the file is closed.
    flush();
    std::lock_guard lock(fileMutex_);
    if (file_ && file_ != stderr)
        std::fclose(file_);
}

void AccessLog::open()
{
    std::lock_guard lock(fileMutex_);
    if (target_ == "-") {
        file_ = stderr;
        return;
    }
    // The new file is opened before the old one is closed, so a failed reopen throws with the old
    // file still in use.
    std::FILE* fresh = std::fopen(target_.c_str(), "a");
    if (!fresh)
        throw std::runtime_error("cannot open access log " + target_);
    if (file_ && file_ != stderr)
        std::fclose(file_);
    file_ = fresh;
}

void AccessLog::reopen() { open(); }

void AccessLog::writeOut(std::string& text)
{
    if (text.empty())
        return;
    std::lock_guard lock(fileMutex_);
    std::fwrite(text.data(), 1, text.size(), file_);
    std::fflush(file_);
}

void AccessLog::flush()
{
    std::string text;
    {
        std::lock_guard lock(mutex_);
        text.swap(buffer_);
    }
    writeOut(text);
}

std::string AccessLog::line(std::chrono::system_clock::time_point at, std::string_view address,
                            std::string_view method, std::string_view target, int status,
                            std::chrono::microseconds duration)
{
    using namespace std::chrono;
    // 1234567 ms splits into 1234 seconds and 567 ms, giving 1970-01-01T00:20:34.567Z.
    const auto ms = duration_cast<milliseconds>(at.time_since_epoch()).count();
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(ms % 1000));
    std::string out = stamp;
    out += ' ';
    appendPrintable(out, address, 64);
    out += ' ';
    appendPrintable(out, method, 16);
    out += ' ';
    appendPrintable(out, target, 200);
    char tail[48];
    std::snprintf(tail, sizeof tail, " %d %.3fms\n", status, static_cast<double>(duration.count()) / 1000.0);
    out += tail;
    return out;
}

void AccessLog::record(std::string_view address, std::string_view method, std::string_view target, int status,
                       std::chrono::microseconds duration)
{
    // Formatted before the lock is taken, which keeps the time under mutex_ to one append.
    std::string text = line(std::chrono::system_clock::now(), address, method, target, status, duration);
    std::lock_guard lock(mutex_);
    // A disk that cannot keep up loses lines rather than memory.
    if (buffer_.size() < 16 * 1024 * 1024)
        buffer_ += text;
}

} // namespace orvane::server
