// Web build only: the native build globs this folder and compiles it to nothing.
#ifdef NUBO_WEB

#include "nubo/platform/io/BackgroundWork.h"

#include <chrono>
#include <deque>

// The web build has no threads: jobs run on the frame thread inside poll(), a few per frame so
// a long queue of loads still lets frames (and the progress bar) through. Continuations keep
// the native contract and run only inside poll().
namespace nubo {

namespace {

// Time one poll may spend on jobs before leaving the rest to the next frame; at least one runs.
constexpr auto kJobBudget = std::chrono::milliseconds(12);

struct Queues {
    std::deque<BackgroundWork::Job> jobs;
    std::deque<BackgroundWork::Continuation> done;
};

Queues& queues() {
    static Queues q;
    return q;
}

void runJob(BackgroundWork::Job& job) {
    BackgroundWork::Continuation result;
    try {
        result = job();
    } catch (...) {
        // A job reports its own failures through its continuation; one that throws anyway
        // must not stop the others.
    }
    if (result) queues().done.push_back(std::move(result));
}

} // namespace

void BackgroundWork::run(Job job) {
    if (job) queues().jobs.push_back(std::move(job));
}

void BackgroundWork::post(Continuation continuation) { queues().done.push_back(std::move(continuation)); }

std::size_t BackgroundWork::poll() {
    auto& q = queues();
    const auto start = std::chrono::steady_clock::now();
    // Only the jobs queued before this poll: one that queues another leaves it for the next.
    for (std::size_t n = q.jobs.size(); n > 0; --n) {
        Job job = std::move(q.jobs.front());
        q.jobs.pop_front();
        runJob(job);
        if (std::chrono::steady_clock::now() - start >= kJobBudget) break;
    }
    std::deque<Continuation> ready;
    ready.swap(q.done);
    std::size_t ran = 0;
    for (auto& c : ready) {
        if (c) c();
        ++ran;
    }
    return ran;
}

std::size_t BackgroundWork::pending() { return queues().jobs.size() + queues().done.size(); }

bool BackgroundWork::drain(double timeout_ms) {
    const auto until = std::chrono::steady_clock::now() +
                       std::chrono::microseconds(static_cast<long long>(timeout_ms * 1000.0));
    for (;;) {
        poll();
        if (pending() == 0) return true;
        if (std::chrono::steady_clock::now() >= until) return false;
    }
}

} // namespace nubo

#endif // NUBO_WEB
