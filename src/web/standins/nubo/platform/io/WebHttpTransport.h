#pragma once

#include <deque>
#include <functional>

#include "nubo/platform/io/HttpTransport.h"

namespace nubo {

// Stand-in until the fetch transport exists: every transfer ends in an input/output error, so
// the game takes its offline paths.
class WebHttpTransport final : public HttpTransport {
public:
    TransferId start(const HttpRequest& request, Events events) override;
    void cancel(TransferId id) override;
    void poll() override;
    std::size_t activeTransfers() const override { return pending_.size(); }

private:
    struct Pending {
        TransferId id;
        Events events;
    };
    std::deque<Pending> pending_;
    TransferId next_ = 1;
};

} // namespace nubo
