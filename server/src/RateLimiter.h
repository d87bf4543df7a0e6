#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <list>
#include <mutex>
#include <string>
#include <unordered_map>

namespace orvane::server {

// Limit per key (an identity or a client address): a burst of `limit` events, refilled at
// `limit` per `window`. Holds at most `capacity` keys whatever the traffic: when full, the key
// left alone longest is forgotten, which can only let that key through sooner.
class RateLimiter {
public:
    using Clock = std::chrono::steady_clock;

    RateLimiter(std::size_t limit, Clock::duration window, std::size_t capacity = 100'000);

    // Records the event and says whether it is within the limit; refused events are not counted.
    bool allow(const std::string& key, Clock::time_point now = Clock::now());
    // Whether an event would be allowed, without recording anything.
    bool wouldAllow(const std::string& key, Clock::time_point now = Clock::now());
    void setLimit(std::size_t limit);
    std::size_t size() const;
    std::size_t capacity() const { return capacity_; }

private:
    struct Entry {
        double tokens = 0;
        Clock::time_point refilled;
        std::list<std::string>::iterator order;
    };
    double refill(Entry& entry, Clock::time_point now) const;

    std::size_t limit_;
    Clock::duration window_;
    std::size_t capacity_;
    mutable std::mutex mutex_;
    std::unordered_map<std::string, Entry> entries_;
    std::list<std::string> order_; // least recently used first
};

} // namespace orvane::server
