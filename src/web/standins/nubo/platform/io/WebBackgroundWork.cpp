#include "nubo/platform/io/BackgroundWork.h"

#include <deque>

namespace nubo {

// No threads in the browser: a job runs at once, its continuation at the next poll as usual.
namespace {
std::deque<BackgroundWork::Continuation>& done() {
    static std::deque<BackgroundWork::Continuation> d;
    return d;
}
} // namespace

void BackgroundWork::run(Job job) {
    Continuation result;
    try {
        result = job();
    } catch (...) {
        // As on a worker: a job reports its failures through its continuation.
    }
    if (result) done().push_back(std::move(result));
}

void BackgroundWork::post(Continuation continuation) { done().push_back(std::move(continuation)); }

std::size_t BackgroundWork::poll() {
    auto ready = std::move(done());
    done().clear();
    for (auto& c : ready)
        if (c) c();
    return ready.size();
}

std::size_t BackgroundWork::pending() { return done().size(); }

bool BackgroundWork::drain(double) {
    while (!done().empty()) poll();
    return true;
}

} // namespace nubo
