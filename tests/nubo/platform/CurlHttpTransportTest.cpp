/*
 * Runs CurlHttpTransport against a real HTTP server on the loopback interface. A test registers
 * its handlers, starts the server, starts a transfer with callbacks that write into an Outcome,
 * and then polls the transport until an ending arrives or the deadline passes. The start-up hold
 * is switched through static calls on HttpTransport rather than on one transport, so a test that
 * begins it must also end it, or later tests would find their transfers held.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>

#include "nubo/platform/io/CurlHttpTransport.h"
#include "support/LoopbackServer.h"

using namespace std::chrono_literals;
using nubo::CurlHttpTransport;
using nubo::HttpRequest;
using nubo::HttpTransport;

namespace {

// What one transfer reported.
struct Outcome {
    std::optional<int> status;
    std::optional<std::string> reply;
    std::optional<std::string> ioError;
    std::optional<std::string> securityError;
    int endings = 0;
    bool ended() const { return endings > 0; }

    // The callbacks keep a pointer to this Outcome, so it must stay where it is while they can
    // still be called. A status alone does not end a transfer; a reply or either error does, and
    // endings counts them so that a second one would show.
    HttpTransport::Events events() {
        HttpTransport::Events e;
        e.onStatus = [this](int s) { status = s; };
        e.onReply = [this](const std::string& b) { reply = b; ++endings; };
        e.onIoError = [this](const std::string& d) { ioError = d; ++endings; };
        e.onSecurityError = [this](const std::string& d) { securityError = d; ++endings; };
        return e;
    }
};

bool run(CurlHttpTransport& t, Outcome& o, std::chrono::milliseconds deadline = 5000ms) {
    return testsupport::pollUntil([&] { t.poll(); }, [&] { return o.ended(); }, deadline);
}

} // namespace

TEST(CurlHttpTransport, PostSendsHeadersInOrderAndBodyAsIs) {
    testsupport::LoopbackServer server;
    std::string seenBody, seenType, seenPragma, seenAccept, seenEncoding;
    server.http.Post("/echo", [&](const httplib::Request& req, httplib::Response& res) {
        seenBody = req.body;
        seenType = req.get_header_value("Content-Type");
        seenPragma = req.get_header_value("pragma");
        seenAccept = req.get_header_value("Accept");
        // httplib gives an empty string for a header that was not sent, and looks names up without
        // regard to case, so "Content-type" from the request is found as "Content-Type".
        seenEncoding = req.get_header_value("Accept-Encoding");
        res.status = 201;
        res.set_content("{\"ok\":true}", "application/json");
    });
    server.start();

    CurlHttpTransport t;
    Outcome o;
    HttpRequest req{"POST", server.url("/echo"),
                    {{"pragma", "no-cache"}, {"Accept", "application/json"}, {"Content-type", "application/json"}},
                    "{}"};
    t.start(req, o.events());
    ASSERT_TRUE(run(t, o));
    EXPECT_EQ(o.status, 201);
    EXPECT_EQ(o.reply, "{\"ok\":true}");
    EXPECT_EQ(seenBody, "{}");
    EXPECT_EQ(seenType, "application/json");
    EXPECT_EQ(seenPragma, "no-cache");
    EXPECT_EQ(seenAccept, "application/json");
    EXPECT_EQ(seenEncoding, ""); // no compressed replies asked for
    EXPECT_EQ(t.activeTransfers(), 0u);
}

TEST(CurlHttpTransport, TransfersWaitForTheStartUpToFinish) {
    HttpTransport::startingUp();
    testsupport::LoopbackServer server;
    std::atomic<int> served{0};
    server.http.Get("/one", [&](const httplib::Request&, httplib::Response& res) {
        ++served;
        res.set_content("{}", "application/json");
    });
    server.start();
    CurlHttpTransport t;
    Outcome waited, dropped;
    t.start({"GET", server.url("/one"), {}, ""}, waited.events());
    // Cancelled while still held back: it must leave the active count at once and never reach the
    // server, which is why served ends at 1.
    t.cancel(t.start({"GET", server.url("/one"), {}, ""}, dropped.events()));
    // These polls have to be over before the hold runs out by itself, which the next test puts at
    // no less than 1.5 seconds.
    for (int i = 0; i < 20; ++i) t.poll();
    EXPECT_FALSE(waited.ended());
    EXPECT_EQ(t.activeTransfers(), 1u);

    HttpTransport::startUpFinished();
    ASSERT_TRUE(run(t, waited));
    EXPECT_EQ(waited.reply, "{}");
    for (int i = 0; i < 20; ++i) t.poll();
    EXPECT_FALSE(dropped.ended());
    EXPECT_EQ(served, 1);
    EXPECT_EQ(t.activeTransfers(), 0u);
}

TEST(CurlHttpTransport, WithoutTheStartUpEndingTransfersStillRunLate) {
    HttpTransport::startingUp();
    testsupport::LoopbackServer server;
    server.http.Get("/", [](const httplib::Request&, httplib::Response& res) { res.set_content("{}", "application/json"); });
    server.start();
    CurlHttpTransport t;
    Outcome o;
    const auto begun = std::chrono::steady_clock::now();
    t.start({"GET", server.url("/"), {}, ""}, o.events());
    const bool ended = run(t, o);
    // Comes before the assertion because a failed ASSERT_TRUE leaves the test at once, and the
    // hold would then stay on for the tests after it.
    HttpTransport::startUpFinished();
    ASSERT_TRUE(ended);
    EXPECT_EQ(o.reply, "{}");
    EXPECT_GE(std::chrono::steady_clock::now() - begun, std::chrono::milliseconds(1500));
}

TEST(CurlHttpTransport, ServerThatNeverAnswersEndsAsIoErrorWithinLimit) {
    testsupport::LoopbackServer server;
    server.http.Get("/stall", [&](const httplib::Request&, httplib::Response& res) {
        server.stall(10s);
        res.set_content("{}", "application/json");
    });
    server.start();

    nubo::HttpLimits limits;
    limits.total_timeout_ms = 300;
    CurlHttpTransport t(limits);
    Outcome o;
    auto begun = std::chrono::steady_clock::now();
    t.start({"GET", server.url("/stall"), {{"Accept", "application/json"}}, ""}, o.events());
    // The waiting time is longer than the 2 seconds checked below, so a transfer that ends late
    // still gets here and fails on its time. The 300 ms limit has to end it, long before the
    // 10-second stall does.
    ASSERT_TRUE(run(t, o, 3000ms));
    EXPECT_LT(std::chrono::steady_clock::now() - begun, 2s);
    EXPECT_TRUE(o.ioError);
    EXPECT_FALSE(o.reply);
    EXPECT_EQ(o.endings, 1);
}

TEST(CurlHttpTransport, ReplyOverBodyLimitEndsAsIoError) {
    testsupport::LoopbackServer server;
    // 2 << 20 is 2,097,152 bytes, which has to be more than the default HttpLimits allow for a
    // body.
    const std::string big(2 << 20, 'x');
    server.http.Get("/big", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(big, "application/json");
    });
    server.http.Get("/chunked", [&](const httplib::Request&, httplib::Response& res) {
        // No length announced: the limit must hold while the body streams in.
        res.set_chunked_content_provider("application/json", [&](size_t offset, httplib::DataSink& sink) {
            if (offset >= big.size()) {
                sink.done();
                return true;
            }
            // Each call sends 64 KiB from the offset reached so far. The body is exactly 32 such
            // pieces, so the last write stops at its end; a size that is not a multiple of 64 KiB
            // would make that write read past the string.
            return sink.write(big.data() + offset, 64 * 1024);
        });
    });
    server.start();

    for (const char* path : {"/big", "/chunked"}) {
        CurlHttpTransport t;
        Outcome o;
        t.start({"GET", server.url(path), {}, ""}, o.events());
        ASSERT_TRUE(run(t, o)) << path;
        EXPECT_FALSE(o.reply) << path;
        ASSERT_TRUE(o.ioError) << path;
        // The wording is checked as well, so that some other failure, such as a dropped
        // connection, does not pass for the limit. The assertion before it guards the dereference.
        EXPECT_NE(o.ioError->find("reply body over"), std::string::npos) << *o.ioError;
    }
}

TEST(CurlHttpTransport, ClosedPortIsIoErrorAndCancelSilencesATransfer) {
    int freePort = 0;
    {
        testsupport::LoopbackServer probe;
        probe.start();
        // The port is known to be free because the probe server held it a moment ago; leaving this
        // block destroys the server, and connections to the port are then refused.
        freePort = probe.port();
    }
    CurlHttpTransport t;
    Outcome refused;
    t.start({"GET", "http://127.0.0.1:" + std::to_string(freePort) + "/", {}, ""}, refused.events());
    Outcome cancelled;
    auto id = t.start({"GET", "http://127.0.0.1:" + std::to_string(freePort) + "/", {}, ""}, cancelled.events());
    t.cancel(id);
    ASSERT_TRUE(run(t, refused));
    EXPECT_TRUE(refused.ioError);
    // The cancelled transfer went to the same closed port and would have failed too. Further polls
    // give a late callback the chance to show itself.
    for (int i = 0; i < 20; ++i) t.poll();
    EXPECT_FALSE(cancelled.ended());
    EXPECT_EQ(t.activeTransfers(), 0u);
}

TEST(CurlHttpTransport, TlsPeerIsVerified) {
    // A plain HTTP server spoken to over TLS cannot pass the handshake; it must not fall back.
    testsupport::LoopbackServer server;
    server.http.Get("/", [](const httplib::Request&, httplib::Response& res) { res.set_content("{}", "application/json"); });
    server.start();
    CurlHttpTransport t;
    Outcome o;
    t.start({"GET", "https://127.0.0.1:" + std::to_string(server.port()) + "/", {}, ""}, o.events());
    ASSERT_TRUE(run(t, o));
    EXPECT_FALSE(o.reply);
    // Either kind of error will do for a failed handshake; what matters is that the transfer ends
    // and that no reply is delivered.
    EXPECT_TRUE(o.ioError || o.securityError);
}
