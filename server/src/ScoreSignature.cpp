/*
 * Builds the text to be signed from an identity and a score, hashes it to lowercase hex, and
 * compares two such signatures exactly, so uppercase digits do not match.
 */
#include "ScoreSignature.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <stdexcept>

namespace orvane::server {

// For score 100 and divisor 7 the quotients are 14, 2 and 0, so the identity is followed by
// "1001420". Scores of 1 or less add no quotients. A divisor of 1 would never bring the value
// down, and 0 cannot divide.
std::string ScoreSignature::text(const std::string& identity, std::int64_t score, int divisor)
{
    if (divisor < 2)
        throw std::invalid_argument("signature divisor must be at least 2");
    std::string out = identity + std::to_string(score);
    for (std::int64_t v = score; v > 1;) {
        v /= divisor;
        out += std::to_string(v);
    }
    return out;
}

std::string ScoreSignature::compute(const std::string& identity, std::int64_t score, int divisor)
{
    const std::string message = text(identity, score, divisor);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(message.data(), message.size(), digest, &length, EVP_md5(), nullptr) != 1)
        throw std::runtime_error("MD5 digest failed");
    static const char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

bool ScoreSignature::matches(const std::string& expected, const std::string& given)
{
    return expected.size() == given.size() &&
           CRYPTO_memcmp(expected.data(), given.data(), expected.size()) == 0;
}

} // namespace orvane::server
