/*
 * Turns command-line arguments into a RunOptions value. Arguments pass one by one through a chain
 * of option names, where takeValue() and noValue() settle whether a value belongs to the option.
 * The first error ends the loop, and the fields set so far stay as they are, so callers must look
 * at error first. Rules that span several options and the default frame count come after the loop,
 * which makes them independent of argument order.
 */
#include "nubo/platform/host/RunOptions.h"

#include <charconv>

namespace nubo {

namespace {

// Succeeds only when the whole text is one number that fits the type: from_chars skips no leading
// space, and p must reach the end, so "90x" fails. In that case out has already become 90, so rely
// on the result and not on out.
template <typename T>
bool parseNumber(const std::string& text, T& out) {
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && p == end && !text.empty();
}

bool parseSize(const std::string& text, int& w, int& h) {
    const auto x = text.find('x');
    if (x == std::string::npos) return false;
    // "640x480" splits into 640 and 480. Only the first 'x' splits, so "1x2x3" leaves "2x3" for
    // the height, which parseNumber rejects.
    if (!parseNumber(text.substr(0, x), w) || !parseNumber(text.substr(x + 1), h)) return false;
    return w >= 16 && h >= 16 && w <= 8192 && h <= 8192;
}

} // namespace

RunOptions RunOptions::parse(int argc, const char* const* argv) {
    std::vector<std::string> args;
    // Starts at 1 because argv[0] is by convention the program name.
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    return parse(args);
}

RunOptions RunOptions::parse(const std::vector<std::string>& args) {
    RunOptions o;
    // Kept apart from o.frames because the checks after the loop ask whether the option was given,
    // not what its value is.
    bool frames_given = false;
    for (std::size_t i = 0; i < args.size() && o.error.empty(); ++i) {
        std::string arg = args[i];
        std::string value;
        bool inline_value = false;
        if (arg.starts_with("--")) {
            // Splits at the first '=' only, so "--data-dir=a=b" gives the value "a=b".
            if (auto eq = arg.find('='); eq != std::string::npos) {
                value = arg.substr(eq + 1);
                arg = arg.substr(0, eq);
                inline_value = true;
            }
        }
        // Text after '=' wins, even when empty. Otherwise the next argument is consumed by moving
        // i on, whatever it looks like, so the loop does not read it again as an option.
        auto takeValue = [&]() -> bool {
            if (inline_value) return true;
            if (i + 1 >= args.size()) {
                o.error = arg + " needs a value";
                return false;
            }
            value = args[++i];
            return true;
        };
        auto noValue = [&]() -> bool {
            if (inline_value) o.error = arg + " takes no value";
            return !inline_value;
        };

        if (arg == "--help" || arg == "-h") {
            if (noValue()) o.help = true;
        } else if (arg == "--version") {
            if (noValue()) o.version = true;
        } else if (arg == "--headless") {
            if (noValue()) o.headless = true;
        } else if (arg == "--fullscreen") {
            if (noValue()) o.fullscreen = true;
        } else if (arg == "--test-scene") {
            if (noValue()) o.test_scene = true;
        } else if (arg == "--size") {
            if (takeValue() && !parseSize(value, o.width, o.height))
                o.error = "--size wants WIDTHxHEIGHT between 16 and 8192, got '" + value + "'";
            o.size_given = true;
        } else if (arg == "--frames") {
            if (takeValue() && (!parseNumber(value, o.frames) || o.frames < 1))
                o.error = "--frames wants a whole number of at least 1, got '" + value + "'";
            frames_given = true;
        } else if (arg == "--seed") {
            std::uint64_t s = 0;
            if (takeValue()) {
                // Parsed into a local first, so o.seed stays unset when the text is bad. The type
                // is unsigned, so a minus sign is refused.
                if (parseNumber(value, s)) o.seed = s;
                else o.error = "--seed wants a whole number, got '" + value + "'";
            }
        } else if (arg == "--input") {
            if (takeValue()) {
                if (value.empty()) o.error = "--input wants a file";
                o.input_file = value;
            }
        } else if (arg == "--shot") {
            if (takeValue()) {
                const auto colon = value.find(':');
                Shot shot;
                // Only the first colon splits: "30:a:b.png" means frame 30 and file "a:b.png". The
                // last test refuses an empty file name, as in "30:".
                if (colon == std::string::npos || !parseNumber(value.substr(0, colon), shot.frame) || shot.frame < 1 ||
                    colon + 1 >= value.size()) {
                    o.error = "--shot wants FRAME:FILE.png with FRAME at least 1, got '" + value + "'";
                } else {
                    shot.file = value.substr(colon + 1);
                    o.shots.push_back(shot);
                }
            }
        } else if (arg == "--data-dir") {
            if (takeValue()) {
                if (value.empty()) o.error = "--data-dir wants a folder";
                o.data_dir = value;
            }
        } else if (arg == "--api-url") {
            if (takeValue()) {
                if (!value.starts_with("http://") && !value.starts_with("https://"))
                    o.error = "--api-url wants an http:// or https:// address, got '" + value + "'";
                o.api_url = value;
            }
        } else {
            o.error = "unknown option '" + arg + "' (see --help)";
        }
    }
    // Returns before the combined checks, which would otherwise replace the first message with
    // their own.
    if (!o.error.empty()) return o;
    if (!o.headless) {
        // These only make sense without a window.
        if (frames_given || !o.input_file.empty() || !o.shots.empty())
            o.error = "--frames, --input and --shot need --headless";
    } else if (o.fullscreen) {
        o.error = "--fullscreen has no meaning with --headless";
    }
    // Stretches the default so that the last shot is reached: shots at 30 and 200 give 200 frames,
    // a single shot at 30 leaves 90. An explicit --frames is kept even when a shot lies beyond it,
    // and HeadlessRunner::run() then ends with status 1.
    if (o.headless && !frames_given) {
        int last_shot = 0;
        for (const auto& s : o.shots) last_shot = std::max(last_shot, s.frame);
        o.frames = std::max(kDefaultHeadlessFrames, last_shot);
    }
    return o;
}

std::string RunOptions::usage(const std::string& program) {
    // The defaults quoted here are plain text, so a change to width, height or
    // kDefaultHeadlessFrames must be repeated by hand.
    return "usage: " + program + " [options]\n"
           "  --help               show this list and exit\n"
           "  --version            show the version and exit\n"
           "  --size WxH           window or picture size in device pixels (default 1136x640)\n"
           "  --fullscreen         fill the screen (desktop window)\n"
           "  --data-dir DIR       keep the player's stores and logs in DIR\n"
           "  --api-url URL        backend base address (http:// or https://)\n"
           "  --test-scene         show a small built-in scene instead of the game (runtime checks)\n"
           "  --headless           run without a window, from a scripted clock\n"
           "  --frames N           headless: run N frames (default 90, or up to the last shot)\n"
           "  --seed N             seed the game's one random source\n"
           "  --input FILE         headless: timed input, lines 'FRAME down|move|up X Y [ID]'\n"
           "                       (window pixels) or 'FRAME activate|deactivate|back'\n"
           "  --shot FRAME:FILE    headless: save the composed picture after FRAME as PNG (repeatable)\n";
}

} // namespace nubo
