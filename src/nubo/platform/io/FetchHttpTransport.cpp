// Web build only: the native build globs this folder and compiles it to nothing.
#ifdef NUBO_WEB

#include "nubo/platform/io/FetchHttpTransport.h"

#include <emscripten.h>

#include <nlohmann/json.hpp>

#include <vector>

namespace nubo {

namespace {

// Starts a request and returns its handle. Its record says: done, kind (0 reply, 1 error),
// status (0 until the reply's head arrived), the body bytes and the error text. A request
// ends on its reply, a failure, the total time, a reply over the byte limit, or a stall
// (fewer than low_bytes a second over low_seconds, the head still missing counts as 0).
EM_JS(int, nubo_fetch_start,
      (const char* method_text, const char* url_text, const char* headers_json, const char* body, int body_size,
       double total_ms, double max_bytes, double low_bytes, double low_seconds),
      {
    var F = Module.nuboFetch || (Module.nuboFetch = {next: 1, reqs: {}});
    var id = F.next++;
    var r = {done: false, kind: 0, status: 0, body: null, error: "", ctrl: null, total: 0, watch: 0};
    F.reqs[id] = r;
    var stop = function() {
        // Aborting makes a pending fetch or read reject, which lands in the catch handler below;
        // done is already true by then, so that late failure changes nothing.
        clearTimeout(r.total);
        clearInterval(r.watch);
        if (r.ctrl) { try { r.ctrl.abort(); } catch (e) {} }
    };
    var fail = function(text) {
        // The first outcome wins. The timers, the reader and the catch handler can all end the
        // same request, and done must be set before stop() so that the abort it causes is ignored.
        if (r.done) return;
        r.done = true;
        r.kind = 1;
        r.error = text;
        stop();
    };
    r.cancel = function() { r.done = true; stop(); };
    var method = UTF8ToString(method_text);
    var url = UTF8ToString(url_text);
    try {
        var parsed = new URL(url, window.location.href);
        if (parsed.protocol !== "http:" && parsed.protocol !== "https:") {
            // Even an immediate failure returns a valid id: the record is already in the table, so
            // the error reaches the caller at a later poll() and never from inside start().
            fail("unsupported protocol in " + url);
            return id;
        }
        var headers = new Headers();
        JSON.parse(UTF8ToString(headers_json)).forEach(function(h) { headers.append(h[0], h[1]); });
        r.ctrl = new AbortController();
        var init = {method: method, headers: headers, signal: r.ctrl.signal, redirect: "follow", cache: "no-store"};
        // The slice copies the body out of the program's heap, because the caller's string may be
        // gone or changed by the time the browser sends it. GET and HEAD are left without a body,
        // as fetch throws when given one.
        if (method !== "GET" && method !== "HEAD") init.body = HEAPU8.slice(body, body + body_size);
        var received = 0;
        var seen = 0;
        if (total_ms > 0) {
            r.total = setTimeout(function() { fail("timeout: no complete reply within " + total_ms + " ms"); }, total_ms);
        }
        if (low_bytes > 0 && low_seconds > 0) {
            r.watch = setInterval(function() {
                // Counts bytes over fixed windows, not a sliding average. With 16 bytes a second
                // over 10 seconds, each window must bring 160 bytes: going from 1000 to 1159 ends
                // the request, 1160 keeps it running.
                if (received - seen < low_bytes * low_seconds) {
                    fail("transfer stalled: under " + low_bytes + " bytes a second for " + low_seconds + " seconds");
                }
                seen = received;
            }, low_seconds * 1000);
        }
        var tooLarge = function() { fail("reply body over " + max_bytes + " bytes"); };
        fetch(parsed.href, init).then(function(reply) {
            if (r.done) return;
            r.status = reply.status;
            // A missing header gives null, which Number() turns into 0, so the request goes on and
            // the limit is then held by counting the bytes that really arrive.
            var declared = Number(reply.headers.get("content-length"));
            if (declared > max_bytes) { tooLarge(); return; }
            // Without a readable stream the size can be checked only once the whole body is in
            // memory. As received stays 0 on this path, the stall rule sees no progress until the
            // body is complete.
            if (!reply.body || !reply.body.getReader) {
                return reply.arrayBuffer().then(function(buffer) {
                    if (r.done) return;
                    if (buffer.byteLength > max_bytes) { tooLarge(); return; }
                    r.body = new Uint8Array(buffer);
                    r.done = true;
                    stop();
                });
            }
            var reader = reply.body.getReader();
            var chunks = [];
            var step = function(part) {
                // A chunk can still arrive after a cancel or a timeout. The outcome is settled
                // then, so the reader is stopped and the chunk dropped.
                if (r.done) { reader.cancel().catch(function() {}); return; }
                if (part.done) {
                    // Here received is the exact sum of the chunk lengths, so the joined array has
                    // no gap or slack: chunks of 3 and 5 bytes land at offsets 0 and 3 of 8.
                    var all = new Uint8Array(received);
                    var at = 0;
                    chunks.forEach(function(c) { all.set(c, at); at += c.length; });
                    r.body = all;
                    r.done = true;
                    stop();
                    return;
                }
                received += part.value.length;
                if (received > max_bytes) { tooLarge(); reader.cancel().catch(function() {}); return; }
                chunks.push(part.value);
                return reader.read().then(step);
            };
            return reader.read().then(step);
        }).catch(function(e) {
            fail("fetch failed: " + (e && e.message ? e.message : String(e)));
        });
    } catch (e) {
        fail("the request could not be made: " + (e && e.message ? e.message : String(e)));
    }
    return id;
});

// -1 unknown, 0 running, 1 replied, 2 failed.
EM_JS(int, nubo_fetch_state, (int id), {
    var r = Module.nuboFetch && Module.nuboFetch.reqs[id];
    if (!r) return -1;
    if (!r.done) return 0;
    return r.kind === 0 ? 1 : 2;
});

// This and the four accessors below read the record without checking that it exists, so call them
// only after nubo_fetch_state() gave something other than -1 and before the release.
EM_JS(int, nubo_fetch_status, (int id), { return Module.nuboFetch.reqs[id].status; });

EM_JS(int, nubo_fetch_body_size, (int id), {
    var b = Module.nuboFetch.reqs[id].body;
    return b ? b.length : 0;
});

EM_JS(void, nubo_fetch_body_copy, (int id, char* out), {
    var b = Module.nuboFetch.reqs[id].body;
    if (b) HEAPU8.set(b, out);
});

// Counts UTF-8 bytes without the closing zero, while the copy below writes that zero within its
// size; the caller's buffer must be one byte longer than this result.
EM_JS(int, nubo_fetch_error_size, (int id), { return lengthBytesUTF8(Module.nuboFetch.reqs[id].error); });

EM_JS(void, nubo_fetch_error_copy, (int id, char* out, int size), {
    stringToUTF8(Module.nuboFetch.reqs[id].error, out, size);
});

// Forgets the request, stopping it first when it still runs.
EM_JS(void, nubo_fetch_release, (int id), {
    var F = Module.nuboFetch;
    var r = F && F.reqs[id];
    if (!r) return;
    if (!r.done) r.cancel();
    delete F.reqs[id];
});

} // namespace

FetchHttpTransport::FetchHttpTransport(HttpLimits limits) : limits_(limits) {}

FetchHttpTransport::~FetchHttpTransport() {
    // Running requests are aborted and finished ones forgotten, with no event reported; otherwise
    // their records would stay in the page's table.
    for (auto& [id, t] : transfers_) nubo_fetch_release(t.handle);
}

HttpTransport::TransferId FetchHttpTransport::start(const HttpRequest& request, Events events) {
    nlohmann::json headers = nlohmann::json::array();
    // Each header becomes a pair such as ["Accept", "text/plain"]. An array keeps the order and
    // repeated names, which an object keyed by name would lose.
    for (const auto& [name, value] : request.headers) headers.push_back({name, value});
    // Text that is not UTF-8 cannot be a header anyway; replaced, the browser rejects it cleanly.
    const std::string headers_text = headers.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    const double seconds = static_cast<double>(limits_.low_speed_seconds);
    const int handle = nubo_fetch_start(request.method.c_str(), request.url.c_str(), headers_text.c_str(),
                                        request.body.data(), static_cast<int>(request.body.size()),
                                        static_cast<double>(limits_.total_timeout_ms),
                                        static_cast<double>(limits_.max_body_bytes),
                                        static_cast<double>(limits_.low_speed_bytes_per_second), seconds);
    // Ids are counted per transport, whereas handles come from one table shared by the whole page,
    // so the two numbers may differ.
    const TransferId id = next_id_++;
    transfers_.emplace(id, Transfer{handle, std::move(events)});
    return id;
}

void FetchHttpTransport::cancel(TransferId id) {
    auto it = transfers_.find(id);
    if (it == transfers_.end()) return;
    nubo_fetch_release(it->second.handle);
    transfers_.erase(it);
}

void FetchHttpTransport::poll() {
    // A lost request (state -1) is collected too, so it ends with an error instead of staying
    // active for ever. Ids rise in map order, so transfers found finished together report in the
    // order they were started.
    std::vector<TransferId> done;
    for (const auto& [id, t] : transfers_)
        if (nubo_fetch_state(t.handle) != 0) done.push_back(id);
    // Callbacks may start or cancel transfers, so each finished one is looked up again.
    for (TransferId id : done) finish(id);
}

void FetchHttpTransport::finish(TransferId id) {
    auto it = transfers_.find(id);
    if (it == transfers_.end()) return;
    // Taken out of the map before any callback runs: a callback that cancels this id finds
    // nothing, and activeTransfers() no longer counts it.
    Transfer t = std::move(it->second);
    transfers_.erase(it);
    const int state = nubo_fetch_state(t.handle);
    if (state < 0) {
        if (t.events.onIoError) t.events.onIoError("the request was lost");
        return;
    }
    const int status = nubo_fetch_status(t.handle);
    std::string body;
    std::string error;
    if (state == 1) {
        body.resize(static_cast<std::size_t>(nubo_fetch_body_size(t.handle)));
        if (!body.empty()) nubo_fetch_body_copy(t.handle, body.data());
    } else {
        const int size = nubo_fetch_error_size(t.handle);
        std::vector<char> buffer(static_cast<std::size_t>(size) + 1);
        nubo_fetch_error_copy(t.handle, buffer.data(), static_cast<int>(buffer.size()));
        error.assign(buffer.data(), static_cast<std::size_t>(size));
    }
    // The body and error are already copied, so the script's record can go before the callbacks
    // run.
    nubo_fetch_release(t.handle);
    // A failure may still carry a status: a reply that sends its head with 200 and then stalls
    // reports onStatus(200), followed by onIoError.
    if (status > 0 && t.events.onStatus) t.events.onStatus(status);
    if (state == 1) {
        if (t.events.onReply) t.events.onReply(body);
    } else if (t.events.onIoError) {
        t.events.onIoError(error);
    }
}

} // namespace nubo

#endif // NUBO_WEB
