#include <gtest/gtest.h>

#include "nubo/platform/io/Md5.h"

TEST(Md5, KnownDigests) {
    // Reference values from RFC 1321's test suite.
    const std::pair<const char*, const char*> cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& [input, digest] : cases) EXPECT_EQ(nubo::Md5::hexDigest(input), digest) << input;
}
