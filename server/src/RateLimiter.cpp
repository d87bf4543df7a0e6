/*
 * Grants events from a bucket of tokens per key, topped up from the elapsed time only when the key
 * is looked at. The map holds the buckets and the list holds the same keys in order of use, so
 * both must change together under the mutex.
 */
#include "RateLimiter.h"

#include <algorithm>

namespace orvane::server {

RateLimiter::RateLimiter(std::size_t limit, Clock::duration window, std::size_t capacity)
    : limit_(limit), window_(window), capacity_(std::max<std::size_t>(1, capacity))
{
}

void RateLimiter::setLimit(std::size_t limit)
{
    std::lock_guard lock(mutex_);
    limit_ = limit;
}

std::size_t RateLimiter::size() const
{
    std::lock_guard lock(mutex_);
    return entries_.size();
}

// With a limit of 10 per 60 seconds, 6 seconds add one token. The cap stops idle time from saving
// up more than one burst, and applies a lowered limit to existing buckets. Callers hold the mutex.
double RateLimiter::refill(Entry& entry, Clock::time_point now) const
{
    const double elapsed = std::chrono::duration<double>(now - entry.refilled).count();
    const double perSecond = static_cast<double>(limit_) / std::chrono::duration<double>(window_).count();
    entry.tokens = std::min(static_cast<double>(limit_), entry.tokens + std::max(0.0, elapsed) * perSecond);
    entry.refilled = now;
    return entry.tokens;
}

bool RateLimiter::wouldAllow(const std::string& key, Clock::time_point now)
{
    std::lock_guard lock(mutex_);
    auto it = entries_.find(key);
    if (it == entries_.end())
        return limit_ > 0;
    // Refilling a copy leaves the stored tokens and time as they were.
    Entry copy = it->second;
    return refill(copy, now) >= 1.0;
}

bool RateLimiter::allow(const std::string& key, Clock::time_point now)
{
    std::lock_guard lock(mutex_);
    if (limit_ == 0)
        return false;
    auto it = entries_.find(key);
    if (it == entries_.end()) {
        if (entries_.size() >= capacity_) {
            entries_.erase(order_.front());
            order_.pop_front();
        }
        order_.push_back(key);
        it = entries_.emplace(key, Entry{static_cast<double>(limit_), now, std::prev(order_.end())}).first;
    } else {
        // Splicing keeps the stored list iterator valid. It comes before the token check, so a
        // refused event also counts as use.
        order_.splice(order_.end(), order_, it->second.order);
    }
    Entry& entry = it->second;
    if (refill(entry, now) < 1.0)
        return false;
    entry.tokens -= 1.0;
    return true;
}

} // namespace orvane::server
