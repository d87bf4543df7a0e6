#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orvane::server {

class AccessLog;
class ApiHandler;
class StaticFiles;

// The HTTP front: keep-alive connections on a pool of threads, a deadline on every request and a
// shorter one for its headers, bounded header and body sizes, and a bounded number of open
// connections in all and per client address, with room kept for addresses holding few.
class HttpServer {
public:
    struct Settings {
        std::string address = "127.0.0.1";
        std::uint16_t port = 0;
        int threads = 2;
        std::chrono::milliseconds requestTimeout{10'000};
        // Headers (and the wait for the next request on a kept-alive connection) must come
        // sooner, so idle and trickling connections are let go early.
        std::chrono::milliseconds headerTimeout{5'000};
        std::size_t maxConnections = 8192;
        std::size_t maxConnectionsPerAddress = 256;
        // When fewer than this many connections are left, an address already holding
        // `crowdedAddress` or more gets no more, so new players still get in.
        std::size_t reservedConnections = 1024;
        std::size_t crowdedAddress = 4;
        std::size_t bodyLimit = 16 * 1024;
        std::size_t headerLimit = 8 * 1024;
    };

    HttpServer(Settings settings, const ApiHandler& handler);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Binds and starts the threads; throws when the address cannot be bound.
    void start();
    // Stops accepting, closes connections and joins the threads.
    void stop();
    // Blocks until stop() or a SIGINT/SIGTERM; a SIGHUP calls onHangup and waits on.
    // `onReady` runs once the stop and reload signals are caught: a "ready" line printed before
    // that could let an early SIGTERM kill the process instead of stopping it.
    void waitForSignal(const std::function<void()>& onHangup = {}, const std::function<void()>& onReady = {});

    // Peers whose X-Forwarded-For names the client; anyone else is the client.
    void setTrustedProxies(const std::vector<std::string>& addresses);
    void setConnectionLimits(std::size_t total, std::size_t perAddress);
    void setAccessLog(AccessLog* log);
    // Serves the web root for every path the handler does not route; null: none.
    void setStaticFiles(const StaticFiles* files);

    std::uint16_t port() const;
    std::size_t openConnections() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace orvane::server
