#include "HttpServer.h"

#include "ApiHandler.h"
#include "ServerLog.h"

// Boost 1.74 uses std::exchange without including <utility> under C++20.
#include <utility>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <optional>
#include <thread>
#include <vector>

namespace orvane::server {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;

struct HttpServer::Impl {
    // Declared before the io_context: sessions destroyed with it still count themselves out.
    Settings settings;
    const ApiHandler& handler;
    std::atomic<std::size_t> connections{0};

    net::io_context ioc;
    tcp::acceptor acceptor{ioc};
    net::steady_timer acceptRetry{ioc};
    std::vector<std::thread> threads;
    std::uint16_t port = 0;
    bool running = false;

    std::mutex stopMutex;
    std::condition_variable stopped;
    bool stopRequested = false;

    Impl(Settings s, const ApiHandler& h) : settings(std::move(s)), handler(h) {}

    void doAccept();
};

namespace {

bool isParseError(const beast::error_code& ec)
{
    return ec.category() == http::make_error_code(http::error::bad_target).category();
}

// One client connection: read a request within the deadline, answer, repeat while kept alive.
class Session : public std::enable_shared_from_this<Session> {
public:
    Session(tcp::socket socket, HttpServer::Impl& server) : stream_(std::move(socket)), server_(server)
    {
        ++server_.connections;
    }
    ~Session() { --server_.connections; }

    void run()
    {
        net::dispatch(stream_.get_executor(), beast::bind_front_handler(&Session::doRead, shared_from_this()));
    }

private:
    void doRead()
    {
        parser_.emplace();
        parser_->body_limit(server_.settings.bodyLimit);
        parser_->header_limit(static_cast<std::uint32_t>(server_.settings.headerLimit));
        // One deadline for the whole request, so a trickling client cannot hold the connection.
        stream_.expires_after(server_.settings.requestTimeout);
        http::async_read(stream_, buffer_, *parser_, beast::bind_front_handler(&Session::onRead, shared_from_this()));
    }

    void onRead(beast::error_code ec, std::size_t)
    {
        if (ec == http::error::body_limit)
            return sendRefusal(413, "body too large");
        if (ec == http::error::header_limit)
            return sendRefusal(431, "headers too large");
        if (ec && isParseError(ec) && ec != http::error::end_of_stream && ec != http::error::partial_message)
            return sendRefusal(400, "malformed HTTP request");
        if (ec)
            return close(); // end of stream, deadline passed, reset: nothing to answer

        auto& req = parser_->get();
        const auto started = std::chrono::steady_clock::now();
        ApiRequest request{std::string(req.method_string()), std::string(req.target()),
                           std::string(req[http::field::content_type]), std::move(req.body())};
        ApiResponse response = server_.handler.handle(request);
        if (ServerLog::enabled(ServerLog::Level::Debug)) {
            const auto us = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
            ServerLog::debug(request.method + " " + request.target.substr(0, 200) + " " +
                             std::to_string(response.status) + " " + std::to_string(us.count()) + "us");
        }
        send(response, req.keep_alive());
    }

    void send(const ApiResponse& response, bool keepAlive)
    {
        res_ = {};
        res_.version(11);
        res_.result(static_cast<http::status>(response.status));
        res_.set(http::field::content_type, "application/json");
        res_.set(http::field::cache_control, "no-store");
        res_.keep_alive(keepAlive);
        res_.body() = response.body;
        res_.prepare_payload();
        stream_.expires_after(server_.settings.requestTimeout);
        http::async_write(stream_, res_, beast::bind_front_handler(&Session::onWrite, shared_from_this(), keepAlive));
    }

    void onWrite(bool keepAlive, beast::error_code ec, std::size_t)
    {
        if (ec)
            return close();
        if (!keepAlive)
            return lingerAndClose();
        doRead();
    }

    // Refusals that leave the stream unreadable answer once and close the connection.
    void sendRefusal(int status, const char* reason)
    {
        send(ApiHandler::refusal(status, reason), false);
    }

    // Reads and drops what the client still sends for a moment, so that closing with unread
    // data does not reset the connection before the client has read the answer.
    void lingerAndClose()
    {
        beast::error_code ec;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
        stream_.expires_after(std::chrono::seconds(1));
        drain();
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
        stream_.socket().shutdown(tcp::socket::shutdown_both, ec);
        stream_.close();
    }

    beast::tcp_stream stream_;
    HttpServer::Impl& server_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    http::response<http::string_body> res_;
    char discard_[4096];
};

} // namespace

void HttpServer::Impl::doAccept()
{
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
        if (connections.load() >= settings.maxConnections) {
            beast::error_code ignored;
            socket.close(ignored);
        } else {
            std::make_shared<Session>(std::move(socket), *this)->run();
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
    impl_->port = impl_->acceptor.local_endpoint().port();
    impl_->running = true;
    impl_->doAccept();
    const int threads = std::max(1, s.threads);
    for (int i = 0; i < threads; ++i)
        impl_->threads.emplace_back([this] { impl_->ioc.run(); });
}

void HttpServer::stop()
{
    if (!impl_ || !impl_->running)
        return;
    impl_->running = false;
    net::post(impl_->ioc, [this] {
        beast::error_code ec;
        impl_->acceptor.close(ec);
        impl_->acceptRetry.cancel();
    });
    impl_->ioc.stop();
    for (auto& t : impl_->threads)
        t.join();
    impl_->threads.clear();
    {
        std::lock_guard lock(impl_->stopMutex);
        impl_->stopRequested = true;
    }
    impl_->stopped.notify_all();
}

void HttpServer::waitForSignal()
{
    net::signal_set signals(impl_->ioc, SIGINT, SIGTERM);
    signals.async_wait([this](beast::error_code ec, int) {
        if (ec)
            return;
        std::lock_guard lock(impl_->stopMutex);
        impl_->stopRequested = true;
        impl_->stopped.notify_all();
    });
    std::unique_lock lock(impl_->stopMutex);
    impl_->stopped.wait(lock, [this] { return impl_->stopRequested; });
}

std::uint16_t HttpServer::port() const { return impl_->port; }

std::size_t HttpServer::openConnections() const { return impl_->connections.load(); }

} // namespace orvane::server
