/*
 * Queues each transfer under a fresh id and fails it at the next poll unless cancelled.
 */
#include "nubo/platform/io/WebHttpTransport.h"

#include <algorithm>

namespace nubo {

HttpTransport::TransferId WebHttpTransport::start(const HttpRequest&, Events events) {
    pending_.push_back({next_, std::move(events)});
    return next_++;
}

void WebHttpTransport::cancel(TransferId id) {
    std::erase_if(pending_, [id](const Pending& p) { return p.id == id; });
}

void WebHttpTransport::poll() {
    // Emptied before the callbacks run, so a transfer started by one waits for the next poll.
    auto due = std::move(pending_);
    pending_.clear();
    for (auto& p : due)
        if (p.events.onIoError) p.events.onIoError("no network in this build");
}

} // namespace nubo
