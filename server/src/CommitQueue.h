#pragma once

#include "Storage.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace orvane::server {

// Group commit: writes queued while one batch is being flushed go out together in the next, so
// many submits share one flush. The caller whose write is first to find no batch in flight
// commits for everyone queued; the others wait for their ticket.
class CommitQueue {
public:
    // Writes the batch durably and applies it; throws when it cannot.
    using Commit = std::function<void(const std::vector<ScoreWrite>&)>;
    // Told that a batch failed; it drops state derived from the lost writes and calls
    // abandonQueued() while no new write can be queued.
    using Failed = std::function<void()>;

    CommitQueue(Commit commit, Failed failed);

    std::uint64_t enqueue(ScoreWrite write);
    // Returns once the write of the ticket is durable; throws StorageError when it was lost.
    void wait(std::uint64_t ticket);
    // Fails the batch in flight and everything queued behind it (decided on top of it).
    void abandonQueued();

private:
    Commit commit_;
    Failed failed_;
    std::mutex mutex_;
    std::condition_variable done_;
    std::vector<ScoreWrite> queue_;
    std::uint64_t enqueued_ = 0;
    std::uint64_t committed_ = 0;
    std::uint64_t failingFrom_ = 0;
    struct FailedRange {
        std::uint64_t from, to; // inclusive tickets
        bool unavailable;       // the database could not be reached, rather than refused
    };
    std::vector<FailedRange> failed_ranges_;
    bool failingUnavailable_ = false;
    bool committing_ = false;
};

} // namespace orvane::server
