#include "nubo/platform/io/CurlHttpTransport.h"

#include <curl/curl.h>

#include <vector>

namespace nubo {

struct CurlHttpTransport::Transfer {
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    Events events;
    std::string body;
    std::size_t max_body = 0;
    bool too_large = false;
    // Set when the transfer could not even be started; it fails at the next poll.
    std::string refused;
    char error[CURL_ERROR_SIZE] = {};

    ~Transfer() {
        if (easy) curl_easy_cleanup(easy);
        if (headers) curl_slist_free_all(headers);
    }
};

namespace {

size_t writeBody(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<CurlHttpTransport::Transfer*>(user);
    size_t n = size * count;
    if (t->body.size() + n > t->max_body) {
        t->too_large = true;
        return 0; // aborts the transfer with a write error
    }
    t->body.append(data, n);
    return n;
}

bool isSecurityError(CURLcode code) {
    switch (code) {
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_USE_SSL_FAILED:
        return true;
    default:
        return false;
    }
}

void globalInit() {
    static const bool done = [] { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }();
    (void)done;
}

} // namespace

CurlHttpTransport::CurlHttpTransport(HttpLimits limits) : limits_(limits) {
    globalInit();
    multi_ = curl_multi_init();
}

CurlHttpTransport::~CurlHttpTransport() {
    for (auto& [id, t] : transfers_) {
        if (t->easy && t->refused.empty()) curl_multi_remove_handle(static_cast<CURLM*>(multi_), t->easy);
    }
    transfers_.clear();
    curl_multi_cleanup(static_cast<CURLM*>(multi_));
}

HttpTransport::TransferId CurlHttpTransport::start(const HttpRequest& request, Events events) {
    auto t = std::make_unique<Transfer>();
    t->events = std::move(events);
    t->max_body = limits_.max_body_bytes;
    TransferId id = next_id_++;

    t->easy = curl_easy_init();
    if (!t->easy || !multi_) {
        t->refused = "the transfer could not be created";
        transfers_.emplace(id, std::move(t));
        return id;
    }
    CURL* e = t->easy;
    curl_easy_setopt(e, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, limits_.connect_timeout_ms);
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, limits_.total_timeout_ms);
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, limits_.low_speed_bytes_per_second);
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, limits_.low_speed_seconds);
    curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits_.max_body_bytes));
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, writeBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->error);
    curl_easy_setopt(e, CURLOPT_PRIVATE, reinterpret_cast<void*>(static_cast<std::uintptr_t>(id)));

    for (const auto& [name, value] : request.headers) {
        t->headers = curl_slist_append(t->headers, (name + ": " + value).c_str());
    }
    if (request.method == "GET") {
        curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    } else {
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        curl_easy_setopt(e, CURLOPT_COPYPOSTFIELDS, request.body.c_str());
        if (request.method != "POST") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        // No 100-continue round trip for our small bodies.
        t->headers = curl_slist_append(t->headers, "Expect:");
    }
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headers);

    if (curl_multi_add_handle(static_cast<CURLM*>(multi_), e) != CURLM_OK) {
        t->refused = "the transfer could not be started";
    }
    transfers_.emplace(id, std::move(t));
    return id;
}

void CurlHttpTransport::cancel(TransferId id) {
    auto it = transfers_.find(id);
    if (it == transfers_.end()) return;
    if (it->second->refused.empty()) curl_multi_remove_handle(static_cast<CURLM*>(multi_), it->second->easy);
    transfers_.erase(it);
}

std::size_t CurlHttpTransport::activeTransfers() const { return transfers_.size(); }

void CurlHttpTransport::poll() {
    std::vector<std::pair<TransferId, int>> done;
    for (auto& [id, t] : transfers_) {
        if (!t->refused.empty()) done.emplace_back(id, -1);
    }
    if (transfers_.size() > done.size()) {
        int running = 0;
        curl_multi_perform(static_cast<CURLM*>(multi_), &running);
        int queued = 0;
        while (CURLMsg* msg = curl_multi_info_read(static_cast<CURLM*>(multi_), &queued)) {
            if (msg->msg != CURLMSG_DONE) continue;
            void* priv = nullptr;
            curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &priv);
            done.emplace_back(static_cast<TransferId>(reinterpret_cast<std::uintptr_t>(priv)),
                              static_cast<int>(msg->data.result));
        }
    }
    // Callbacks may start or cancel transfers, so each finished one is looked up again.
    for (auto [id, code] : done) finish(id, code);
}

void CurlHttpTransport::finish(TransferId id, int code) {
    auto it = transfers_.find(id);
    if (it == transfers_.end()) return;
    std::unique_ptr<Transfer> t = std::move(it->second);
    transfers_.erase(it);
    if (!t->refused.empty()) {
        if (t->events.onIoError) t->events.onIoError(t->refused);
        return;
    }
    curl_multi_remove_handle(static_cast<CURLM*>(multi_), t->easy);

    long status = 0;
    curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
    if (status > 0 && t->events.onStatus) t->events.onStatus(static_cast<int>(status));

    auto result = static_cast<CURLcode>(code);
    if (result == CURLE_OK) {
        if (t->events.onReply) t->events.onReply(t->body);
        return;
    }
    std::string description;
    if (t->too_large || result == CURLE_FILESIZE_EXCEEDED) {
        description = "reply body over " + std::to_string(limits_.max_body_bytes) + " bytes";
    } else {
        description = curl_easy_strerror(result);
        if (t->error[0]) description += std::string(": ") + t->error;
    }
    if (isSecurityError(result)) {
        if (t->events.onSecurityError) t->events.onSecurityError(description);
    } else if (t->events.onIoError) {
        t->events.onIoError(description);
    }
}

} // namespace nubo
