/*
 * Exercises opening a shared library at run time and binding its functions to typed pointers, with
 * the C maths library as one that is present and a made-up name as one that is not.
 */
#include "nubo/platform/host/SharedLibrary.h"

#include <gtest/gtest.h>

namespace {

TEST(SharedLibraryTest, BindsFunctionsOfAnOpenedLibrary) {
    nubo::SharedLibrary libm("libm.so.6");
    ASSERT_TRUE(libm.loaded()) << libm.error();
    double (*cosine)(double) = nullptr;
    ASSERT_TRUE(libm.bind(cosine, "cos"));
    EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
}

TEST(SharedLibraryTest, MissingLibraryOrSymbolIsNamedInTheError) {
    nubo::SharedLibrary absent("libnubo-absent.so.9");
    EXPECT_FALSE(absent.loaded());
    EXPECT_NE(absent.error().find("libnubo-absent.so.9 could not be opened"), std::string::npos) << absent.error();
    // Starts as a non-null junk pointer, so the null check below proves that a failed bind clears
    // its argument instead of leaving it alone.
    void (*fn)() = reinterpret_cast<void (*)()>(1);
    EXPECT_FALSE(absent.bind(fn, "anything"));
    EXPECT_EQ(fn, nullptr);

    nubo::SharedLibrary libm("libm.so.6");
    EXPECT_FALSE(libm.bind(fn, "no_such_function_here"));
    EXPECT_EQ(fn, nullptr);
    EXPECT_EQ(libm.error(), "libm.so.6 has no no_such_function_here");
}

} // namespace
