/*
 * Accepts TCP connections on one io_context run by a pool of threads, and answers HTTP requests
 * from the API handler or, for paths it does not route, from static files. An admitted socket is
 * counted by admit() and handed to a Session, which loops from reading a request to writing its
 * answer; the session's destructor gives the count back. A session's handlers and timers share one
 * strand, so its own fields need no lock, while limits, proxies and log pointers are shared
 * through atomics or a mutex. start() has to run for waitForSignal() to see signals, since the
 * pool's threads handle them.
 */
#include "HttpServer.h"

#include "AccessLog.h"
#include "ApiHandler.h"
#include "ServerLog.h"
#include "StaticFiles.h"

// Boost 1.74 uses std::exchange without including <utility> under C++20.
#include <utility>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <fcntl.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

namespace orvane::server {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;

// State shared by the acceptor, the sessions and the public methods. Sessions hold a plain
// reference to it, so it has to outlive them.
struct HttpServer::Impl {
    // Declared before the io_context: sessions destroyed with it still count themselves out.
    Settings settings;
    const ApiHandler& handler;
    // Changed only under addressMutex, together with byAddress; atomic so that openConnections()
    // can read it without the lock.
    std::atomic<std::size_t> connections{0};
    // Live copies of the two limits, so they can change while connections are being admitted.
    // After construction the values in settings are no longer read.
    std::atomic<std::size_t> maxConnections{0};
    std::atomic<std::size_t> maxPerAddress{0};
    std::mutex addressMutex;
    // Connections held per address text. An address that holds none has no entry, so the map never
    // outgrows the number of open connections.
    std::unordered_map<std::string, std::size_t> byAddress;
    std::mutex proxyMutex;
    // Replaced whole, never edited in place: a reader copies the pointer under proxyMutex and then
    // searches its list without the lock.
    std::shared_ptr<const std::vector<net::ip::address>> proxies = std::make_shared<std::vector<net::ip::address>>();
    // Not owned, like staticFiles below. Null means none, and the pointer is loaded anew for each
    // answer.
    std::atomic<AccessLog*> accessLog{nullptr};
    std::atomic<const StaticFiles*> staticFiles{nullptr};

    net::io_context ioc;
    tcp::acceptor acceptor{ioc};
    net::steady_timer acceptRetry{ioc};
    std::vector<std::thread> threads;
    std::uint16_t port = 0;
    bool running = false;

    std::mutex stopMutex;
    std::condition_variable stopped;
    // Guarded by stopMutex and never set back to false, so a wait that begins after the stop
    // returns at once.
    bool stopRequested = false;

    Impl(Settings s, const ApiHandler& h) : settings(std::move(s)), handler(h)
    {
        maxConnections = settings.maxConnections;
        maxPerAddress = settings.maxConnectionsPerAddress;
    }

    void doAccept();
    // Counts the connection in for its address, or says it must be refused.
    bool admit(const std::string& address);
    // Undoes one successful admit(); the text has to be the one that was admitted, since it is the
    // key of the count.
    void release(const std::string& address);
    std::string clientAddress(const net::ip::address& peer, beast::string_view forwarded);
};

namespace {
std::string addressText(const net::ip::address& a)
{
    // An IPv4 client on an IPv6 socket shows up as a mapped address. Writing it as plain IPv4
    // gives the client one text, and so one count, whichever kind of socket it came through.
    if (a.is_v6() && a.to_v6().is_v4_mapped())
        return a.to_v6().to_v4().to_string();
    return a.to_string();
}
} // namespace

bool HttpServer::Impl::admit(const std::string& address)
{
    // The check and the count happen under one lock, so two admissions cannot both take the last
    // free place.
    std::lock_guard lock(addressMutex);
    const std::size_t total = connections.load();
    const std::size_t max = maxConnections.load();
    if (total >= max)
        return false;
    auto& held = byAddress[address];
    // No underflow here, as total is below max. With 8192 allowed and 1024 reserved, places are
    // tight from 7168 open connections on. The reserve is capped at half of max, so a limit of 100
    // becomes tight at 50 instead of from the start.
    const bool tight = max - total <= std::min(settings.reservedConnections, max / 2);
    if (held >= maxPerAddress.load() || (tight && held >= settings.crowdedAddress)) {
        // The lookup above created an entry with a zero count for a new address. It is taken out
        // again, or refused addresses would pile up in the map.
        if (held == 0)
            byAddress.erase(address);
        return false;
    }
    ++held;
    ++connections;
    return true;
}

void HttpServer::Impl::release(const std::string& address)
{
    std::lock_guard lock(addressMutex);
    auto it = byAddress.find(address);
    if (it != byAddress.end() && --it->second == 0)
        byAddress.erase(it);
    --connections;
}

std::string HttpServer::Impl::clientAddress(const net::ip::address& peer, beast::string_view forwarded)
{
    std::shared_ptr<const std::vector<net::ip::address>> trusted;
    {
        std::lock_guard lock(proxyMutex);
        // Copying the pointer keeps this list alive for the whole walk, even when
        // setTrustedProxies() swaps in another one meanwhile.
        trusted = proxies;
    }
    auto isTrusted = [&](const net::ip::address& a) {
        return std::find(trusted->begin(), trusted->end(), a) != trusted->end();
    };
    // The header counts only when the direct peer is a listed proxy; anyone else could write
    // whatever they like into it.
    if (forwarded.empty() || !isTrusted(peer))
        return addressText(peer);
    // The rightmost entry not added by a trusted proxy is the one no client could forge.
    std::string list(forwarded);
    std::size_t end = list.size();
    // Walks the list from its end. For "A, B, P" with P a listed proxy, P is skipped and B is
    // returned; A, further left, is never looked at.
    while (end > 0) {
        const auto comma = list.rfind(',', end - 1);
        const std::size_t begin = comma == std::string::npos ? 0 : comma + 1;
        std::string item = list.substr(begin, end - begin);
        // For a blank item both searches find nothing: the first erase then empties the string and
        // the second erases from position 0, which is harmless. The empty text fails to parse
        // below.
        item.erase(0, item.find_first_not_of(" \t"));
        item.erase(item.find_last_not_of(" \t") + 1);
        beast::error_code ec;
        const auto a = net::ip::make_address(item, ec);
        // What lies left of an unreadable entry cannot be attributed to a proxy, so the walk ends
        // and the peer's own address is used. The same happens when every entry is a listed proxy.
        if (ec)
            break;
        if (!isTrusted(a))
            return addressText(a);
        if (comma == std::string::npos)
            break;
        end = comma;
    }
    return addressText(peer);
}

namespace {

bool isParseError(const beast::error_code& ec)
{
    // Beast's HTTP errors share one category, so comparing with that of any one of them tells
    // protocol errors from timeouts and socket errors.
    return ec.category() == http::make_error_code(http::error::bad_target).category();
}

// One client connection: read a request within the deadline, answer, repeat while kept alive.
class Session : public std::enable_shared_from_this<Session> {
public:
    // The timers are built on the stream's executor, the strand chosen in doAccept(), so their
    // handlers never run at the same time as the reads and writes.
    Session(tcp::socket socket, HttpServer::Impl& server, std::string address, net::ip::address peer)
        : stream_(std::move(socket)), server_(server), address_(std::move(address)), peer_(peer),
          lingerTimer_(stream_.get_executor()), watchdog_(stream_.get_executor())
    {
    }
    // Runs when the last handler holding a shared pointer is gone. It is the one place that calls
    // release(), so each admitted connection is given back exactly once, however it ended.
    ~Session()
    {
        closeFile();
        server_.release(address_);
    }

    void run()
    {
        // Kept out of the constructor because shared_from_this() works only once a shared_ptr owns
        // the object. The dispatch moves the first read onto the strand.
        net::dispatch(stream_.get_executor(), beast::bind_front_handler(&Session::doRead, shared_from_this()));
    }

private:
    void doRead()
    {
        // A parser handles a single message, so each request gets a new one. buffer_ is kept, as
        // it may already hold the start of the next request.
        parser_.emplace();
        parser_->body_limit(server_.settings.bodyLimit);
        parser_->header_limit(static_cast<std::uint32_t>(server_.settings.headerLimit));
        // One deadline for the whole request, so a trickling client cannot hold the connection,
        // and a shorter one for its headers.
        deadline_ = std::chrono::steady_clock::now() + server_.settings.requestTimeout;
        stream_.expires_after(std::min(server_.settings.headerTimeout, server_.settings.requestTimeout));
        http::async_read_header(stream_, buffer_, *parser_,
                                beast::bind_front_handler(&Session::onHeader, shared_from_this()));
    }

    void onHeader(beast::error_code ec, std::size_t bytes)
    {
        // Header errors go through onRead() too, so that one place decides between a refusal and a
        // silent close.
        if (ec)
            return onRead(ec, bytes);
        // The body gets what is left of the request's deadline, not a new one: with 10 seconds in
        // all, headers that took 4 leave 6.
        stream_.expires_at(deadline_);
        http::async_read(stream_, buffer_, *parser_, beast::bind_front_handler(&Session::onRead, shared_from_this()));
    }

    void onRead(beast::error_code ec, std::size_t)
    {
        // The two limit errors belong to the same category as parse errors, so they are tested
        // first; otherwise both would be answered with 400. End of stream and a partial message
        // are in that category as well but mean the client has gone.
        if (ec == http::error::body_limit)
            return sendRefusal(413, "body too large");
        if (ec == http::error::header_limit)
            return sendRefusal(431, "headers too large");
        if (ec && isParseError(ec) && ec != http::error::end_of_stream && ec != http::error::partial_message)
            return sendRefusal(400, "malformed HTTP request");
        if (ec)
            return close(); // end of stream, deadline passed, reset: nothing to answer
        started_ = std::chrono::steady_clock::now();

        auto& req = parser_->get();
        // The pointer is loaded once and used from the local copy, so a concurrent
        // setStaticFiles() cannot turn it null between the test and the call.
        if (const auto* files = server_.staticFiles.load(); files && !server_.handler.routes(std::string(req.target())))
            return serveStatic(*files, req);
        const auto started = started_;
        ApiRequest request{std::string(req.method_string()), std::string(req.target()),
                           std::string(req[http::field::content_type]), std::move(req.body()),
                           server_.clientAddress(peer_, req["X-Forwarded-For"]),
                           std::string(req[http::field::authorization])};
        // Runs in place on a pool thread, which serves no other connection until the handler
        // returns.
        ApiResponse response = server_.handler.handle(request);
        if (auto* log = server_.accessLog.load()) {
            const auto us = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
            // The query may hold the dashboard's token: never logged.
            log->record(request.clientAddress, request.method, request.target.substr(0, request.target.find('?')),
                        response.status, us);
        }
        send(response, req.keep_alive());
    }

    void send(const ApiResponse& response, bool keepAlive)
    {
        // The response is a member because the asynchronous write reads from it after this method
        // has returned. Assigning an empty one clears headers left from the previous answer.
        res_ = {};
        res_.version(11);
        res_.result(static_cast<http::status>(response.status));
        res_.set(http::field::content_type, response.contentType);
        res_.set(http::field::cache_control, "no-store");
        // The dashboard's page needs nothing from anywhere, itself included.
        if (response.contentType.rfind("text/html", 0) == 0)
            res_.set("Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'");
        res_.keep_alive(keepAlive);
        res_.body() = response.body;
        res_.prepare_payload();
        stream_.expires_after(server_.settings.requestTimeout);
        http::async_write(stream_, res_, beast::bind_front_handler(&Session::onWrite, shared_from_this(), keepAlive));
    }

    void serveStatic(const StaticFiles& files, const http::request<http::string_body>& req)
    {
        StaticReply reply = files.serve({std::string(req.method_string()), std::string(req.target()),
                                         std::string(req[http::field::accept_encoding]),
                                         std::string(req[http::field::if_none_match])});
        const bool keepAlive = req.keep_alive();
        if (!reply.file.empty() && !reply.headOnly) {
            // Opened before logging and before any header goes out, so that a file that cannot be
            // opened is still answered, and logged, as a 404.
            file_ = ::open(reply.file.c_str(), O_RDONLY | O_CLOEXEC);
            if (file_ < 0) {
                // Gone since it was looked at.
                reply = StaticReply{404, {{"Content-Type", "text/plain; charset=utf-8"}, {"Cache-Control", "no-cache"}},
                                    "not found\n", {}, 10, false};
            }
        }
        if (auto* log = server_.accessLog.load()) {
            const auto us = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started_);
            const std::string target(req.target());
            log->record(server_.clientAddress(peer_, req["X-Forwarded-For"]), std::string(req.method_string()),
                        target.substr(0, target.find('?')), reply.status, us);
        }
        if (file_ >= 0) {
            // Headers first, then the file in chunks: a big file is never held whole, and the
            // deadline restarts with each chunk so a slow phone still gets it.
            head_ = {};
            head_.version(11);
            head_.result(static_cast<http::status>(reply.status));
            for (const auto& [name, value] : reply.headers)
                head_.set(name, value);
            // The length is promised here, before the file is read, so sendChunk() must deliver
            // exactly this many bytes or drop the connection.
            head_.content_length(reply.size);
            head_.keep_alive(keepAlive);
            fileLeft_ = reply.size;
            startWatchdog();
            http::async_write(stream_, head_, [self = shared_from_this(), keepAlive](beast::error_code ec, std::size_t n) {
                if (ec) {
                    self->stopWatchdog();
                    return self->close();
                }
                // The header bytes are counted as well, because the kernel's send queue, which is
                // subtracted from this sum, contains them too.
                self->written_ += n;
                self->sendChunk(keepAlive);
            });
            return;
        }
        res_ = {};
        res_.version(11);
        res_.result(static_cast<http::status>(reply.status));
        for (const auto& [name, value] : reply.headers)
            res_.set(name, value);
        res_.keep_alive(keepAlive);
        if (reply.headOnly) {
            // A HEAD answer states the size without sending a body; a 304 gets neither.
            if (reply.status != 304)
                res_.content_length(reply.size);
        } else if (reply.status != 304) {
            res_.body() = std::move(reply.body);
            res_.prepare_payload();
        }
        stream_.expires_after(server_.settings.requestTimeout);
        http::async_write(stream_, res_, beast::bind_front_handler(&Session::onWrite, shared_from_this(), keepAlive));
    }

    void sendChunk(bool keepAlive)
    {
        // An empty file arrives here straight after its headers. onWrite() is called directly, so
        // a finished file continues like any other answer.
        if (fileLeft_ == 0) {
            closeFile();
            stopWatchdog();
            return onWrite(keepAlive, {}, 0);
        }
        chunk_.resize(64 * 1024);
        // A file of 150000 bytes goes out as 65536, 65536 and 18928. A short read is fine too,
        // since only the bytes really read are subtracted.
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(fileLeft_, chunk_.size()));
        const auto got = ::read(file_, chunk_.data(), want);
        if (got <= 0) {
            // Shrunk under us: the promised length cannot be kept, so the connection goes.
            closeFile();
            stopWatchdog();
            return close();
        }
        fileLeft_ -= static_cast<std::uint64_t>(got);
        // Completes only when the whole chunk has been handed over, so chunk_ can be refilled by
        // the next call without overwriting bytes still being sent.
        net::async_write(stream_, net::buffer(chunk_.data(), static_cast<std::size_t>(got)),
                         [self = shared_from_this(), keepAlive](beast::error_code ec, std::size_t n) {
                             if (ec) {
                                 self->closeFile();
                                 self->stopWatchdog();
                                 return self->close();
                             }
                             self->written_ += n;
                             self->sendChunk(keepAlive);
                         });
    }

    // A file goes out as fast as the client takes it: a deadline per write would cut a slow
    // phone off while the kernel waits for half its send queue to drain, so instead the bytes
    // the client has acknowledged must grow within the request deadline.
    void startWatchdog()
    {
        // The stream's own timeout is switched off for the file's duration. The read or the linger
        // that follows sets it again.
        stream_.expires_never();
        streaming_ = true;
        written_ = 0;
        delivered_ = 0;
        progressAt_ = std::chrono::steady_clock::now();
        watch();
    }

    void stopWatchdog()
    {
        streaming_ = false;
        watchdog_.cancel();
    }

    void watch()
    {
        watchdog_.expires_after(std::chrono::milliseconds(250));
        watchdog_.async_wait([self = shared_from_this()](beast::error_code ec) {
            // Cancelling does not recall a tick that is already queued and arrives without an
            // error; the flag stops that one.
            if (ec || !self->streaming_)
                return;
            const auto queued = static_cast<std::uint64_t>(self->unsentBytes());
            // With 200000 bytes written and 80000 still queued, 120000 have been acknowledged. The
            // queue can exceed written_, because a chunk is added only once fully handed over
            // while its first bytes are already queued; the test avoids an unsigned wraparound.
            const std::uint64_t delivered = self->written_ > queued ? self->written_ - queued : 0;
            const auto now = std::chrono::steady_clock::now();
            // Only a new maximum counts as progress. The figure can dip while a chunk is partly
            // queued, and climbing back to the old value proves nothing new.
            if (delivered > self->delivered_) {
                self->delivered_ = delivered;
                self->progressAt_ = now;
            }
            if (now - self->progressAt_ > self->server_.settings.requestTimeout) {
                self->streaming_ = false;
                return self->close(); // the pending write fails and lets go of the file
            }
            self->watch();
        });
    }

    void closeFile()
    {
        if (file_ >= 0)
            ::close(file_);
        // Resetting the descriptor makes a second call harmless, which the destructor relies on,
        // and tells serveStatic() that no file is open.
        file_ = -1;
    }

    void onWrite(bool keepAlive, beast::error_code ec, std::size_t)
    {
        if (ec)
            return close();
        // A connection that is not kept alive ends through the linger, so the client can still
        // read the answer; a failed write above closes directly.
        if (!keepAlive)
            return lingerAndClose();
        doRead();
    }

    // Refusals that leave the stream unreadable answer once and close the connection.
    void sendRefusal(int status, const char* reason)
    {
        if (auto* log = server_.accessLog.load()) {
            // What was read of a refused request may be only part of its headers.
            const bool header = parser_->is_header_done();
            const auto& req = parser_->get();
            // Logs the connection's own address instead of a forwarded one, since the headers may
            // be incomplete. A dash stands for a method or target that was not fully read.
            log->record(address_, header ? std::string(req.method_string()) : "-",
                        header ? std::string(req.target().substr(0, req.target().find('?'))) : "-", status,
                        std::chrono::microseconds(0));
        }
        send(ApiHandler::refusal(status, reason), false);
    }

    // Reads and drops what the client still sends for a moment, so that closing with unread
    // data does not reset the connection before the client has read the answer. A big answer
    // may still sit in the send queue: the socket stays ours until the client has taken it
    // (an orphaned socket facing a slow reader is dropped by the kernel, losing the tail),
    // as long as it keeps taking some within the request deadline.
    void lingerAndClose()
    {
        beast::error_code ec;
        // Only the sending side is shut: the client sees the end of the answer while this side can
        // still read.
        stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
        awaitDelivery(unsentBytes(), std::chrono::steady_clock::now());
    }

    int unsentBytes()
    {
        int queued = 0;
        // On Linux this is the number of bytes in the send queue not yet acknowledged. On failure
        // 0 is reported, which lets a linger move on to draining instead of waiting for bytes it
        // cannot measure.
        if (::ioctl(stream_.socket().native_handle(), SIOCOUTQ, &queued) != 0)
            return 0;
        return queued;
    }

    void awaitDelivery(int before, std::chrono::steady_clock::time_point progressed)
    {
        const int queued = unsentBytes();
        if (queued <= 0) {
            // Set once, before the first read, and not renewed by drain(), so the whole draining
            // lasts at most a second however much the client sends.
            stream_.expires_after(std::chrono::seconds(1));
            return drain();
        }
        const auto now = std::chrono::steady_clock::now();
        // Each round compares with the queue length of the round before. If it went from 9000 to
        // 7000 the clock restarts; if it stays at 7000 beyond the request timeout, the connection
        // is closed.
        if (queued < before)
            progressed = now;
        if (now - progressed > server_.settings.requestTimeout)
            return close();
        lingerTimer_.expires_after(std::chrono::milliseconds(50));
        lingerTimer_.async_wait([self = shared_from_this(), queued, progressed](beast::error_code ec) {
            if (ec)
                return self->close();
            self->awaitDelivery(queued, progressed);
        });
    }

    void drain()
    {
        stream_.async_read_some(net::buffer(discard_), [self = shared_from_this()](beast::error_code ec, std::size_t) {
            if (ec)
                return self->close();
            self->drain();
        });
    }

    void close()
    {
        beast::error_code ec;
        // Errors are ignored, as the client may be gone already. Closing makes pending operations
        // finish with an error, and their handlers then let go of the session.
        stream_.socket().shutdown(tcp::socket::shutdown_both, ec);
        stream_.close();
    }

    beast::tcp_stream stream_;
    HttpServer::Impl& server_;
    // The text admit() counted, kept unchanged for release().
    std::string address_;
    // Kept in binary form, because proxies are matched by address and not by text.
    net::ip::address peer_;
    std::chrono::steady_clock::time_point deadline_;
    std::chrono::steady_clock::time_point started_;
    beast::flat_buffer buffer_;
    // Optional only so that it can be built anew for each request.
    std::optional<http::request_parser<http::string_body>> parser_;
    http::response<http::string_body> res_;
    http::response<http::empty_body> head_;
    int file_ = -1;
    // Bytes of the promised length not yet read from the file.
    std::uint64_t fileLeft_ = 0;
    std::vector<char> chunk_;
    net::steady_timer lingerTimer_;
    net::steady_timer watchdog_;
    bool streaming_ = false;
    std::uint64_t written_ = 0;   // bytes of the file answer handed to the kernel
    std::uint64_t delivered_ = 0; // of those, acknowledged by the client
    std::chrono::steady_clock::time_point progressAt_;
    char discard_[4096];
};

} // namespace

void HttpServer::Impl::doAccept()
{
    // Each connection gets its own strand, so its handlers run one at a time even though several
    // threads serve the io_context. One accept is pending at a time, and the handler starts the
    // next.
    acceptor.async_accept(net::make_strand(ioc), [this](beast::error_code ec, tcp::socket socket) {
        if (ec == net::error::operation_aborted || !acceptor.is_open())
            return;
        if (ec) {
            // Out of descriptors and the like: back off briefly instead of spinning.
            ServerLog::warn("accept failed: " + ec.message());
            acceptRetry.expires_after(std::chrono::milliseconds(50));
            acceptRetry.async_wait([this](beast::error_code) { doAccept(); });
            return;
        }
        beast::error_code peerError;
        // Fails when the client has already gone. admit() is then not called, so there is no count
        // to give back.
        const auto peer = socket.remote_endpoint(peerError);
        const std::string address = peerError ? std::string() : addressText(peer.address());
        if (peerError || !admit(address)) {
            // A reset instead of a close: a refused flood leaves no TIME_WAIT behind.
            beast::error_code ignored;
            socket.set_option(net::socket_base::linger(true, 0), ignored);
            socket.close(ignored);
        } else {
            // From here the session owns the count taken by admit(). The handlers that run() sets
            // up keep it alive after this temporary pointer is gone.
            std::make_shared<Session>(std::move(socket), *this, address, peer.address())->run();
        }
        doAccept();
    });
}

HttpServer::HttpServer(Settings settings, const ApiHandler& handler)
    : impl_(std::make_unique<Impl>(std::move(settings), handler))
{
}

HttpServer::~HttpServer() { stop(); }

void HttpServer::start()
{
    auto& s = impl_->settings;
    const tcp::endpoint endpoint(net::ip::make_address(s.address), s.port);
    impl_->acceptor.open(endpoint.protocol());
    impl_->acceptor.set_option(net::socket_base::reuse_address(true));
    impl_->acceptor.bind(endpoint);
    impl_->acceptor.listen(net::socket_base::max_listen_connections);
    // Read back from the socket, because port 0 in the settings lets the system choose one.
    impl_->port = impl_->acceptor.local_endpoint().port();
    impl_->running = true;
    // Queued before the threads start: run() returns as soon as it has no work, so threads started
    // on an idle io_context would end at once.
    impl_->doAccept();
    const int threads = std::max(1, s.threads);
    for (int i = 0; i < threads; ++i)
        impl_->threads.emplace_back([this] { impl_->ioc.run(); });
}

void HttpServer::stop()
{
    // A second call does nothing, which lets the destructor follow an explicit stop().
    if (!impl_ || !impl_->running)
        return;
    impl_->running = false;
    net::post(impl_->ioc, [this] {
        beast::error_code ec;
        impl_->acceptor.close(ec);
        impl_->acceptRetry.cancel();
    });
    impl_->ioc.stop();
    // Waits for handlers that are still running. For that reason stop() must not be called from a
    // pool thread, which would be joining itself.
    for (auto& t : impl_->threads)
        t.join();
    impl_->threads.clear();
    {
        // Set under the mutex so that waitForSignal() cannot miss it between testing the flag and
        // going to sleep.
        std::lock_guard lock(impl_->stopMutex);
        impl_->stopRequested = true;
    }
    impl_->stopped.notify_all();
}

void HttpServer::setTrustedProxies(const std::vector<std::string>& addresses)
{
    // Parsed completely before the lock is taken. An address that does not parse throws here and
    // leaves the previous list in force.
    auto list = std::make_shared<std::vector<net::ip::address>>();
    for (const auto& a : addresses)
        list->push_back(net::ip::make_address(a));
    std::lock_guard lock(impl_->proxyMutex);
    impl_->proxies = std::move(list);
}

void HttpServer::setConnectionLimits(std::size_t total, std::size_t perAddress)
{
    // Lowering a limit closes nothing: new connections are refused until enough of the open ones
    // have ended.
    impl_->maxConnections = total;
    impl_->maxPerAddress = perAddress;
}

void HttpServer::setAccessLog(AccessLog* log) { impl_->accessLog = log; }

void HttpServer::setStaticFiles(const StaticFiles* files) { impl_->staticFiles = files; }

void HttpServer::waitForSignal(const std::function<void()>& onHangup, const std::function<void()>& onReady)
{
    net::signal_set signals(impl_->ioc, SIGINT, SIGTERM, SIGHUP);
    std::function<void(beast::error_code, int)> handler;
    // Runs on a pool thread, so onHangup does as well. It is a named std::function because it has
    // to pass itself to the next wait after a SIGHUP.
    handler = [this, &signals, &handler, &onHangup](beast::error_code ec, int signal) {
        if (ec)
            return;
        if (signal == SIGHUP) {
            if (onHangup)
                onHangup();
            // A wait delivers one signal only, so it is armed again. A signal that arrives while
            // onHangup runs is queued by the signal set.
            signals.async_wait(handler);
            return;
        }
        std::lock_guard lock(impl_->stopMutex);
        impl_->stopRequested = true;
        impl_->stopped.notify_all();
    };
    signals.async_wait(handler);
    if (onReady)
        onReady();
    std::unique_lock lock(impl_->stopMutex);
    // Testing the flag guards against spurious wakeups and covers a stop that came before the
    // wait.
    impl_->stopped.wait(lock, [this] { return impl_->stopRequested; });
}

// The bound port, or 0 before start().
std::uint16_t HttpServer::port() const { return impl_->port; }

std::size_t HttpServer::openConnections() const { return impl_->connections.load(); }

} // namespace orvane::server
