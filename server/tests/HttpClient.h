#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

// A deliberately plain HTTP/1.1 client over a loopback socket, so tests can send any bytes.
struct HttpReply {
    int status = 0; // 0: no reply (connection closed or timed out)
    std::string body;
    std::map<std::string, std::string> headers; // names in lower case
    std::string header(const std::string& name) const
    {
        const auto it = headers.find(name);
        return it == headers.end() ? std::string() : it->second;
    }
    nlohmann::json json() const { return nlohmann::json::parse(body, nullptr, false); }
};

class HttpClient {
public:
    // Sends the bytes on a fresh connection and reads until the server closes it.
    static HttpReply raw(std::uint16_t port, const std::string& bytes,
                         std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));
    static HttpReply exchange(int fd, const std::string& bytes, std::chrono::milliseconds timeout);
    static HttpReply post(std::uint16_t port, const std::string& path, const std::string& body,
                          const std::string& contentType = "application/json");
    static HttpReply postJson(std::uint16_t port, const std::string& path, const nlohmann::json& body);
    static HttpReply get(std::uint16_t port, const std::string& path);
    static std::string postRequest(const std::string& path, const std::string& body,
                                   const std::string& contentType = "application/json");

    // A connected socket for tests that trickle bytes; -1 on failure.
    static int connectTo(std::uint16_t port);
    // The same from another loopback address (127.0.0.2 and so on), as a second client.
    static int connectFrom(std::uint16_t port, const std::string& source);
    static HttpReply rawFrom(std::uint16_t port, const std::string& source, const std::string& bytes,
                             std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));
    static HttpReply parse(const std::string& response);
};
