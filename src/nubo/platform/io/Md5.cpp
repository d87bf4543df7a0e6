#include "nubo/platform/io/Md5.h"

#include <md5.h>

#include <cstdint>

// libmd, in both builds: OpenSSL's libcrypto kept over 3 MiB of the game resident for this one
// digest, and the browser has no OpenSSL.
namespace nubo {

std::string Md5::hexDigest(std::string_view bytes) {
    MD5_CTX context;
    MD5Init(&context);
    MD5Update(&context, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    std::uint8_t digest[MD5_DIGEST_LENGTH];
    MD5Final(digest, &context);
    static const char* hex = "0123456789abcdef";
    std::string out;
    out.reserve(2 * MD5_DIGEST_LENGTH);
    for (std::uint8_t b : digest) {
        out.push_back(hex[b >> 4]);
        out.push_back(hex[b & 0xf]);
    }
    return out;
}

} // namespace nubo
