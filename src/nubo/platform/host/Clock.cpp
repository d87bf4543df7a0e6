/*
 * Keeps the process-wide clock in a slot that starts with a steady clock and is never left empty,
 * so current() can dereference it.
 */
#include "nubo/platform/host/Clock.h"

#include <chrono>

namespace nubo {

namespace {
std::shared_ptr<Clock>& slot() {
    static std::shared_ptr<Clock> clock = std::make_shared<SteadyClock>();
    return clock;
}
long long steadyNanos() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace

Clock& Clock::current() { return *slot(); }

void Clock::setCurrent(std::shared_ptr<Clock> clock) {
    // Null installs a new steady clock, which counts again from zero.
    slot() = clock ? std::move(clock) : std::make_shared<SteadyClock>();
}

SteadyClock::SteadyClock() : start_ns_(steadyNanos()) {}

double SteadyClock::millisecondsSinceStart() const {
    return static_cast<double>(steadyNanos() - start_ns_) / 1e6;
}

} // namespace nubo
