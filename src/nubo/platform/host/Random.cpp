#include "nubo/platform/host/Random.h"

namespace nubo {

std::mt19937_64& Random::engine() {
    static std::mt19937_64 e{std::random_device{}()};
    return e;
}

void Random::seed(std::uint64_t s) { engine().seed(s); }

double Random::real() {
    // 53 random bits give every double in [0, 1) on an even grid.
    return static_cast<double>(engine()() >> 11) * (1.0 / 9007199254740992.0);
}

int Random::below(int n) { return static_cast<int>(real() * n); }

} // namespace nubo
