#include "RateLimiter.h"

namespace orvane::server {

RateLimiter::RateLimiter(std::size_t limit, Clock::duration window) : limit_(limit), window_(window) {}

bool RateLimiter::allow(const std::string& key, Clock::time_point now)
{
    std::lock_guard lock(mutex_);
    if (now - lastPrune_ > window_)
        prune(now);
    auto& times = events_[key];
    while (!times.empty() && now - times.front() >= window_)
        times.pop_front();
    if (times.size() >= limit_)
        return false;
    times.push_back(now);
    return true;
}

void RateLimiter::prune(Clock::time_point now)
{
    // Keeps memory bounded by the keys active within the last window.
    for (auto it = events_.begin(); it != events_.end();) {
        if (it->second.empty() || now - it->second.back() >= window_)
            it = events_.erase(it);
        else
            ++it;
    }
    lastPrune_ = now;
}

} // namespace orvane::server
