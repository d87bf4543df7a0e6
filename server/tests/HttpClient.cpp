/*
 * Sends single HTTP requests to a server on the loopback interface over blocking sockets and
 * splits the answers into status, headers and body. The helpers for GET and POST build the request
 * text and pass it to raw(), which connects and leaves the rest to exchange(); rawFrom() does the
 * same from a chosen source address. Reading goes on until the server closes or the timeout
 * strikes, which is why the built requests ask for "Connection: close". A failed connection gives
 * a default reply instead of an exception.
 */
#include "HttpClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>

// Returns a connected socket that the caller must close, or -1 with nothing left open.
int HttpClient::connectTo(std::uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Expects the complete response. Text that does not begin with the HTTP/1.1 status line gives a
// default reply, and the body is kept as received, without decoding any transfer coding.
HttpReply HttpClient::parse(const std::string& response)
{
    HttpReply reply;
    if (response.rfind("HTTP/1.1 ", 0) != 0)
        return reply;
    // The prefix is 9 characters long, so the three digits of the status follow at index 9.
    reply.status = std::stoi(response.substr(9, 3));
    const auto end = response.find("\r\n\r\n");
    if (end != std::string::npos)
        reply.body = response.substr(end + 4);
    std::size_t line = response.find("\r\n");
    // `line` stays on the line break before the next header, so the status line is skipped. The
    // break after the last header is where `end` points, which stops the loop before the body.
    while (line != std::string::npos && line < end) {
        const auto next = response.find("\r\n", line + 2);
        const std::string field = response.substr(line + 2, next - line - 2);
        if (const auto colon = field.find(':'); colon != std::string::npos) {
            std::string name = field.substr(0, colon);
            // Lower-cased so that lookups need not know the server's spelling. A repeated header
            // keeps its last value.
            std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
            // The result is npos for a header without a value, and substr would throw on it.
            const auto value = field.find_first_not_of(' ', colon + 1);
            reply.headers[name] = value == std::string::npos ? std::string() : field.substr(value);
        }
        line = next;
    }
    return reply;
}

// The server sees `source` as the client's address, so one machine can play several clients. The
// result is owned as with connectTo().
int HttpClient::connectFrom(std::uint16_t port, const std::string& source)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, source.c_str(), &local.sin_addr);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Without this, bind() reserves a local port on its own and thousands of connections in
    // TIME_WAIT (other tests on the machine) can use them up; connect() then picks one that is
    // free for this server's address and port.
    const int one = 1;
    ::setsockopt(fd, IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &one, sizeof one);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

HttpReply HttpClient::rawFrom(std::uint16_t port, const std::string& source, const std::string& bytes,
                              std::chrono::milliseconds timeout)
{
    const int fd = connectFrom(port, source);
    if (fd < 0)
        return {};
    return exchange(fd, bytes, timeout);
}

HttpReply HttpClient::raw(std::uint16_t port, const std::string& bytes, std::chrono::milliseconds timeout)
{
    const int fd = connectTo(port);
    if (fd < 0)
        return {};
    return exchange(fd, bytes, timeout);
}

// Takes over the socket and closes it. The timeout limits each wait for data, not the whole
// exchange.
HttpReply HttpClient::exchange(int fd, const std::string& bytes, std::chrono::milliseconds timeout)
{
    timeval tv{};
    // Split because the microseconds must stay below a million: 1500 ms becomes 1 s and 500000 us.
    tv.tv_sec = static_cast<long>(timeout.count() / 1000);
    tv.tv_usec = static_cast<long>((timeout.count() % 1000) * 1000);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    std::size_t sent = 0;
    // send() may take only part of the bytes. MSG_NOSIGNAL makes a closed connection an error
    // instead of a signal that would end the test program. After an error the reply is still read,
    // as the server may have answered early.
    while (sent < bytes.size()) {
        const auto n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            break;
        sent += static_cast<std::size_t>(n);
    }
    std::string response;
    char buffer[8192];
    for (;;) {
        const auto n = ::recv(fd, buffer, sizeof buffer, 0);
        // Zero means the server closed, a negative value an error or the timeout; what arrived
        // until then is still parsed.
        if (n <= 0)
            break;
        response.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return parse(response);
}

// An empty content type leaves that header out altogether.
std::string HttpClient::postRequest(const std::string& path, const std::string& body, const std::string& contentType)
{
    std::string request = "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
    request += "pragma: no-cache\r\nAccept: application/json\r\n";
    if (!contentType.empty())
        request += "Content-type: " + contentType + "\r\n";
    request += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    return request;
}

HttpReply HttpClient::post(std::uint16_t port, const std::string& path, const std::string& body,
                           const std::string& contentType)
{
    return raw(port, postRequest(path, body, contentType));
}

HttpReply HttpClient::postJson(std::uint16_t port, const std::string& path, const nlohmann::json& body)
{
    return post(port, path, body.dump());
}

HttpReply HttpClient::get(std::uint16_t port, const std::string& path)
{
    return raw(port, "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nAccept: application/json\r\n\r\n");
}
