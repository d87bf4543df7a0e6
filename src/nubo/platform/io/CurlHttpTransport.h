#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <optional>

#include "nubo/platform/io/HttpTransport.h"

namespace nubo {

// HTTP over the libcurl multi interface: no threads, no blocking; poll() drives every transfer.
// TLS peers and host names are verified; replies are passed on as sent (never decompressed).
// libcurl and the many libraries it brings are opened at the first transfer, not at the start;
// a program may hold them off until its first screen is up.
class CurlHttpTransport final : public HttpTransport {
public:
    explicit CurlHttpTransport(HttpLimits limits = {});
    ~CurlHttpTransport() override;
    CurlHttpTransport(const CurlHttpTransport&) = delete;
    CurlHttpTransport& operator=(const CurlHttpTransport&) = delete;

    TransferId start(const HttpRequest& request, Events events) override;
    void cancel(TransferId id) override;
    void poll() override;
    std::size_t activeTransfers() const override;

    const HttpLimits& limits() const { return limits_; }

    // Transfers begun from now on wait (at most a second and a half) for allowOpening().
    static void holdOpening();
    // The start-up is over: waiting transfers start at the next poll(), opening libcurl.
    static void allowOpening();

    // One transfer's state; public only so libcurl's write callback can reach it.
    struct Transfer;

private:
    void finish(TransferId id, int code);
    void beginWaiting();
    void begin(TransferId id, Transfer& transfer, const HttpRequest& request);

    HttpLimits limits_;
    void* multi_ = nullptr;
    std::optional<std::chrono::steady_clock::time_point> waiting_since_;
    TransferId next_id_ = 1;
    std::map<TransferId, std::unique_ptr<Transfer>> transfers_;
};

} // namespace nubo
