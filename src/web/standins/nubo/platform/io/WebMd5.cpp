/*
 * Hashes the bytes with the C MD5 routines and returns the digest as lowercase hex.
 */
#include "nubo/platform/io/Md5.h"

#include <md5.h>

namespace nubo {

std::string Md5::hexDigest(std::string_view bytes) {
    MD5_CTX ctx;
    MD5Init(&ctx);
    MD5Update(&ctx, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    unsigned char digest[MD5_DIGEST_LENGTH];
    MD5Final(digest, &ctx);
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned char b : digest) {
        // High four bits first, so byte 0x3A becomes "3a".
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    return out;
}

} // namespace nubo
