/*
 * Numbers writes from 1 and lets one waiting thread commit all that is queued, with the lock
 * released so that others can go on queueing. A failure is kept as a range of tickets, from which
 * each waiter learns its own result.
 */
#include "CommitQueue.h"

namespace orvane::server {

CommitQueue::CommitQueue(Commit commit, Failed failed) : commit_(std::move(commit)), failed_(std::move(failed)) {}

std::uint64_t CommitQueue::enqueue(ScoreWrite write)
{
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(write));
    return ++enqueued_;
}

void CommitQueue::abandonQueued()
{
    std::lock_guard lock(mutex_);
    failed_ranges_.push_back({failingFrom_, enqueued_, failingUnavailable_});
    if (failed_ranges_.size() > 64)
        failed_ranges_.erase(failed_ranges_.begin());
    queue_.clear();
}

void CommitQueue::wait(std::uint64_t ticket)
{
    std::unique_lock lock(mutex_);
    for (;;) {
        // Looked at before committed_, which moves past failed tickets too and would make a lost
        // write look stored.
        for (const auto& range : failed_ranges_) {
            if (ticket >= range.from && ticket <= range.to) {
                if (range.unavailable)
                    throw StorageUnavailable("the database is unavailable");
                throw StorageError("the score could not be stored");
            }
        }
        if (committed_ >= ticket)
            return;
        if (committing_) {
            done_.wait(lock);
            continue;
        }
        committing_ = true;
        std::vector<ScoreWrite> batch;
        batch.swap(queue_);
        const std::uint64_t first = committed_ + 1;
        std::uint64_t last = enqueued_;
        lock.unlock();
        bool ok = true;
        bool unavailable = false;
        try {
            commit_(batch);
        } catch (const StorageUnavailable&) {
            ok = false;
            unavailable = true;
        } catch (const std::exception&) {
            ok = false;
        }
        if (!ok) {
            lock.lock();
            failingFrom_ = first;
            failingUnavailable_ = unavailable;
            lock.unlock();
            // Runs unlocked because the callback calls abandonQueued, which takes the same mutex.
            // If tickets 4 to 6 fail while 7 is queued, the range becomes 4 to 7 and committed_
            // moves to 7.
            failed_();
            lock.lock();
            last = failed_ranges_.empty() ? last : failed_ranges_.back().to;
        } else {
            lock.lock();
        }
        committed_ = last;
        committing_ = false;
        done_.notify_all();
    }
}

} // namespace orvane::server
