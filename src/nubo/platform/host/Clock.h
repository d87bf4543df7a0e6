#pragma once

#include <memory>

namespace nubo {

// Milliseconds since the program started. One clock serves the whole process so that
// headless runs can script time; the real one reads a monotonic source.
class Clock {
public:
    virtual ~Clock() = default;
    virtual double millisecondsSinceStart() const = 0;

    // The process-wide clock (a steady clock unless a test or the headless runner set one).
    static Clock& current();
    static void setCurrent(std::shared_ptr<Clock> clock);
    static double now() { return current().millisecondsSinceStart(); }
};

// Real time from std::chrono::steady_clock, counted from construction.
class SteadyClock final : public Clock {
public:
    SteadyClock();
    double millisecondsSinceStart() const override;

private:
    long long start_ns_;
};

// Time that moves only when told: headless runs and tests.
class ManualClock final : public Clock {
public:
    explicit ManualClock(double start_ms = 0) : now_ms_(start_ms) {}
    double millisecondsSinceStart() const override { return now_ms_; }
    void set(double ms) { now_ms_ = ms; }
    void advance(double ms) { now_ms_ += ms; }

private:
    double now_ms_;
};

} // namespace nubo
