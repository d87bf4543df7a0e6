/*
 * Runs jobs on a fixed set of worker threads and collects the continuations they return until the
 * frame thread polls. One mutex guards both queues, the busy count and the stop flag; jobs and
 * continuations themselves run with it released. The pool and its threads are created by the first
 * call to run(), post(), poll(), pending() or drain().
 */
#include "nubo/platform/io/BackgroundWork.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace nubo {

namespace {

class Pool {
public:
    Pool() {
        // hardware_concurrency() may return 0 when the count is unknown; the clamp makes that 2,
        // and 16 becomes 6.
        const unsigned n = std::clamp(std::thread::hardware_concurrency(), 2u, 6u);
        for (unsigned i = 0; i < n; ++i) workers_.emplace_back([this] { work(); });
    }
    // Jobs still queued are dropped and continuations not yet polled never run, but join() waits
    // for a job already running, so a long one delays the exit.
    ~Pool() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        for (auto& t : workers_) t.join();
    }

    void run(BackgroundWork::Job job) {
        {
            std::lock_guard lock(mutex_);
            jobs_.push_back(std::move(job));
            // Counted in the same lock as the push, so pending() cannot miss a job between
            // queueing and pickup.
            ++busy_;
        }
        wake_.notify_one();
    }

    void post(BackgroundWork::Continuation c) {
        std::lock_guard lock(mutex_);
        done_.push_back(std::move(c));
        done_cv_.notify_all();
    }

    std::size_t poll() {
        std::deque<BackgroundWork::Continuation> ready;
        {
            std::lock_guard lock(mutex_);
            // Swapping the queue out lets continuations call run() or post() without deadlock.
            // Whatever they post waits for the next poll, so one call cannot loop forever.
            ready.swap(done_);
        }
        std::size_t ran = 0;
        for (auto& c : ready) {
            if (c) c();
            ++ran;
        }
        return ran;
    }

    std::size_t pending() {
        std::lock_guard lock(mutex_);
        return busy_ + done_.size();
    }

    void waitForResults(std::chrono::steady_clock::time_point until) {
        std::unique_lock lock(mutex_);
        // Also wakes when no job is left, since then no worker will deliver a result and waiting
        // on would just use up the time.
        done_cv_.wait_until(lock, until, [this] { return !done_.empty() || busy_ == 0; });
    }

private:
    void work() {
        for (;;) {
            BackgroundWork::Job job;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
                if (stopping_) return;
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            BackgroundWork::Continuation result;
            try {
                result = job();
            } catch (...) {
                // A job reports its own failures through its continuation; one that throws
                // anyway must not take the worker down.
            }
            std::lock_guard lock(mutex_);
            // The result is queued and the job uncounted under one lock, so pending() goes from 1
            // + 0 to 0 + 1 and never shows a false zero to drain().
            if (result) done_.push_back(std::move(result));
            --busy_;
            // Notifies even without a result, because the drop in busy_ can be what the waiter
            // needs.
            done_cv_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_cv_;
    std::deque<BackgroundWork::Job> jobs_;
    std::deque<BackgroundWork::Continuation> done_;
    std::size_t busy_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

Pool& pool() {
    static Pool p;
    return p;
}

} // namespace

void BackgroundWork::run(Job job) { pool().run(std::move(job)); }
void BackgroundWork::post(Continuation continuation) { pool().post(std::move(continuation)); }
std::size_t BackgroundWork::poll() { return pool().poll(); }
std::size_t BackgroundWork::pending() { return pool().pending(); }

bool BackgroundWork::drain(double timeout_ms) {
    const auto until = std::chrono::steady_clock::now() +
                       std::chrono::microseconds(static_cast<long long>(timeout_ms * 1000.0));
    for (;;) {
        // Polling comes before the clock check, so a timeout of 0 still runs what is ready.
        // Continuations may queue more jobs, hence the loop.
        poll();
        if (pending() == 0) return true;
        if (std::chrono::steady_clock::now() >= until) return false;
        pool().waitForResults(until);
    }
}

} // namespace nubo
