#pragma once

#include <functional>
#include <memory>

namespace nubo {

// Where accelerometer readings come from (units of standard gravity per axis). The base has
// no sensor and never reports; the SDL runtime installs its own, tests a manual one. Updates
// reach the listener on the frame thread, from poll().
class AccelerometerSource {
public:
    struct Reading {
        double x = 0;
        double y = 0;
        double z = 0;
    };
    using Listener = std::function<void(const Reading&)>;

    virtual ~AccelerometerSource() = default;

    // A real sensor is present (without one the game offers other input).
    virtual bool hasSensor() const { return false; }
    // Starts updates to the listener; a second open replaces the listener.
    virtual void open(Listener listener);
    virtual void close();
    // Wished time between updates; a source delivers at most once per frame anyway.
    virtual void setInterval(double milliseconds) { interval_ms_ = milliseconds; }
    // Once per runtime frame, before the logic frame: reports what arrived since the last call.
    virtual void poll() {}
    // Desktop arrow keys held, for sources that stand in for a missing sensor.
    virtual void setTiltKeys(bool /*left*/, bool /*right*/) {}

    bool isOpen() const { return open_; }
    double interval() const { return interval_ms_; }

    // The process-wide source (one without a sensor unless one was set).
    static AccelerometerSource& current();
    static std::shared_ptr<AccelerometerSource> currentShared();
    static void setCurrent(std::shared_ptr<AccelerometerSource> source);

protected:
    void deliver(const Reading& reading);

private:
    Listener listener_;
    bool open_ = false;
    double interval_ms_ = 1000;
};

} // namespace nubo
