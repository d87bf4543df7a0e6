#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace nubo {

// The command line of the desktop game. Parsing never exits: it reports an error text, and
// the entry point prints it and exits with status 2.
class RunOptions {
public:
    struct Shot {
        int frame = 0;
        std::string file;
    };

    bool headless = false;
    bool fullscreen = false;
    bool help = false;
    bool version = false;
    bool test_scene = false;
    int width = 1136;
    int height = 640;
    bool size_given = false;
    int frames = 0; // headless: how many frames; 0 means the default
    std::optional<std::uint64_t> seed;
    std::string input_file;
    std::vector<Shot> shots;
    std::string data_dir;
    std::string api_url;

    // Empty when the arguments were fine.
    std::string error;

    static RunOptions parse(int argc, const char* const* argv);
    static RunOptions parse(const std::vector<std::string>& args);
    // Every option, one per line.
    static std::string usage(const std::string& program = "orvane");

    static constexpr int kDefaultHeadlessFrames = 90;
};

} // namespace nubo
