#pragma once

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "nubo/platform/io/HttpTransport.h"

namespace testsupport {

// A transport the test answers by hand: it records every request and delivers exactly the
// events the test asks for, when it asks.
class ScriptedTransport final : public nubo::HttpTransport {
public:
    struct Transfer {
        TransferId id;
        nubo::HttpRequest request;
        Events events;
    };

    TransferId start(const nubo::HttpRequest& request, Events events) override {
        sent.push_back(request);
        pending.push_back({next_id_, request, std::move(events)});
        return next_id_++;
    }
    void cancel(TransferId id) override {
        std::erase_if(pending, [id](const Transfer& t) { return t.id == id; });
        cancelled.push_back(id);
    }
    void poll() override {}
    std::size_t activeTransfers() const override { return pending.size(); }

    // The pending transfer whose URL ends with the path, taken out of the pending list.
    std::optional<Transfer> take(const std::string& path) {
        for (auto it = pending.begin(); it != pending.end(); ++it) {
            const auto& url = it->request.url;
            if (url.size() >= path.size() && url.compare(url.size() - path.size(), path.size(), path) == 0) {
                Transfer t = *it;
                pending.erase(it);
                return t;
            }
        }
        return std::nullopt;
    }

    bool reply(const std::string& path, const std::string& body, int status = 200) {
        auto t = take(path);
        if (!t) return false;
        if (t->events.onStatus) t->events.onStatus(status);
        if (t->events.onReply) t->events.onReply(body);
        return true;
    }

    bool fail(const std::string& path) {
        auto t = take(path);
        if (!t) return false;
        if (t->events.onIoError) t->events.onIoError("connection refused");
        return true;
    }

    // Every request sent so far whose URL ends with the path.
    int count(const std::string& path) const {
        return static_cast<int>(std::count_if(sent.begin(), sent.end(), [&](const nubo::HttpRequest& r) {
            return r.url.size() >= path.size() && r.url.compare(r.url.size() - path.size(), path.size(), path) == 0;
        }));
    }

    std::vector<nubo::HttpRequest> sent;
    std::vector<Transfer> pending;
    std::vector<TransferId> cancelled;

private:
    TransferId next_id_ = 1;
};

} // namespace testsupport
