#pragma once

#include <cstdint>
#include <string>

namespace orvane::server {

// The signature the game puts on a submitted score: MD5 over the identity, the score and the
// chain of its quotients by the shared divisor.
class ScoreSignature {
public:
    static std::string text(const std::string& identity, std::int64_t score, int divisor);
    static std::string compute(const std::string& identity, std::int64_t score, int divisor);
    // Compares in constant time so the check does not leak how much of a guess was right.
    static bool matches(const std::string& expected, const std::string& given);
};

} // namespace orvane::server
