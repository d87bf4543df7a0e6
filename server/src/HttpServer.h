#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace orvane::server {

class ApiHandler;

// The HTTP front: keep-alive connections on a pool of threads, a deadline on every request,
// bounded header and body sizes and a bounded number of open connections.
class HttpServer {
public:
    struct Settings {
        std::string address = "127.0.0.1";
        std::uint16_t port = 0;
        int threads = 2;
        std::chrono::milliseconds requestTimeout{10'000};
        std::size_t maxConnections = 8192;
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
    // Blocks until stop() or a SIGINT/SIGTERM.
    void waitForSignal();

    std::uint16_t port() const;
    std::size_t openConnections() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace orvane::server
