#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace nubo {

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    // Sent in this order.
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
};

// Every transfer ends: these bound how long and how much.
struct HttpLimits {
    long connect_timeout_ms = 10'000;
    long total_timeout_ms = 30'000;
    std::size_t max_body_bytes = 1 << 20;
    // A reply slower than this many bytes a second for low_speed_seconds is given up.
    long low_speed_bytes_per_second = 16;
    long low_speed_seconds = 10;
};

// Non-blocking HTTP: transfers start at once and report only from poll(), which the frame loop
// calls once per frame. Each transfer reports at most one status and then exactly one of reply,
// input/output error or security error, unless it is cancelled first.
class HttpTransport {
public:
    using TransferId = std::uint64_t;

    struct Events {
        std::function<void(int status)> onStatus;
        std::function<void(const std::string& body)> onReply;
        std::function<void(const std::string& description)> onIoError;
        std::function<void(const std::string& description)> onSecurityError;
    };

    virtual ~HttpTransport() = default;
    virtual TransferId start(const HttpRequest& request, Events events) = 0;
    // Stops the transfer and drops its events; unknown or finished ids are ignored.
    virtual void cancel(TransferId id) = 0;
    virtual void poll() = 0;
    virtual std::size_t activeTransfers() const = 0;

    // The platform's own transport: libcurl on the desktop, fetch in the browser.
    static std::shared_ptr<HttpTransport> makeDefault();
    // Until startUpFinished(), the platform's transport may put off loading what it needs, so
    // the first screen comes up sooner; transfers begun meanwhile wait.
    static void startingUp();
    static void startUpFinished();
};

} // namespace nubo
