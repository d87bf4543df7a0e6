#pragma once

#include <map>

#include "nubo/platform/io/HttpTransport.h"

namespace nubo {

// HTTP through the browser's fetch. The page's script runs each request and keeps its outcome
// in a table; poll() collects the finished ones on the frame thread, so events arrive only
// from poll() as with the native transport. Only http and https addresses (relative ones
// resolve against the page); redirects are followed by the browser and nothing is cached.
// The browser does not say why a request failed (refused, unreachable, TLS, CORS), so every
// failure is an input/output error. Nor does it report the connection on its own: the limits
// are the total time, the reply size (counted as delivered, after the browser's decompression)
// and the stall rule, which also ends a request whose reply never starts.
class FetchHttpTransport final : public HttpTransport {
public:
    explicit FetchHttpTransport(HttpLimits limits = {});
    ~FetchHttpTransport() override;
    FetchHttpTransport(const FetchHttpTransport&) = delete;
    FetchHttpTransport& operator=(const FetchHttpTransport&) = delete;

    TransferId start(const HttpRequest& request, Events events) override;
    void cancel(TransferId id) override;
    void poll() override;
    std::size_t activeTransfers() const override { return transfers_.size(); }

    const HttpLimits& limits() const { return limits_; }

private:
    struct Transfer {
        int handle = 0; // the script's request
        Events events;
    };
    void finish(TransferId id);

    HttpLimits limits_;
    TransferId next_id_ = 1;
    std::map<TransferId, Transfer> transfers_;
};

} // namespace nubo
