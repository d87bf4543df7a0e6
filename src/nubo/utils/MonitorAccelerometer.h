#pragma once

#include <memory>

namespace nubo {

class AccelerometerSource;

// The one source of tilt and shake input. Samples the accelerometer while anybody is
// interested and keeps per axis the latest reading, a slow running average (the tilt) and
// the reading less the average (the shake). Users add interest when they begin, tick() once
// per frame and remove their interest when done.
class MonitorAccelerometer {
public:
    static constexpr double UPDATE_INTERVAL_MS = 1.0 / 31.0;  // as often as the device can
    static constexpr double IDLE_INTERVAL_MS = 1000;
    static constexpr double FOLD = 2;      // readings are kept within this of the average
    static constexpr double SMOOTHING = 0.1;

    static MonitorAccelerometer& sharedInstance();
    // Drops the shared monitor (closing its sensor); the next use makes a fresh one.
    static void resetShared();

    MonitorAccelerometer() = default;
    ~MonitorAccelerometer();
    MonitorAccelerometer(const MonitorAccelerometer&) = delete;
    MonitorAccelerometer& operator=(const MonitorAccelerometer&) = delete;

    void addInterest();
    void removeInterest();
    // One filter step on the stored reading.
    void tick();
    // A sensor report: stores the reading (settling the averages on the first), then ticks.
    void onUpdate(double ax, double ay, double az);

    double x() const { return x_; }
    double y() const { return y_; }
    double z() const { return z_; }
    double slowx() const { return slowx_; }
    double slowy() const { return slowy_; }
    double slowz() const { return slowz_; }
    double fastx() const { return fastx_; }
    double fasty() const { return fasty_; }
    double fastz() const { return fastz_; }

    int interestCount() const { return interest_; }
    bool isSampling() const { return source_ != nullptr; }
    // Whether the current source has a real sensor (desktops usually do not).
    bool hasSensor() const;

    // Sets the stored state directly (tests and tools).
    void setReading(double ax, double ay, double az) {
        x_ = ax;
        y_ = ay;
        z_ = az;
    }
    void setAverages(double sx, double sy, double sz) {
        slowx_ = sx;
        slowy_ = sy;
        slowz_ = sz;
    }

private:
    static void filter(double& reading, double& slow, double& fast);

    int interest_ = 0;
    std::shared_ptr<AccelerometerSource> source_;
    bool first_ = false;
    double x_ = 0, y_ = 0, z_ = 0;
    double slowx_ = 0, slowy_ = 0, slowz_ = 0;
    double fastx_ = 0, fasty_ = 0, fastz_ = 0;
};

} // namespace nubo
