/*
 * Issues and checks tickets of the form time.nonce.mac, where the keyed MAC covers the identity
 * along with the first two parts. Issuing and verifying build it through the same function, so a
 * change to the key or to the joined text turns outstanding tickets Malformed.
 */
#include "RunTicket.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <charconv>
#include <stdexcept>

namespace orvane::server {

namespace {

std::string hex(const unsigned char* bytes, std::size_t count)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(count * 2);
    for (std::size_t i = 0; i < count; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

} // namespace

std::string RunTicket::mac(const std::string& key, const std::string& identity, const std::string& body)
{
    const std::string message = identity + '|' + body;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(message.data()),
              message.size(), digest, &length))
        throw std::runtime_error("ticket MAC failed");
    // Only the first 16 of the 32 SHA-256 bytes are kept, which gives 32 hex digits.
    return hex(digest, 16);
}

std::string RunTicket::issue(const std::string& key, const std::string& identity, std::int64_t nowMs)
{
    // The nonce keeps tickets issued to one identity in the same millisecond apart.
    unsigned char nonce[8];
    if (RAND_bytes(nonce, sizeof nonce) != 1)
        throw std::runtime_error("no random bytes for a ticket");
    const std::string body = std::to_string(nowMs) + "." + hex(nonce, sizeof nonce);
    return body + "." + mac(key, identity, body);
}

RunTicket::Check RunTicket::verify(const std::string& key, const std::string& identity, const std::string& ticket,
                                   std::int64_t nowMs, std::int64_t& issuedMs)
{
    if (ticket.size() > 80)
        return Check::Malformed;
    // The body has a dot of its own, so the MAC is split off at the last one.
    const auto last = ticket.rfind('.');
    if (last == std::string::npos)
        return Check::Malformed;
    const std::string body = ticket.substr(0, last);
    const std::string given = ticket.substr(last + 1);
    const std::string expected = mac(key, identity, body);
    // Sizes are compared first because CRYPTO_memcmp reads the same number of bytes from both.
    if (given.size() != expected.size() || CRYPTO_memcmp(given.data(), expected.data(), expected.size()) != 0)
        return Check::Malformed;
    const auto dot = body.find('.');
    std::int64_t issued = 0;
    auto [ptr, ec] = std::from_chars(body.data(), body.data() + dot, issued);
    if (dot == std::string::npos || ec != std::errc() || ptr != body.data() + dot)
        return Check::Malformed;
    // Set for Expired as well as Valid, but left untouched for Malformed. A ticket exactly 12
    // hours old still passes, as does one dated up to 60 seconds ahead, so a clock slightly behind
    // the issuer's does not refuse it.
    issuedMs = issued;
    if (nowMs - issued > LIFETIME_MS || issued - nowMs > 60'000)
        return Check::Expired;
    return Check::Valid;
}

} // namespace orvane::server
