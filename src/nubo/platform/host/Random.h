#pragma once

#include <cstdint>
#include <random>

namespace nubo {

// The one random source of the game, seeded once (`--seed`) so headless runs repeat exactly.
class Random {
public:
    static void seed(std::uint64_t s);
    // A real in [0, 1).
    static double real();
    // A whole number in [0, n): the whole part of real() * n.
    static int below(int n);

private:
    static std::mt19937_64& engine();
};

} // namespace nubo
