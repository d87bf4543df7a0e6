/*
 * Compares nubo::Md5::hexDigest with known digests, first for published texts and then for inputs
 * built to reach the edges of the 64-byte block.
 */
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

// MD5 adds one marker byte and an 8-byte length. 55 + 1 + 8 is exactly 64, so 55 bytes still fit
// one block and 56 need a second; 119 and 120 repeat this one block later.
TEST(Md5, PaddingBoundariesAndHighBytes) {
    // Lengths where the closing length field moves into a block of its own, and bytes above 0x7f.
    const std::pair<std::size_t, const char*> lengths[] = {
        {55, "0d7ae056b2f015cd7dc67494efd658f1"},  {56, "31fcfb5165169eb55898e7e4cf34d19a"},
        {63, "1b30c0670c15e7da3c2ba7bce77ebe99"},  {64, "a2eaf6295c32adc403865fd96a2f182b"},
        {65, "eba2cce0ca8df47e62414a736b3105a2"},  {119, "b05187e08da41fa3ef16bd56afaafd99"},
        {120, "62af9b597a9f55e16ab2b897387fc052"},
    };
    for (const auto& [n, digest] : lengths) {
        std::string text;
        for (std::size_t i = 0; i < n; ++i) text.push_back(static_cast<char>('a' + i % 26));
        EXPECT_EQ(nubo::Md5::hexDigest(text), digest) << n;
    }
    // Every byte value once, zero included, so neither a stop at the first zero nor a negative
    // char may change the digest.
    std::string all;
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    EXPECT_EQ(nubo::Md5::hexDigest(all), "e2c865db4162bed963bfaa9ef6ac18f0");
}
