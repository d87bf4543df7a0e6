#pragma once

#include "nubo/platform/host/AccelerometerSource.h"
#include "nubo/platform/host/KeyboardTilt.h"

struct _SDL_Sensor;

namespace nubo {

// The device's accelerometer through SDL's sensor API where there is one. Without one (Linux
// desktops have no SDL sensor back end) the arrow keys stand in for tilting along x and the
// other axes stay 0.
class SdlAccelerometerSource final : public AccelerometerSource {
public:
    SdlAccelerometerSource();
    ~SdlAccelerometerSource() override;

    bool hasSensor() const override { return sensor_index_ >= 0; }
    void open(Listener listener) override;
    void close() override;
    void poll() override;
    void setTiltKeys(bool left, bool right) override { tilt_.setKeys(left, right); }

private:
    bool subsystem_ = false;
    int sensor_index_ = -1;
    _SDL_Sensor* sensor_ = nullptr;
    KeyboardTilt tilt_;
};

} // namespace nubo
