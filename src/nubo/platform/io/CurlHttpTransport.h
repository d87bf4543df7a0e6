#pragma once

#include <map>
#include <memory>

#include "nubo/platform/io/HttpTransport.h"

namespace nubo {

// HTTP over the libcurl multi interface: no threads, no blocking; poll() drives every transfer.
// TLS peers and host names are verified; replies are passed on as sent (never decompressed).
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

    // One transfer's state; public only so libcurl's write callback can reach it.
    struct Transfer;

private:
    void finish(TransferId id, int code);

    HttpLimits limits_;
    void* multi_ = nullptr;
    TransferId next_id_ = 1;
    std::map<TransferId, std::unique_ptr<Transfer>> transfers_;
};

} // namespace nubo
