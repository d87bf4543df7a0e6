/*
 * Holds the listener of an accelerometer source and the process-wide source, which currentShared()
 * creates on first use. Readings passed to deliver() are dropped unless the source is open with a
 * listener.
 */
#include "nubo/platform/host/AccelerometerSource.h"

namespace nubo {

namespace {
std::shared_ptr<AccelerometerSource>& slot() {
    static std::shared_ptr<AccelerometerSource> source;
    return source;
}
} // namespace

void AccelerometerSource::open(Listener listener) {
    listener_ = std::move(listener);
    open_ = true;
}

void AccelerometerSource::close() {
    listener_ = nullptr;
    open_ = false;
}

void AccelerometerSource::deliver(const Reading& reading) {
    if (!open_ || !listener_) return;
    // The listener may close the source while it runs.
    auto listener = listener_;
    listener(reading);
}

std::shared_ptr<AccelerometerSource> AccelerometerSource::currentShared() {
    auto& s = slot();
    if (!s) s = std::make_shared<AccelerometerSource>();
    return s;
}

AccelerometerSource& AccelerometerSource::current() { return *currentShared(); }

// Setting null empties the slot, and the next current() call makes a fresh sensorless source.
void AccelerometerSource::setCurrent(std::shared_ptr<AccelerometerSource> source) { slot() = std::move(source); }

} // namespace nubo
