#pragma once

#include <string>
#include <string_view>

namespace nubo {

class Md5 {
public:
    // The MD5 digest of the bytes as 32 lower-case hexadecimal digits.
    static std::string hexDigest(std::string_view bytes);
};

} // namespace nubo
