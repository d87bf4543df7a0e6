#include "orvane/app/services/Query.h"

#include "nubo/platform/io/HttpTransport.h"
#include "orvane/app/services/AppEnvironment.h"
#include "orvane/app/services/Settings.h"

namespace orvane {

namespace {
// Never destroyed: services that live in other statics (analytics) cancel their requests
// when they go at exit, which may be after this slot's own destruction would have run.
std::shared_ptr<nubo::HttpTransport>& transportSlot() {
    static auto* t = new std::shared_ptr<nubo::HttpTransport>();
    return *t;
}
} // namespace

std::string Query::API_URL() { return Settings::current().api_url; }
bool Query::debug() { return Settings::current().request_log; }

void Query::setTransport(std::shared_ptr<nubo::HttpTransport> transport) { transportSlot() = std::move(transport); }

nubo::HttpTransport& Query::transport() {
    auto& t = transportSlot();
    if (!t) t = nubo::HttpTransport::makeDefault();
    return *t;
}

void Query::pollAll() { transport().poll(); }

std::shared_ptr<Query> Query::api(const std::string& path, std::optional<nlohmann::json> variables,
                                  Callback onComplete) {
    nubo::HttpRequest req;
    req.url = API_URL() + path;
    if (variables) {
        req.method = "POST";
        req.headers = {{"pragma", "no-cache"}, {"Accept", "application/json"}, {"Content-type", "application/json"}};
        req.body = variables->dump();
    } else {
        req.method = "GET";
        req.headers = {{"Accept", "application/json"}};
    }
    return send(std::move(req), std::move(onComplete));
}

std::shared_ptr<Query> Query::send(nubo::HttpRequest request, Callback onComplete) {
    auto q = std::make_shared<Query>(std::move(request), std::move(onComplete));
    q->begin();
    return q;
}

Query::Query(nubo::HttpRequest req, Callback onComplete)
    : request(std::move(req)), onComplete_(std::move(onComplete)) {}

void Query::begin() {
    // The transfer's events hold the query, so it lives until it has ended or is cancelled
    // even when the owner keeps no reference.
    auto self = shared_from_this();
    nubo::HttpTransport::Events events;
    events.onStatus = [self](int status) { self->onStatus(status); };
    events.onReply = [self](const std::string& body) { self->onReply(body); };
    events.onIoError = [self](const std::string& description) { self->onIoError(description); };
    events.onSecurityError = [self](const std::string&) { self->onSecurityError(); };
    connection_ = transport().start(request, std::move(events));
}

// Events after the query ended or was cancelled come from a detached transfer: ignored, so a
// late error cannot wipe a reply the owner already read.
void Query::onStatus(int status) {
    if (complete || cancelled) return;
    statusCode = status;
    if (debug()) AppEnvironment::debug_log("<- HTTP STATUS " + std::to_string(status));
}

void Query::onIoError(const std::string& description) {
    if (complete || cancelled) return;
    if (debug()) AppEnvironment::debug_log("<- IO Error " + description);
    data.reset();
    json.reset();
    complete = true;
    signal();
}

void Query::onSecurityError() {
    if (complete || cancelled) return;
    data.reset();
    json.reset();
    complete = true;
    signal();
}

void Query::onReply(const std::string& body) {
    if (complete || cancelled) return;
    data = body;
    auto parsed = nlohmann::json::parse(body, nullptr, false);
    if (parsed.is_discarded()) {
        // The parser's own message is wanted in the log; the non-throwing parse gives none.
        try {
            auto again = nlohmann::json::parse(body);
            (void)again;
        } catch (const nlohmann::json::exception& e) {
            AppEnvironment::debug_log(e.what());
        }
        json.reset();
    } else {
        json = std::move(parsed);
    }
    succeeded = json && !(json->is_object() && json->contains("error") && !(*json)["error"].is_null());
    complete = true;
    signal();
}

void Query::signal() {
    if (hasSignalled_) return;
    hasSignalled_ = true;
    auto keep = shared_from_this();
    if (auto callback = std::move(onComplete_)) callback(*this);
    cancel();
}

void Query::cancel() {
    auto keep = shared_from_this();
    if (!complete) cancelled = true;
    onComplete_ = nullptr;
    if (connection_) {
        auto id = connection_;
        connection_ = 0;
        transport().cancel(id);
    }
}

} // namespace orvane
