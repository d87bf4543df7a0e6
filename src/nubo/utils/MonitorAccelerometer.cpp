/*
 * Splits accelerometer readings into a slow average and a quick remainder for each axis. A count
 * of interested users opens the sensor source at the first and closes it after the last. Reports
 * arrive in onUpdate(), which stores them and runs one filter step; tick() may also be called
 * between reports and then works on the stored reading.
 */
#include "nubo/utils/MonitorAccelerometer.h"

#include <cmath>

#include "nubo/platform/host/AccelerometerSource.h"

namespace nubo {

namespace {
std::unique_ptr<MonitorAccelerometer>& shared() {
    static std::unique_ptr<MonitorAccelerometer> monitor;
    return monitor;
}
} // namespace

MonitorAccelerometer& MonitorAccelerometer::sharedInstance() {
    auto& m = shared();
    if (!m) m = std::make_unique<MonitorAccelerometer>();
    return *m;
}

void MonitorAccelerometer::resetShared() { shared().reset(); }

MonitorAccelerometer::~MonitorAccelerometer() {
    if (source_) source_->close();
}

bool MonitorAccelerometer::hasSensor() const {
    return source_ ? source_->hasSensor() : AccelerometerSource::current().hasSensor();
}

void MonitorAccelerometer::addInterest() {
    if (++interest_ != 1) return;
    source_ = AccelerometerSource::currentShared();
    // Each new spell of sampling settles the averages afresh instead of drifting from old ones.
    first_ = true;
    source_->setInterval(UPDATE_INTERVAL_MS);
    // The callback holds a plain this, so the source must be closed before the monitor goes, as
    // the destructor does.
    source_->open([this](const AccelerometerSource::Reading& r) { onUpdate(r.x, r.y, r.z); });
}

void MonitorAccelerometer::removeInterest() {
    // More removals than additions change nothing.
    if (interest_ <= 0) return;
    if (--interest_ != 0) return;
    // Moved out first, so isSampling() is already false while the source closes.
    if (auto source = std::move(source_)) {
        source->setInterval(IDLE_INTERVAL_MS);
        source->close();
    }
}

void MonitorAccelerometer::onUpdate(double ax, double ay, double az) {
    // A broken report is dropped rather than poisoning the averages.
    if (!std::isfinite(ax) || !std::isfinite(ay) || !std::isfinite(az)) return;
    x_ = ax;
    y_ = ay;
    z_ = az;
    if (first_) {
        // The filter starts settled on the first sample.
        slowx_ = ax;
        slowy_ = ay;
        slowz_ = az;
        first_ = false;
    }
    tick();
}

void MonitorAccelerometer::filter(double& reading, double& slow, double& fast) {
    // Whole steps of FOLD, as many as a step-by-step fold would take.
    if (reading > slow + FOLD) reading -= FOLD * std::ceil((reading - slow - FOLD) / FOLD);
    if (reading < slow - FOLD) reading += FOLD * std::ceil((slow - FOLD - reading) / FOLD);
    slow = slow * (1 - SMOOTHING) + reading * SMOOTHING;
    fast = reading - slow;
}

// Repeated steps without a new report draw the averages towards the stored reading, and the
// remainders shrink.
void MonitorAccelerometer::tick() {
    filter(x_, slowx_, fastx_);
    filter(y_, slowy_, fasty_);
    filter(z_, slowz_, fastz_);
}

} // namespace nubo
