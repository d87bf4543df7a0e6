/*
 * Checks how RunOptions::parse turns command line words into settings. The words are given without
 * a program name. A mistake is not thrown but comes back as text in error, which is empty when all
 * is well, so the tests compare that text exactly. The last test holds the usage text against a
 * list of the options.
 */
#include <gtest/gtest.h>

#include "nubo/platform/host/RunOptions.h"

using namespace nubo;

TEST(RunOptions, DefaultsAndEveryHeadlessOption) {
    const auto plain = RunOptions::parse(std::vector<std::string>{});
    EXPECT_EQ(plain.error, "");
    EXPECT_FALSE(plain.headless);
    EXPECT_EQ(plain.width, 1136);
    EXPECT_EQ(plain.height, 640);

    // A value may follow as the next word or after an equals sign, as in --seed=42. --shot may be
    // given more than once, and the shots keep their order.
    const auto o = RunOptions::parse(std::vector<std::string>{
        "--headless", "--frames", "120", "--seed=42", "--size", "960x640", "--input", "in.txt", "--shot", "10:a.png",
        "--shot", "20:dir/b:c.png", "--data-dir", "/tmp/d", "--api-url", "http://127.0.0.1:9000/api/"});
    ASSERT_EQ(o.error, "");
    EXPECT_TRUE(o.headless);
    EXPECT_EQ(o.frames, 120);
    EXPECT_EQ(o.seed, 42u);
    EXPECT_EQ(o.width, 960);
    EXPECT_EQ(o.height, 640);
    EXPECT_EQ(o.input_file, "in.txt");
    ASSERT_EQ(o.shots.size(), 2u);
    EXPECT_EQ(o.shots[1].frame, 20);
    // Only the first colon separates frame and file, so a file name may hold colons of its own.
    EXPECT_EQ(o.shots[1].file, "dir/b:c.png");
    EXPECT_EQ(o.data_dir, "/tmp/d");
    EXPECT_EQ(o.api_url, "http://127.0.0.1:9000/api/");
}

TEST(RunOptions, HeadlessFramesReachTheLastShot) {
    EXPECT_EQ(RunOptions::parse(std::vector<std::string>{"--headless"}).frames, RunOptions::kDefaultHeadlessFrames);
    // A shot beyond the default length stretches the run, so frame 300 is reached without
    // --frames. An earlier shot does not shorten it: the headless runner's test with a shot at
    // frame 2 still runs the default number.
    EXPECT_EQ(RunOptions::parse(std::vector<std::string>{"--headless", "--shot", "300:x.png"}).frames, 300);
}

struct BadArgs {
    std::vector<std::string> args;
    const char* message;
};

class RunOptionsErrors : public ::testing::TestWithParam<BadArgs> {};

TEST_P(RunOptionsErrors, AreNamed) { EXPECT_EQ(RunOptions::parse(GetParam().args).error, GetParam().message); }

// Numbers must be used up to the last character, so 12x is refused and not read as 12. An option
// that ends the line has no value to take. The last cases are about combinations: --frames without
// --headless, --fullscreen with it, and a value for a switch that takes none.
INSTANTIATE_TEST_SUITE_P(
    Cases, RunOptionsErrors,
    ::testing::Values(
        BadArgs{{"--bogus"}, "unknown option '--bogus' (see --help)"},
        BadArgs{{"--headless", "--frames"}, "--frames needs a value"},
        BadArgs{{"--headless", "--frames", "0"}, "--frames wants a whole number of at least 1, got '0'"},
        BadArgs{{"--headless", "--frames", "12x"}, "--frames wants a whole number of at least 1, got '12x'"},
        BadArgs{{"--size", "1136"}, "--size wants WIDTHxHEIGHT between 16 and 8192, got '1136'"},
        BadArgs{{"--size", "-5x10"}, "--size wants WIDTHxHEIGHT between 16 and 8192, got '-5x10'"},
        BadArgs{{"--seed", "-1"}, "--seed wants a whole number, got '-1'"},
        BadArgs{{"--headless", "--shot", "nofile"}, "--shot wants FRAME:FILE.png with FRAME at least 1, got 'nofile'"},
        BadArgs{{"--headless", "--shot", "0:a.png"}, "--shot wants FRAME:FILE.png with FRAME at least 1, got '0:a.png'"},
        BadArgs{{"--api-url", "ftp://x"}, "--api-url wants an http:// or https:// address, got 'ftp://x'"},
        BadArgs{{"--frames", "10"}, "--frames, --input and --shot need --headless"},
        BadArgs{{"--headless", "--fullscreen"}, "--fullscreen has no meaning with --headless"},
        BadArgs{{"--headless=yes"}, "--headless takes no value"}));

TEST(RunOptions, UsageListsEveryOption) {
    const auto text = RunOptions::usage();
    // The list is kept by hand, so a new option has to be added here as well to be covered.
    for (const char* opt : {"--help", "--size", "--fullscreen", "--data-dir", "--api-url", "--test-scene", "--headless",
                            "--frames", "--seed", "--input", "--shot"})
        EXPECT_NE(text.find(opt), std::string::npos) << opt;
}
