#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>

namespace orvane::server {

// Sliding-window limit per key (an identity): at most `limit` events in any `window`.
class RateLimiter {
public:
    using Clock = std::chrono::steady_clock;

    RateLimiter(std::size_t limit, Clock::duration window);

    // Records the event and says whether it is within the limit; refused events are not counted.
    bool allow(const std::string& key, Clock::time_point now = Clock::now());

private:
    void prune(Clock::time_point now);

    std::size_t limit_;
    Clock::duration window_;
    std::mutex mutex_;
    std::unordered_map<std::string, std::deque<Clock::time_point>> events_;
    Clock::time_point lastPrune_{};
};

} // namespace orvane::server
