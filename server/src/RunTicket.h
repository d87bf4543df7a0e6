#pragma once

#include <cstdint>
#include <string>

namespace orvane::server {

// The ticket a run gets when it starts: when it was issued, a random part, and a MAC over both
// and the identity, so the server needs to store nothing until the ticket is spent.
class RunTicket {
public:
    static constexpr std::int64_t LIFETIME_MS = 12LL * 3600 * 1000;

    enum class Check { Valid, Malformed, Expired };

    static std::string issue(const std::string& key, const std::string& identity, std::int64_t nowMs);
    // Valid only for the identity it was issued to, within its lifetime; gives its issue time.
    static Check verify(const std::string& key, const std::string& identity, const std::string& ticket,
                        std::int64_t nowMs, std::int64_t& issuedMs);

private:
    static std::string mac(const std::string& key, const std::string& identity, const std::string& body);
};

} // namespace orvane::server
