/*
 * Carries out HTTP requests with a libcurl opened at run time, driven without blocking by repeated
 * poll() calls. start() either sets a transfer up at once or, while opening is held, stores the
 * request for a later poll(). poll() begins waiting transfers, advances the running ones, gathers
 * those that ended and passes them to finish(), which reports the outcome through the transfer's
 * events. Events are called from there alone, so start() and cancel() never call back into the
 * caller.
 */
#include "nubo/platform/io/CurlHttpTransport.h"

#include <curl/curl.h>

#include <optional>
#include <vector>

#include "nubo/platform/host/SharedLibrary.h"

namespace nubo {

namespace {

// libcurl brings TLS, Kerberos, LDAP and more: a third of the game's libraries. Opened at the
// first transfer so starting the game does not wait for them.
struct CurlApi {
    SharedLibrary library{"libcurl.so.4"};
    // decltype takes the signatures from curl.h without using the functions, so these pointers add
    // no link-time need for libcurl.
    decltype(&curl_global_init) global_init = nullptr;
    decltype(&curl_easy_init) easy_init = nullptr;
    decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&curl_easy_setopt) easy_setopt = nullptr;
    decltype(&curl_easy_getinfo) easy_getinfo = nullptr;
    decltype(&curl_easy_strerror) easy_strerror = nullptr;
    decltype(&curl_multi_init) multi_init = nullptr;
    decltype(&curl_multi_cleanup) multi_cleanup = nullptr;
    decltype(&curl_multi_add_handle) multi_add_handle = nullptr;
    decltype(&curl_multi_remove_handle) multi_remove_handle = nullptr;
    decltype(&curl_multi_perform) multi_perform = nullptr;
    decltype(&curl_multi_info_read) multi_info_read = nullptr;
    decltype(&curl_slist_append) slist_append = nullptr;
    decltype(&curl_slist_free_all) slist_free_all = nullptr;
    bool ready = false;

    CurlApi() {
        // The chain stops at the first missing symbol, leaving that name in library.error(). If
        // the library itself did not open, the first bind fails and the opening error stays.
        ready = library.bind(global_init, "curl_global_init") && library.bind(easy_init, "curl_easy_init") &&
                library.bind(easy_cleanup, "curl_easy_cleanup") && library.bind(easy_setopt, "curl_easy_setopt") &&
                library.bind(easy_getinfo, "curl_easy_getinfo") &&
                library.bind(easy_strerror, "curl_easy_strerror") && library.bind(multi_init, "curl_multi_init") &&
                library.bind(multi_cleanup, "curl_multi_cleanup") &&
                library.bind(multi_add_handle, "curl_multi_add_handle") &&
                library.bind(multi_remove_handle, "curl_multi_remove_handle") &&
                library.bind(multi_perform, "curl_multi_perform") &&
                library.bind(multi_info_read, "curl_multi_info_read") &&
                library.bind(slist_append, "curl_slist_append") && library.bind(slist_free_all, "curl_slist_free_all");
        // A failure here leaves library.error() empty, which is why begin() has a text of its own
        // for that case.
        if (ready) ready = global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    }
};

const CurlApi& api() {
    // The first call opens the library on the calling thread, so code that must not trigger the
    // opening has to avoid api() altogether.
    static const CurlApi loaded;
    return loaded;
}

// Set by the game before its first frame; transfers begun meanwhile wait. The library is
// opened on the frame thread: a process that ends while another thread is still starting
// libcurl's TLS library crashes in its exit handlers.
bool held = false;

// A transfer waits no longer than this for the start-up to finish (a program that holds
// the opening and never lets go); then poll() opens the library itself.
constexpr auto kLongestWait = std::chrono::milliseconds(1500);

} // namespace

// One request from start() to its final event. It is in one of three states: waiting holds a
// request, refused holds a reason, or easy is running in the multi handle. libcurl keeps raw
// pointers to this object and its error buffer, so it must stay at one address; the map therefore
// holds it by unique_ptr.
struct CurlHttpTransport::Transfer {
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    Events events;
    std::string body;
    std::size_t max_body = 0;
    bool too_large = false;
    // Set when the transfer could not even be started; it fails at the next poll.
    std::string refused;
    // Kept until libcurl is open.
    std::optional<HttpRequest> waiting;
    char error[CURL_ERROR_SIZE] = {};

    ~Transfer() {
        // The handle goes before the header list because libcurl uses the list without copying it.
        // The null checks also keep a transfer that never began from opening the library.
        if (easy) api().easy_cleanup(easy);
        if (headers) api().slist_free_all(headers);
    }
};

namespace {

size_t writeBody(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<CurlHttpTransport::Transfer*>(user);
    size_t n = size * count;
    // A body of exactly max_body passes: with a limit of 100 and 90 bytes held, 10 more fit and 20
    // abort. This catches replies whose length was not announced, which CURLOPT_MAXFILESIZE_LARGE
    // cannot refuse in advance.
    if (t->body.size() + n > t->max_body) {
        t->too_large = true;
        return 0; // aborts the transfer with a write error
    }
    t->body.append(data, n);
    return n;
}

// Separates TLS and certificate failures from other errors, so finish() can send them to
// onSecurityError instead of onIoError.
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

} // namespace

CurlHttpTransport::CurlHttpTransport(HttpLimits limits) : limits_(limits) {}

void CurlHttpTransport::holdOpening() { held = true; }

// Nothing starts here: stored requests begin at the next poll() of their transport. The flag is
// shared by all transports.
void CurlHttpTransport::allowOpening() { held = false; }

// Transfers still present end without any event. Handles leave the multi handle first, then are
// cleaned up, and the multi handle goes last, the order libcurl asks for.
CurlHttpTransport::~CurlHttpTransport() {
    for (auto& [id, t] : transfers_) {
        // A refused transfer may own an easy handle, but it was never added to the multi handle.
        if (t->easy && t->refused.empty()) api().multi_remove_handle(static_cast<CURLM*>(multi_), t->easy);
    }
    transfers_.clear();
    if (multi_) api().multi_cleanup(static_cast<CURLM*>(multi_));
}

HttpTransport::TransferId CurlHttpTransport::start(const HttpRequest& request, Events events) {
    auto t = std::make_unique<Transfer>();
    t->events = std::move(events);
    t->max_body = limits_.max_body_bytes;
    // The id is fixed before begin(), which stores it in the curl handle.
    TransferId id = next_id_++;
    if (!held) {
        begin(id, *t, request);
    } else {
        // Only the first waiting transfer sets the time. If one starts at 0 ms and another at 1000
        // ms, both begin at the first poll from 1500 ms on.
        if (!waiting_since_) waiting_since_ = std::chrono::steady_clock::now();
        t->waiting = request;
    }
    transfers_.emplace(id, std::move(t));
    return id;
}

void CurlHttpTransport::beginWaiting() {
    if (!waiting_since_) return;
    if (held && std::chrono::steady_clock::now() - *waiting_since_ < kLongestWait) return;
    waiting_since_.reset();
    for (auto& [id, t] : transfers_) {
        if (!t->waiting) continue;
        // Moved to a local so the request outlives the reset and stays valid throughout begin().
        const HttpRequest request = std::move(*t->waiting);
        t->waiting.reset();
        begin(id, *t, request);
    }
}

// Sets up the curl handle and adds it to the shared multi handle. Failures are stored in refused
// for poll() to report. The request may go away afterwards, since libcurl copies the strings and
// the body given here.
void CurlHttpTransport::begin(TransferId id, Transfer& transfer, const HttpRequest& request) {
    Transfer* t = &transfer;
    if (!api().ready) {
        t->refused = "HTTP is unavailable: " +
                     (api().library.error().empty() ? std::string("libcurl did not start") : api().library.error());
        return;
    }
    if (!multi_) multi_ = api().multi_init();
    t->easy = api().easy_init();
    if (!t->easy || !multi_) {
        t->refused = "the transfer could not be created";
        return;
    }
    CURL* e = t->easy;
    // easy_setopt is variadic and converts nothing, so each value must have the exact type its
    // option expects, such as 1L rather than 1.
    api().easy_setopt(e, CURLOPT_URL, request.url.c_str());
    api().easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    // Keeps libcurl from using signals for timeouts, which does not suit a program with several
    // threads.
    api().easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    api().easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, limits_.connect_timeout_ms);
    api().easy_setopt(e, CURLOPT_TIMEOUT_MS, limits_.total_timeout_ms);
    api().easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, limits_.low_speed_bytes_per_second);
    api().easy_setopt(e, CURLOPT_LOW_SPEED_TIME, limits_.low_speed_seconds);
    api().easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits_.max_body_bytes));
    // These check the certificate chain and that the certificate matches the host name; a mismatch
    // ends in onSecurityError.
    api().easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    api().easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    api().easy_setopt(e, CURLOPT_WRITEFUNCTION, writeBody);
    api().easy_setopt(e, CURLOPT_WRITEDATA, t);
    api().easy_setopt(e, CURLOPT_ERRORBUFFER, t->error);
    // The id is stored rather than the pointer, so a transfer cancelled before finish() reaches it
    // is simply not found.
    api().easy_setopt(e, CURLOPT_PRIVATE, reinterpret_cast<void*>(static_cast<std::uintptr_t>(id)));

    for (const auto& [name, value] : request.headers) {
        t->headers = api().slist_append(t->headers, (name + ": " + value).c_str());
    }
    if (request.method == "GET") {
        api().easy_setopt(e, CURLOPT_HTTPGET, 1L);
    } else {
        // The size must be set before the body is copied. Otherwise libcurl would measure the text
        // itself and stop at the first zero byte.
        api().easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        api().easy_setopt(e, CURLOPT_COPYPOSTFIELDS, request.body.c_str());
        // PUT or DELETE, for example, is sent like a POST with the method name replaced, body
        // included.
        if (request.method != "POST") api().easy_setopt(e, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        // No 100-continue round trip for our small bodies.
        t->headers = api().slist_append(t->headers, "Expect:");
    }
    api().easy_setopt(e, CURLOPT_HTTPHEADER, t->headers);

    if (api().multi_add_handle(static_cast<CURLM*>(multi_), e) != CURLM_OK) {
        t->refused = "the transfer could not be started";
    }
}

// An unknown or finished id is ignored, so cancelling twice does no harm. No event is called.
void CurlHttpTransport::cancel(TransferId id) {
    auto it = transfers_.find(id);
    if (it == transfers_.end()) return;
    if (it->second->easy && it->second->refused.empty()) api().multi_remove_handle(static_cast<CURLM*>(multi_), it->second->easy);
    transfers_.erase(it);
}

// Includes transfers still waiting for the library and refused ones not yet reported.
std::size_t CurlHttpTransport::activeTransfers() const { return transfers_.size(); }

void CurlHttpTransport::poll() {
    beginWaiting();
    std::vector<std::pair<TransferId, int>> done;
    bool under_way = false;
    for (auto& [id, t] : transfers_) {
        // The -1 is a placeholder: finish() returns on refused before it reads the code.
        if (!t->refused.empty()) done.emplace_back(id, -1);
        else if (t->easy) under_way = true;
    }
    // Skipped while everything is waiting, because calling api() here would open the library too
    // early.
    if (under_way) {
        int running = 0;
        api().multi_perform(static_cast<CURLM*>(multi_), &running);
        int queued = 0;
        while (CURLMsg* msg = api().multi_info_read(static_cast<CURLM*>(multi_), &queued)) {
            if (msg->msg != CURLMSG_DONE) continue;
            void* priv = nullptr;
            api().easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &priv);
            // Copied out now because the message is no longer valid once finish() removes its
            // handle.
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
    // Taken out of the map before any callback, so callbacks may start or cancel transfers freely.
    // The reply body is destroyed with t when this function returns.
    std::unique_ptr<Transfer> t = std::move(it->second);
    transfers_.erase(it);
    if (!t->refused.empty()) {
        if (t->events.onIoError) t->events.onIoError(t->refused);
        return;
    }
    api().multi_remove_handle(static_cast<CURLM*>(multi_), t->easy);

    long status = 0;
    api().easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
    // The status stays 0 when no response arrived, as after a failed connection, and then only an
    // error is reported.
    if (status > 0 && t->events.onStatus) t->events.onStatus(static_cast<int>(status));

    auto result = static_cast<CURLcode>(code);
    // This means the exchange completed, not that the server agreed: a 404 gives onStatus(404) and
    // then onReply with its body.
    if (result == CURLE_OK) {
        if (t->events.onReply) t->events.onReply(t->body);
        return;
    }
    std::string description;
    // When writeBody() stops a transfer, libcurl reports just a write error, so the flag is needed
    // to name the real reason.
    if (t->too_large || result == CURLE_FILESIZE_EXCEEDED) {
        description = "reply body over " + std::to_string(limits_.max_body_bytes) + " bytes";
    } else {
        description = api().easy_strerror(result);
        if (t->error[0]) description += std::string(": ") + t->error;
    }
    if (isSecurityError(result)) {
        if (t->events.onSecurityError) t->events.onSecurityError(description);
    } else if (t->events.onIoError) {
        t->events.onIoError(description);
    }
}

} // namespace nubo
