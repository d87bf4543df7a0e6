// Checks of the web back ends, run in a browser page. Each check prints "PASS name" or
// "FAIL name: why"; "DONE passed=N failed=M" ends the run, and the whole log is posted to the
// server's /report. The page is served by serve.py, whose port the page's address carries
// (?port=N), with the paths it answers.
#include <emscripten.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "nubo/platform/audio/WebAudio.h"
#include "nubo/platform/host/DiagnosticOutput.h"
#include "nubo/platform/host/WebAccelerometerSource.h"
#include "nubo/platform/io/BackgroundWork.h"
#include "nubo/platform/io/FetchHttpTransport.h"
#include "nubo/platform/io/Md5.h"
#include "nubo/platform/io/WebKeyValueStore.h"
#include "nubo/platform/io/WebUrlOpener.h"

using nlohmann::json;

namespace {

// Changed only by report(); frame() prints both in the closing line.
int passed = 0;
int failed = 0;

// The pointer refers to the module's memory and has to be turned into a JavaScript string first.
// The "log" element also collects the text that page_report() posts, so a page without it still
// logs to the console but reports nothing.
EM_JS(void, page_line, (const char* text), {
    var line = UTF8ToString(text);
    console.log(line);
    var log = document.getElementById("log");
    if (log) log.textContent += line + "\n";
});

// Counts and prints one result. The reason is shown only for a failure, so callers can pass their
// details without testing the outcome first.
void report(const std::string& name, bool ok, const std::string& why = {}) {
    (ok ? passed : failed)++;
    const std::string line = ok ? "PASS " + name : "FAIL " + name + ": " + why;
    page_line(line.c_str());
}

// main() installs this as the current diagnostic output, so the checks can look for what the back
// ends logged.
auto log_lines = std::make_shared<nubo::RecordingOutput>();

// Searches what has been logged since lines was last cleared, so a check that cares about its own
// messages alone has to clear the list first.
bool logged(const std::string& part) {
    for (const auto& l : log_lines->lines)
        if (l.find(part) != std::string::npos) return true;
    return false;
}

// A check that may need frames: step() runs once a frame until it returns true.
struct Check {
    std::string name;
    // Called again on each frame, so whatever it must remember lives in its captures. It reports
    // its own results; returning true means finished, not passed.
    std::function<bool()> step;
    // Counted from the first frame of this check, not from when it was queued.
    double timeout_ms = 8000;
};
// Filled before the main loop starts. frame() holds a reference to an element while its step runs,
// so a step must not add checks: growing the vector could move that element.
std::vector<Check> checks;
std::size_t current = 0;
// In milliseconds; -1 means that the current check has not had its first frame yet.
double started_at = -1;

double now() { return emscripten_get_now(); }

// Sends the log as it stands at the call, so it must come after the last line has been printed.
// The answer is not waited for.
EM_JS(void, page_report, (), {
    var log = document.getElementById("log");
    fetch("/report", {method: "POST", body: log ? log.textContent : ""});
});

// A missing or non-numeric port gives 0.
EM_JS(int, page_port, (), { return Number(new URLSearchParams(window.location.search).get("port")) || 0; });

std::string server() { return "http://127.0.0.1:" + std::to_string(page_port()); }

// ---- MD5 ----

void md5Vectors() {
    // The test suite of RFC 1321.
    const std::pair<std::string, std::string> cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    // Mismatches are gathered here and reported together, so one failing case does not hide the
    // others; most checks below work the same way.
    std::string bad;
    for (const auto& [input, digest] : cases) {
        const auto got = nubo::Md5::hexDigest(input);
        if (got != digest) bad += "\"" + input + "\" gave " + got + "; ";
    }
    // Bytes past a NUL and high bytes are digested too.
    const std::string binary("\0\xff\x80z", 4);
    // A digest that stopped at the NUL would see no input at all here and match that of the empty
    // string.
    if (nubo::Md5::hexDigest(binary) == nubo::Md5::hexDigest("")) bad += "binary input ignored; ";
    report("md5 known vectors", bad.empty(), bad);
}

// ---- background work ----

void backgroundWork() {
    using nubo::BackgroundWork;
    // The jobs hold references to this local, so they must have run before the function returns;
    // drain() below takes care of that.
    std::vector<std::string> order;
    BackgroundWork::run([&order]() -> BackgroundWork::Continuation {
        order.push_back("job");
        // Posted from inside the job, so it is queued ahead of the continuation the job returns.
        // That is why "progress" comes before "done" in the expected order.
        BackgroundWork::post([&order] { order.push_back("progress"); });
        return [&order] { order.push_back("done"); };
    });
    // Must be read straight after run(): nothing may have run yet and the job must be counted as
    // pending.
    const bool deferred = order.empty() && BackgroundWork::pending() == 1;
    // This job never returns a continuation, so it leaves no entry in order; the job after it
    // shows that the queue goes on.
    BackgroundWork::run([]() -> BackgroundWork::Continuation { throw std::runtime_error("job fails"); });
    BackgroundWork::run([&order]() -> BackgroundWork::Continuation {
        return [&order] { order.push_back("after a throwing job"); };
    });
    const bool drained = BackgroundWork::drain(1000);
    const std::vector<std::string> want = {"job", "progress", "done", "after a throwing job"};
    std::string got;
    for (const auto& s : order) got += s + ",";
    report("background work: jobs and continuations run only inside poll", deferred, "ran at run()");
    report("background work: continuations in order, a throwing job does not stop the rest",
           drained && order == want && BackgroundWork::pending() == 0, got);

    // A job queued by a continuation waits for the next poll, as a worker's result would.
    std::vector<int> seen;
    // The posted function queues a job and then records 1. If that job ran within the same poll,
    // seen would already hold 1 and 2 after the first poll, and the check of first would fail.
    BackgroundWork::post([&seen] {
        BackgroundWork::run([&seen]() -> BackgroundWork::Continuation { return [&seen] { seen.push_back(2); }; });
        seen.push_back(1);
    });
    BackgroundWork::poll();
    const bool first = seen == std::vector<int>{1};
    BackgroundWork::poll();
    report("background work: work queued from a continuation runs at a later poll",
           first && seen == std::vector<int>{1, 2}, "saw " + std::to_string(seen.size()));
}

// ---- key-value store ----

EM_JS(void, ls_put, (const char* item, const char* text), {
    localStorage.setItem(UTF8ToString(item), UTF8ToString(text));
});
EM_JS(int, ls_has, (const char* item), { return localStorage.getItem(UTF8ToString(item)) === null ? 0 : 1; });
// Swaps the method on the prototype, so localStorage throws the browser's quota error on each
// write. Calls with 1 and 0 must alternate: refusing twice in a row would save the throwing
// function as the real one.
EM_JS(void, ls_refuse_writes, (int refuse), {
    if (refuse) {
        Module.realSetItem = Storage.prototype.setItem;
        Storage.prototype.setItem = function() { throw new DOMException("full", "QuotaExceededError"); };
    } else if (Module.realSetItem) {
        Storage.prototype.setItem = Module.realSetItem;
    }
});
EM_JS(void, ls_clear, (), { localStorage.clear(); });

void storeRoundTrip() {
    ls_clear();
    auto store = nubo::WebKeyValueStore::open("progress");
    if (!store) return report("store: round trip keeps each value and its type", false, "no store");
    // false, 0, the empty string and null are there because they are easily mistaken for an absent
    // value. The count does not fit in 32 bits, and the name mixes UTF-8 with characters JSON has
    // to escape.
    const std::vector<std::pair<std::string, json>> values = {
        {"flag", false},
        {"zero", 0},
        {"count", 1234567890123LL},
        {"ratio", 0.125},
        {"empty", ""},
        {"name", "Zo\xc3\xab \xe2\x9c\x93 \"quoted\" \\ /"},
        {"list", json::array({1, "two", nullptr, json::object()})},
        {"record", {{"a", {{"b", 1}}}, {"c", json::array()}}},
        {"nothing", nullptr},
    };
    for (const auto& [k, v] : values) store->set(k, v);
    // A fresh store object reads what the page kept, as the next visit would.
    auto again = nubo::WebKeyValueStore::open("progress");
    std::string bad;
    for (const auto& [k, v] : values) {
        auto got = again->get(k);
        // Presence is tested before the value, so a stored null has to come back as a present null
        // and not as absent.
        if (!got || *got != v) bad += k + " read " + (got ? got->dump() : "absent") + "; ";
    }
    if (again->get("missing")) bad += "absent key read as present; ";
    again->remove("flag");
    // The key was removed through the second object and is read through the first, so both must
    // follow the same browser storage.
    if (store->get("flag")) bad += "removed key still there; ";
    if (again->unsaved()) bad += "reported unsaved; ";
    report("store: round trip keeps each value and its type", bad.empty(), bad);

    // Both stores use the key "count". Reading the raw entries as well shows the layout of the
    // stored names, the store's name and then the key.
    auto other = nubo::WebKeyValueStore::open("scores");
    other->set("count", "theirs");
    const bool apart = store->get("count") == json(1234567890123LL) && other->get("count") == json("theirs") &&
                       ls_has("nubo/progress/count") && ls_has("nubo/scores/count");
    report("store: stores with the same keys keep apart under their prefixes", apart);
}

void storeCorruptEntry() {
    ls_clear();
    auto store = nubo::WebKeyValueStore::open("progress");
    store->set("good", {{"level", 3}});
    // Written behind the store's back, as JSON that breaks off before its closing brace.
    ls_put("nubo/progress/broken", "{\"level\": 3");
    ls_put("nubo/progress/empty", "");
    log_lines->lines.clear();
    // The log was cleared just above, and these reads must come before told is worked out, since
    // it looks for the messages they cause.
    const bool skipped = !store->get("broken") && !store->get("empty");
    const bool told = logged("unreadable value for broken") && logged("unreadable value for empty");
    const bool others = store->get("good") == json({{"level", 3}});
    // A corrupt entry must not block its key: a new value replaces it and reads back.
    store->set("broken", 7);
    const bool replaced = store->get("broken") == json(7);
    report("store: a corrupt entry reads as absent with a log line, the rest stays readable",
           skipped && told && others && replaced && !store->unsaved(),
           std::string(skipped ? "" : "corrupt entry returned; ") + (told ? "" : "not logged; ") +
               (others ? "" : "good entry lost; ") + (replaced ? "" : "not replaced"));
}

void storeRefusedWrites() {
    ls_clear();
    auto store = nubo::WebKeyValueStore::open("progress");
    // Stored while writes still work, so the browser goes on holding 1 when the refused write of 2
    // follows.
    store->set("kept", 1);
    ls_refuse_writes(1);
    log_lines->lines.clear();
    store->set("kept", 2);
    store->set("later", "x");
    // Reading "kept" must give the held 2 rather than the 1 still in the browser. Two different
    // keys are waiting, so pendingWrites() is 2.
    const bool held = store->unsaved() && store->pendingWrites() == 2 && store->get("kept") == json(2) &&
                      logged("write refused for kept");
    store->flush();
    // A flush that is refused again must keep both values for the next try.
    const bool still = store->unsaved() && store->pendingWrites() == 2;
    ls_refuse_writes(0);
    store->flush();
    // A new store has none of the first one's held writes, so finding the values here proves that
    // they reached the browser's storage.
    auto reopened = nubo::WebKeyValueStore::open("progress");
    const bool landed = !store->unsaved() && reopened->get("kept") == json(2) && reopened->get("later") == json("x");
    report("store: writes the browser refuses are held, reported unsaved, and land at a later flush",
           held && still && landed,
           std::string(held ? "" : "not held; ") + (still ? "" : "flush lost them; ") + (landed ? "" : "never landed"));

    ls_refuse_writes(1);
    // Writes are already refused when the stores are opened, which makes open() give none while
    // openNamed() still returns one.
    auto refused = nubo::WebKeyValueStore::open("other");
    auto fallback = nubo::WebKeyValueStore::openNamed("other");
    // Restored before reporting, so later code on the page can write again.
    ls_refuse_writes(0);
    report("store: a page that cannot store gets no store; openNamed gives one that says it is unsaved",
           !refused && fallback && fallback->unsaved());
}

// ---- fetch ----

struct Outcome {
    // In order of arrival, with the kind of event as the first word.
    std::vector<std::string> events; // "status 200", "reply <body>", "io <text>", "security <text>"
    // Set once an event arrives while in_poll is false, and never cleared.
    bool outside_poll = false;
};

// One flag serves the different transports, because pollTransport() polls them one after another.
bool in_poll = false;

// Each callback keeps its own share of the outcome, which therefore stays valid for as long as the
// transport holds the callbacks.
nubo::HttpTransport::Events recorder(const std::shared_ptr<Outcome>& out) {
    nubo::HttpTransport::Events e;
    auto note = [out](std::string what) {
        if (!in_poll) out->outside_poll = true;
        out->events.push_back(std::move(what));
    };
    e.onStatus = [note](int s) { note("status " + std::to_string(s)); };
    e.onReply = [note](const std::string& b) { note("reply " + b); };
    e.onIoError = [note](const std::string& d) { note("io " + d); };
    e.onSecurityError = [note](const std::string& d) { note("security " + d); };
    return e;
}

// Each event is cut to 80 characters, so a large reply body does not flood the log.
std::string joined(const std::vector<std::string>& v) {
    std::string s;
    for (const auto& x : v) s += "[" + x.substr(0, 80) + "]";
    return s;
}

// The checks must poll through this function; events from a direct poll() would be recorded as
// arriving outside it.
void pollTransport(nubo::HttpTransport& t) {
    in_poll = true;
    t.poll();
    in_poll = false;
}

// One transfer per case, all started together; each case says what its events must be.
struct FetchCase {
    std::string name;
    nubo::HttpRequest request;
    std::function<bool(const std::vector<std::string>&)> expect;
    // Created afresh for each case by this initializer, since the cases below give only the first
    // three members.
    std::shared_ptr<Outcome> out = std::make_shared<Outcome>();
};

// Starts the transfers at once and queues checks that poll them in later frames. The transports
// and outcomes are shared pointers because this function returns long before the replies arrive.
void fetchChecks() {
    auto transport = std::make_shared<nubo::FetchHttpTransport>();
    auto cases = std::make_shared<std::vector<FetchCase>>();
    auto begins = [](const std::string& s, const std::string& p) { return s.rfind(p, 0) == 0; };
    auto get = [](std::string url) {
        nubo::HttpRequest r;
        r.url = std::move(url);
        r.headers = {{"Accept", "application/json"}};
        return r;
    };
    cases->push_back({"fetch: 200 reply with its body", get(server() + "/hello.txt"), [](const auto& e) {
                          return e.size() == 2 && e[0] == "status 200" && e[1] == "reply hello, web\n";
                      }});
    cases->push_back({"fetch: 404 is a status and a reply, not an error", get(server() + "/missing.txt"),
                      [begins](const auto& e) { return e.size() == 2 && e[0] == "status 404" && begins(e[1], "reply "); }});
    cases->push_back({"fetch: an unreachable port is an input/output error without a status",
                      get("http://127.0.0.1:9/nothing"),
                      [begins](const auto& e) { return e.size() == 1 && begins(e[0], "io "); }});
    cases->push_back({"fetch: a relative address resolves against the page", get("hello.txt"), [](const auto& e) {
                          return e.size() == 2 && e[0] == "status 200" && e[1] == "reply hello, web\n";
                      }});
    {
        nubo::HttpRequest bad_header = get(server() + "/hello.txt");
        // A header name may not contain spaces, so the browser throws while the request is being
        // built. That has to come out as a single "io" event without a status.
        bad_header.headers.push_back({"Not a header", "x"});
        cases->push_back({"fetch: a request the browser rejects is an error, not a crash", bad_header,
                          [begins](const auto& e) { return e.size() == 1 && begins(e[0], "io the request could not be made"); }});
    }
    cases->push_back({"fetch: only http and https", get("ftp://127.0.0.1/file"), [](const auto& e) {
                          return e.size() == 1 && e[0].find("unsupported protocol") != std::string::npos;
                      }});
    {
        nubo::HttpRequest post;
        post.method = "POST";
        post.url = server() + "/echo";
        post.headers = {{"pragma", "no-cache"}, {"Content-type", "application/json"}, {"X-Check", "\xc3\xa9t\xc3\xa9"}};
        post.body = "{\"score\":42,\"name\":\"Zo\xc3\xab\"}";
        cases->push_back({"fetch: POST sends its body and headers", post, [](const auto& e) {
                              if (e.size() != 2 || e[0] != "status 200") return false;
                              // Skips the 6 characters of "reply ". Parsing with exceptions off
                              // turns a malformed reply into a failed check instead of ending the
                              // run.
                              auto j = json::parse(e[1].substr(6), nullptr, false);
                              return !j.is_discarded() && j["method"] == "POST" &&
                                     j["body"] == "{\"score\":42,\"name\":\"Zo\xc3\xab\"}" &&
                                     j["content-type"] == "application/json";
                          }});
    }
    {
        nubo::HttpRequest put = get(server() + "/echo");
        put.method = "PUT";
        put.body = "x";
        // Compares the reply as text, including the space after the colon, so it depends on how
        // the server formats its JSON.
        cases->push_back({"fetch: other methods are sent as they are", put, [](const auto& e) {
                              return e.size() == 2 && e[1].find("\"method\": \"PUT\"") != std::string::npos;
                          }});
    }
    {
        nubo::HttpRequest binary = get(server() + "/bytes");
        cases->push_back({"fetch: reply bytes arrive unchanged (NUL and high bytes)", binary, [](const auto& e) {
                              std::string want = "reply ";
                              // The expected body holds each byte value from 0 to 255 once, in
                              // order, so it starts with a NUL.
                              for (int i = 0; i < 256; ++i) want.push_back(static_cast<char>(i));
                              return e.size() == 2 && e[1] == want;
                          }});
    }
    auto ids = std::make_shared<std::vector<nubo::HttpTransport::TransferId>>();
    // The outcome is handed over as a shared pointer, so the check reads the same object that the
    // callbacks write to.
    for (auto& c : *cases) ids->push_back(transport->start(c.request, recorder(c.out)));

    // Cancelled at once: nothing may ever arrive.
    auto cancelled = std::make_shared<Outcome>();
    auto cancel_id = transport->start(get(server() + "/hello.txt"), recorder(cancelled));
    // Cancelled twice, and then an arbitrary number is cancelled too; the other transfers must
    // still reach their expected ends.
    transport->cancel(cancel_id);
    transport->cancel(cancel_id);
    transport->cancel(987654);

    // Limits: a small body limit and a short total time, on a transport of their own.
    nubo::HttpLimits tight;
    // These limits would also end ordinary transfers early, hence the separate transport.
    tight.max_body_bytes = 1000;
    tight.total_timeout_ms = 1000;
    auto limited = std::make_shared<nubo::FetchHttpTransport>(tight);
    auto big = std::make_shared<Outcome>();
    auto slow = std::make_shared<Outcome>();
    auto chunked = std::make_shared<Outcome>();
    limited->start(get(server() + "/big"), recorder(big));
    limited->start(get(server() + "/slow"), recorder(slow));
    limited->start(get(server() + "/big-chunked"), recorder(chunked));
    nubo::HttpLimits stall;
    // Gives up when fewer than 1000 bytes per second arrive for 1 second. It requests the same
    // /slow path as above, but the total time is left at its default, so the error must speak of a
    // stall and not of a timeout.
    stall.low_speed_bytes_per_second = 1000;
    stall.low_speed_seconds = 1;
    auto stalling = std::make_shared<nubo::FetchHttpTransport>(stall);
    auto stalled = std::make_shared<Outcome>();
    stalling->start(get(server() + "/slow"), recorder(stalled));

    // Read before the first poll. Equality with the number of cases shows that no transfer has
    // been counted out yet and that the cancelled one no longer counts.
    const bool none_yet = transport->activeTransfers() == cases->size();
    const double t0 = now();
    // Capturing by value copies the shared pointers, which keeps the transports and outcomes alive
    // for the frames to come.
    checks.push_back({"fetch", [=]() {
        pollTransport(*transport);
        pollTransport(*limited);
        pollTransport(*stalling);
        const bool waiting = transport->activeTransfers() > 0 || limited->activeTransfers() > 0 ||
                             stalling->activeTransfers() > 0;
        // This limit is shorter than the check's own 9 seconds, so transfers that hang still get
        // their results printed one by one instead of a single "timed out".
        if (waiting && now() - t0 < 7000) return false;
        report("fetch: transfers count as active until polled to their end", none_yet && !waiting,
               waiting ? "still active" : "miscounted at start");
        bool outside = false;
        for (auto& c : *cases) {
            outside = outside || c.out->outside_poll;
            report(c.name, c.expect(c.out->events), joined(c.out->events));
        }
        report("fetch: events arrive only inside poll()", !outside);
        report("fetch: a cancelled transfer reports nothing", cancelled->events.empty(), joined(cancelled->events));
        // A limit may strike before or after the status has arrived, so one or two events are fine
        // as long as the last is the error naming the cause.
        auto one_io = [](const Outcome& o, const std::string& part) {
            return !o.events.empty() && o.events.back().rfind("io ", 0) == 0 &&
                   o.events.back().find(part) != std::string::npos && o.events.size() <= 2;
        };
        report("fetch: a reply over the body limit is an error", one_io(*big, "over 1000 bytes"), joined(big->events));
        report("fetch: a streamed reply over the body limit is an error", one_io(*chunked, "over 1000 bytes"),
               joined(chunked->events));
        report("fetch: the total time limit ends a slow reply", one_io(*slow, "timeout"), joined(slow->events));
        report("fetch: a stalled reply is given up", one_io(*stalled, "stalled"), joined(stalled->events));
        return true;
    }, 9000});

    // A callback that starts another transfer, and one that cancels itself, inside poll().
    auto chained = std::make_shared<std::vector<std::string>>();
    auto t2 = std::make_shared<nubo::FetchHttpTransport>();
    nubo::HttpTransport::Events first;
    // Runs inside t2's poll() and starts the second transfer on the same transport, so poll() has
    // to cope with its transfers changing while it delivers.
    first.onReply = [t2, chained, get](const std::string&) {
        chained->push_back("first");
        nubo::HttpTransport::Events second;
        second.onReply = [chained](const std::string& b) { chained->push_back("second " + b); };
        t2->start(get(server() + "/hello.txt"), second);
    };
    t2->start(get(server() + "/hello.txt"), first);
    const double t1 = now();
    checks.push_back({"fetch chained", [=]() {
        pollTransport(*t2);
        // Waits for both entries or 5 seconds; after that, the comparison below fails and shows
        // what did arrive.
        if (chained->size() < 2 && now() - t1 < 5000) return false;
        report("fetch: a callback may start another transfer", *chained == std::vector<std::string>{"first", "second hello, web\n"},
               joined(*chained));
        return true;
    }});
}

// ---- links ----

EM_JS(void, open_record, (int block), {
    Module.opened = [];
    window.open = function(u) { Module.opened.push("window " + u); return block ? null : {opener: window}; };
    HTMLAnchorElement.prototype.click = function() { Module.opened.push("link " + this.href); };
});
EM_JS(int, open_count, (), { return Module.opened.length; });
// Copies at most size bytes, including the closing NUL, and gives an empty string when nothing was
// opened.
EM_JS(void, open_last, (char* out, int size), {
    stringToUTF8(Module.opened.length ? Module.opened[Module.opened.length - 1] : "", out, size);
});

std::string lastOpened() {
    char buf[512];
    open_last(buf, sizeof buf);
    return buf;
}

void urlChecks() {
    // From here on the page's window.open and link clicks only record their address, so none of
    // these checks really opens anything. The replacements stay in place for the rest of the run.
    open_record(0);
    nubo::WebUrlOpener opener;
    // URL parsers drop leading spaces and inner tabs and ignore case in the scheme, so the odd
    // spellings still mean the same script address. The upper-case HTTPS is refused too: the
    // scheme must be written in lower case.
    const char* refused[] = {"javascript:alert(1)",
                             "JavaScript:alert(1)",
                             " javascript:alert(1)",
                             "java\tscript:alert(1)",
                             "data:text/html,<script>alert(1)</script>",
                             "vbscript:x",
                             "file:///etc/passwd",
                             "HTTPS://example.com",
                             "//example.com",
                             "-https://example.com",
                             "https://example.com/\nx",
                             ""};
    std::string bad;
    for (const char* url : refused)
        if (opener.open(url)) bad += std::string("opened ") + url + "; ";
    // Counted separately from the return values, because an opener could return false and still
    // have passed the address on.
    if (open_count() != 0) bad += "the page was asked to open something; ";
    report("links: addresses that are not http, https or mailto never reach the page", bad.empty(), bad);

    bad.clear();
    // The first word of the expected text tells the route: "window" for window.open, "link" for a
    // click on an anchor.
    const std::pair<std::string, std::string> accepted[] = {
        {"https://example.com/jobs?a=1&b=2#top", "window https://example.com/jobs?a=1&b=2#top"},
        {"http://127.0.0.1/x", "window http://127.0.0.1/x"},
        {"mailto:team@example.com?subject=Hi%20there", "link mailto:team@example.com?subject=Hi%20there"},
    };
    for (const auto& [url, seen] : accepted) {
        if (!opener.open(url)) bad += "refused " + url + "; ";
        else if (lastOpened() != seen) bad += url + " reached the page as " + lastOpened() + "; ";
    }
    report("links: web addresses open a tab, mail addresses go through a mailto link", bad.empty(), bad);

    // Starts a new record in which window.open returns null, as it does when the browser blocks a
    // tab. The count of 1 shows that the opener did try.
    open_record(1);
    report("links: a blocked tab is reported as not opened", !opener.open("https://example.com/") && open_count() == 1);
}

// ---- accelerometer ----

EM_JS(void, motion_event, (int with_values, double x, double y, double z), {
    var init = with_values ? {accelerationIncludingGravity: {x: x, y: y, z: z}}
                           : {accelerationIncludingGravity: {x: null, y: null, z: null}};
    window.dispatchEvent(new DeviceMotionEvent("devicemotion", init));
});

void accelerometerChecks() {
    auto source = std::make_shared<nubo::WebAccelerometerSource>();
    std::vector<nubo::AccelerometerSource::Reading> got;
    source->open([&got](const nubo::AccelerometerSource::Reading& r) { got.push_back(r); });
    const bool none = !source->hasSensor();
    // The event arrives but its axes are null, which must not count as a sensor.
    motion_event(0, 0, 0, 0);
    const bool still_none = !source->hasSensor();
    // The first argument is released and the second pressed, which must tilt towards positive x.
    source->setTiltKeys(false, true);
    source->poll();
    source->poll();
    // Without a sensor each poll delivers one reading, and holding the key makes the tilt grow
    // from poll to poll while y and z stay 0.
    const bool keys = got.size() == 2 && got[1].x > got[0].x && got[0].x > 0 && got[1].y == 0 && got[1].z == 0;
    report("tilt: no sensor until a reading with values arrives; arrow keys tilt meanwhile",
           none && still_none && keys, std::string(none && still_none ? "" : "sensor too early; ") + (keys ? "" : "keys ignored"));

    const double g = nubo::WebAccelerometerSource::STANDARD_GRAVITY;
    struct Case {
        double x, y, z;    // m/s^2 as the browser reports
        double gx, gy, gz; // what the game reads
    };
    // The browser's values are divided by standard gravity with their signs kept: -g/2 on x
    // becomes -0.5.
    const Case cases[] = {
        {0, 0, g, 0, 0, 1},           // face up on a table
        {0, g, 0, 0, 1, 0},           // held upright
        {-g / 2, 0, g / 2, -0.5, 0, 0.5},
    };
    std::string bad;
    for (const auto& c : cases) {
        motion_event(1, c.x, c.y, c.z);
        // Cleared after the event and before the poll, so what is checked is the delivery made by
        // poll().
        got.clear();
        source->poll();
        // The size is tested first, so got[0] is not read when nothing was delivered.
        if (got.size() != 1 || std::fabs(got[0].x - c.gx) > 1e-9 || std::fabs(got[0].y - c.gy) > 1e-9 ||
            std::fabs(got[0].z - c.gz) > 1e-9)
            bad += "reading " + std::to_string(c.x) + "," + std::to_string(c.y) + "," + std::to_string(c.z) + " wrong; ";
    }
    if (!source->hasSensor()) bad += "no sensor after readings; ";
    source->close();
    got.clear();
    // A reading did arrive earlier, so a source that kept delivering its last value after close()
    // would be caught here.
    source->poll();
    if (!got.empty()) bad += "delivered while closed; ";
    report("tilt: readings in units of standard gravity on the device's axes", bad.empty(), bad);
}

// ---- sound ----

// A 16-bit mono WAV of a tone, `seconds` long.
std::string wav(double seconds) {
    const int rate = 22050;
    const int n = static_cast<int>(seconds * rate);
    std::string out;
    // Both helpers write the lowest byte first, as WAV requires: u16(1) gives the bytes 1 and 0.
    auto u32 = [&out](std::uint32_t v) { for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i))); };
    auto u16 = [&out](std::uint16_t v) { for (int i = 0; i < 2; ++i) out.push_back(static_cast<char>(v >> (8 * i))); };
    out += "RIFF";
    // The size field leaves out its own 8 leading bytes: 36 more header bytes plus 2 per sample.
    // For 0.2 s that is 4410 samples, so 36 + 8820 = 8856.
    u32(36 + 2 * n);
    out += "WAVEfmt ";
    u32(16);
    // Format 1 is plain PCM; the next field is the channel count. Then come the frame rate, the
    // bytes per second, the bytes per frame and the bits per sample, which must agree with each
    // other.
    u16(1);
    u16(1);
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    out += "data";
    u32(2 * n);
    // Steps of 0.1 radian at 22050 Hz make a tone of about 351 Hz, at roughly a quarter of full
    // scale.
    for (int i = 0; i < n; ++i) u16(static_cast<std::uint16_t>(static_cast<std::int16_t>(8000 * std::sin(i * 0.1))));
    return out;
}

void writeFile(const std::string& path, const std::string& bytes) {
    // The temporary stream closes at the end of the statement, so the file is complete before
    // anything loads it.
    std::ofstream(path, std::ios::binary) << bytes;
}

EM_JS(void, audio_unblock, (), {
    document.body.dispatchEvent(new KeyboardEvent("keydown", {bubbles: true}));
});

void soundChecks() {
    std::filesystem::create_directories("/sounds");
    writeFile("/sounds/beep.wav", wav(0.2));
    writeFile("/sounds/long.wav", wav(3));
    writeFile("/sounds/broken.wav", "RIFF not really a sound file");
    writeFile("/sounds/only.ogg", "never read: the extension list skips it");
    // The order of the extensions is the order of preference, so an .mp3 wins over a .wav of the
    // same name.
    auto audio = nubo::WebAudio::open("/sounds", {".mp3", ".wav"});
    if (!audio) return report("sound: Web Audio opens", false, "no Web Audio");
    // Browsers hold audio back until the user acts; this key event takes the place of that action
    // so that the sounds below can run.
    audio_unblock();

    std::string bad;
    if (!audio->load("beep")) bad += "beep missing; ";
    // "only" exists just as an .ogg, which is not listed. The names with slashes, a leading dot or
    // no characters must be turned down as names, even though "../sounds/beep" would lead to a
    // real file.
    for (const char* name : {"missing", "only", "../sounds/beep", ".hidden", "a/b", ""})
        if (audio->load(name)) bad += std::string("loaded ") + name + "; ";
    report("sound: a symbol is the first listed extension that exists; other names load nothing", bad.empty(), bad);

    // The packaged form: an MP3 (0.3 s tone, made with lame) beside a WAV that must not be read.
    std::filesystem::copy_file("/fixtures/tone.mp3", "/sounds/tone.mp3", std::filesystem::copy_options::overwrite_existing);
    writeFile("/sounds/tone.wav", "RIFF a broken file the extension order must skip");

    auto beep = audio->load("beep");
    auto long_sound = audio->load("long");
    // The file exists, so its bad content is expected to show when it is played, as a channel that
    // ends with a log line.
    auto broken = audio->load("broken");
    auto tone = audio->load("tone");
    // Started by the check's first frame, so the times below count from there.
    struct Plays {
        std::shared_ptr<nubo::SoundChannel> once, twice, held, cutter, bad, mp3;
        // Milliseconds, with the three end times relative to t0; -1 means not yet.
        double t0 = -1, once_at = -1, twice_at = -1, mp3_at = -1;
    };
    auto p = std::make_shared<Plays>();
    checks.push_back({"sound timing", [=]() {
        // The first frame starts the sounds and notes the time; later frames skip this block and
        // just watch.
        if (p->t0 < 0) {
            p->t0 = now();
            p->once = audio->play(beep, 0.5, 0, "fx");
            // The third argument counts repeats after the first pass, so 1 plays the sound twice.
            p->twice = audio->play(beep, 1, 1, "twice");
            p->held = audio->play(long_sound, 2, 0, "music");
            // Shares the key "voice" with the beep started next, which has to end this channel.
            auto cut = audio->play(long_sound, 1, 0, "voice");
            p->cutter = audio->play(beep, 1, 0, "voice");
            p->bad = audio->play(broken, 1, 0, "bad");
            p->mp3 = audio->play(tone, 1, 0, "mp3");
            auto stopped = audio->play(long_sound, 1, 0, "stopped");
            stopped->stop();
            // Stopping a channel that has already stopped must change nothing.
            stopped->stop();
            // A gain above 1 has to read back as it was set, not cut down.
            p->held->setVolume(9);
            report("sound: a new sound on a key cuts off the one before; stop ends a channel at once",
                   cut->finished() && !p->cutter->finished() && stopped->finished() && !p->once->finished());
            report("sound: gains are kept as set", p->held->volume() == 9 && p->once->volume() == 0.5);
            return false;
        }
        audio->update();
        // The end is noticed on the first frame after it happens, so these times can be late by a
        // frame or more; the upper bounds below leave room for that.
        if (p->once_at < 0 && p->once->finished()) p->once_at = now() - p->t0;
        if (p->twice_at < 0 && p->twice->finished()) p->twice_at = now() - p->t0;
        if (p->mp3_at < 0 && p->mp3->finished()) p->mp3_at = now() - p->t0;
        // The held sound is not waited for: it lasts 3 seconds and must still be playing when the
        // shorter ones have ended.
        const bool all = p->once->finished() && p->twice->finished() && p->cutter->finished() && p->bad->finished() &&
                         p->mp3->finished();
        // Stops waiting before the check's own 6 seconds are up, so the results below are still
        // printed one by one.
        if (!all && now() - p->t0 < 4000) return false;
        report("sound: the browser plays (resumed by a key)", audio->running());
        report("sound: a sound that cannot be decoded ends its channel with a log line",
               p->bad->finished() && logged("sound broken unreadable"));
        // The beep lasts 200 ms. The lower bound catches a channel that ends without playing.
        report("sound: a one-shot channel finishes when the sound ends", p->once_at >= 150 && p->once_at < 1500,
               "after " + std::to_string(p->once_at) + " ms");
        // Two passes last 400 ms. The comparison with the single beep also catches a loop count
        // that had no effect.
        report("sound: one loop plays the sound twice", p->twice_at >= 350 && p->twice_at > p->once_at + 100,
               "once " + std::to_string(p->once_at) + " ms, twice " + std::to_string(p->twice_at) + " ms");
        // The tone lasts 300 ms, so an end before 250 ms would mean it was not played through. A
        // decode of the broken WAV would leave the log line looked for here.
        report("sound: an MP3 is found before a WAV of the same name and plays to its end",
               p->mp3_at >= 250 && p->mp3_at < 1500 && !logged("sound tone unreadable"),
               "ended after " + std::to_string(p->mp3_at) + " ms");
        report("sound: a long sound still plays", !p->held->finished());
        audio->stopAll();
        report("sound: stopAll ends every channel", p->held->finished());
        return true;
    }, 6000});
}

// Gives the current check one step per frame and moves on when it is done, so the checks finish in
// the order they were queued. Transfers started earlier go on meanwhile.
void frame() {
    if (current < checks.size()) {
        auto& c = checks[current];
        if (started_at < 0) started_at = now();
        bool done = c.step();
        // Tested after the step, so a check that finishes on a late frame still counts with its
        // own results.
        if (!done && now() - started_at > c.timeout_ms) {
            report(c.name, false, "timed out");
            done = true;
        }
        if (done) {
            ++current;
            // Lets the next check start its own clock on its first frame.
            started_at = -1;
        }
        return;
    }
    const std::string line = "DONE passed=" + std::to_string(passed) + " failed=" + std::to_string(failed);
    // Must be printed before the report is posted, or the closing line would be missing from it.
    page_line(line.c_str());
    page_report();
    // Without this the next frame would print and post the ending again.
    emscripten_cancel_main_loop();
}

} // namespace

int main() {
    // Comes first, because the store checks that follow look for messages logged by the back ends.
    nubo::DiagnosticOutput::setCurrent(log_lines);
    md5Vectors();
    backgroundWork();
    storeRoundTrip();
    storeCorruptEntry();
    storeRefusedWrites();
    urlChecks();
    accelerometerChecks();
    // This and soundChecks() queue frame checks besides anything they report directly; the checks
    // above finish before they return.
    fetchChecks();
    soundChecks();
    // A rate of 0 follows the browser's own frames. With false the call returns and main() ends
    // while frame() keeps running, so the steps may not refer to locals of the functions that
    // queued them.
    emscripten_set_main_loop(frame, 0, false);
    return 0;
}
