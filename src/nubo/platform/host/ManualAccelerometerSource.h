#pragma once

#include "nubo/platform/host/AccelerometerSource.h"

namespace nubo {

// A source driven by hand (tests, scripted runs): readings are pushed and reach the listener
// at once while the source is open.
class ManualAccelerometerSource final : public AccelerometerSource {
public:
    explicit ManualAccelerometerSource(bool has_sensor = true) : has_sensor_(has_sensor) {}

    bool hasSensor() const override { return has_sensor_; }
    void open(Listener listener) override {
        ++opens;
        AccelerometerSource::open(std::move(listener));
    }
    void close() override {
        ++closes;
        AccelerometerSource::close();
    }
    // Reports one reading (ignored while closed).
    void push(double x, double y, double z) { deliver({x, y, z}); }

    int opens = 0;
    int closes = 0;

private:
    bool has_sensor_;
};

} // namespace nubo
