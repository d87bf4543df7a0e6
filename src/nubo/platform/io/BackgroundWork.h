#pragma once

#include <cstddef>
#include <functional>

namespace nubo {

// Runs blocking work (file reads, image decoding) on a few worker threads and hands the results
// back to the frame thread: what a job returns is queued and runs only inside poll(), so game
// code never sees a callback from another thread.
class BackgroundWork {
public:
    using Continuation = std::function<void()>;
    using Job = std::function<Continuation()>;

    // Queues a job for a worker. The continuation it returns (may be empty) runs at a later poll().
    static void run(Job job);
    // Queues something to run at the next poll(); safe from any thread (progress reports).
    static void post(Continuation continuation);
    // Runs every queued continuation on the calling (frame) thread; returns how many ran.
    static std::size_t poll();
    // Jobs queued or running plus continuations not yet polled.
    static std::size_t pending();
    // Polls until nothing is pending or the time runs out; true when all finished. For tests,
    // tools and start-up code that may block.
    static bool drain(double timeout_ms);
};

} // namespace nubo
