#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace testsupport {

// A small corpus-driven fuzzer: every seed file of a folder, then deterministic mutations of
// them (flips, cuts, splices of tokens that have broken parsers before), for a bounded time.
// `parse` must survive every input; the sanitizer build finds what survival hides.
class Mutator {
public:
    explicit Mutator(std::uint64_t seed = 0x5eed) : state_(seed) {}

    static std::vector<std::string> corpus(const std::filesystem::path& dir) {
        std::vector<std::filesystem::path> files;
        for (const auto& e : std::filesystem::directory_iterator(dir))
            if (e.is_regular_file()) files.push_back(e.path());
        std::sort(files.begin(), files.end());
        std::vector<std::string> out;
        for (const auto& f : files) {
            std::ifstream in(f, std::ios::binary);
            out.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        return out;
    }

    std::string mutate(const std::string& in) {
        std::string s = in;
        const int steps = 1 + static_cast<int>(next() % 4);
        for (int i = 0; i < steps; ++i) step(s);
        return s;
    }

    // Runs the seeds, then mutations until `budget` or `max_runs`; returns how many ran.
    int run(const std::vector<std::string>& seeds, const std::function<void(const std::string&)>& parse,
            std::chrono::milliseconds budget = std::chrono::milliseconds(1500), int max_runs = 4000) {
        const auto end = std::chrono::steady_clock::now() + budget;
        int runs = 0;
        for (const auto& s : seeds) {
            parse(s);
            ++runs;
        }
        if (seeds.empty()) return runs;
        while (runs < max_runs && std::chrono::steady_clock::now() < end) {
            parse(mutate(seeds[next() % seeds.size()]));
            ++runs;
        }
        return runs;
    }

private:
    std::uint64_t next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return state_;
    }

    void step(std::string& s) {
        static const char* tokens[] = {"1e300", "-1e300", "-1", "0", "null", "true", "\"\"", "[]", "{}", "[", "{",
                                       "}", "]", ",", ":", "\"", "\\u0000", "NaN", "18446744073709551616",
                                       "-9223372036854775809", "\n", " down ", " 99999999999 ", "#"};
        const std::size_t n = s.size();
        switch (next() % 7) {
        case 0: // flip a bit
            if (n) s[next() % n] ^= static_cast<char>(1u << (next() % 8));
            break;
        case 1: // cut the end
            if (n) s.resize(next() % n);
            break;
        case 2: // drop a span
            if (n) {
                std::size_t at = next() % n;
                s.erase(at, 1 + next() % std::min<std::size_t>(16, n - at));
            }
            break;
        case 3: // splice a token
            s.insert(n ? next() % n : 0, tokens[next() % std::size(tokens)]);
            break;
        case 4: // duplicate a span
            if (n) {
                std::size_t at = next() % n;
                s.insert(next() % n, s.substr(at, 1 + next() % 64));
            }
            break;
        case 5: // a long run of one character
            s.insert(n ? next() % n : 0, std::string(1 + next() % 5000, "a9\"[{ "[next() % 6]));
            break;
        default: // replace a digit run with a huge number
            for (std::size_t i = n ? next() % n : 0; i < n; ++i) {
                if (s[i] >= '0' && s[i] <= '9') {
                    s.insert(i, "99999999999999999999");
                    break;
                }
            }
        }
    }

    std::uint64_t state_;
};

} // namespace testsupport
