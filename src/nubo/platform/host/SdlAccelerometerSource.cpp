/*
 * Turns accelerometer readings, or arrow-key tilt when no sensor was found, into samples for the
 * listener: construction picks the source, and each poll between open and close delivers at most
 * one sample.
 */
#include "nubo/platform/host/SdlAccelerometerSource.h"

#include <SDL.h>

#include "nubo/platform/host/DiagnosticOutput.h"

namespace nubo {

SdlAccelerometerSource::SdlAccelerometerSource() {
    subsystem_ = SDL_InitSubSystem(SDL_INIT_SENSOR) == 0;
    // The index stays -1 here, so poll falls back to the keys.
    if (!subsystem_) return;
    for (int i = 0; i < SDL_NumSensors(); ++i) {
        if (SDL_SensorGetDeviceType(i) == SDL_SENSOR_ACCEL) {
            sensor_index_ = i;
            break;
        }
    }
    logLine(sensor_index_ >= 0 ? "accelerometer found" : "no accelerometer: arrow keys tilt");
}

SdlAccelerometerSource::~SdlAccelerometerSource() {
    // The sensor must be closed before its subsystem shuts down.
    close();
    if (subsystem_) SDL_QuitSubSystem(SDL_INIT_SENSOR);
}

void SdlAccelerometerSource::open(Listener listener) {
    AccelerometerSource::open(std::move(listener));
    // A second open keeps the sensor handle already held.
    if (sensor_index_ >= 0 && !sensor_) {
        sensor_ = SDL_SensorOpen(sensor_index_);
        if (!sensor_) logLine(std::string("cannot open the accelerometer: ") + SDL_GetError());
    }
}

void SdlAccelerometerSource::close() {
    if (sensor_) {
        SDL_SensorClose(sensor_);
        // Clearing the handle makes a repeated close harmless and lets open acquire the sensor
        // again.
        sensor_ = nullptr;
    }
    AccelerometerSource::close();
}

void SdlAccelerometerSource::poll() {
    if (!isOpen()) return;
    if (sensor_) {
        SDL_SensorUpdate();
        float data[3] = {0, 0, 0};
        // A failed read delivers nothing, rather than the zeros in data; a good one of 4.903325
        // m/s^2 becomes 0.5.
        if (SDL_SensorGetData(sensor_, data, 3) == 0) {
            // SDL reports m/s^2; the game reads units of standard gravity.
            deliver({data[0] / SDL_STANDARD_GRAVITY, data[1] / SDL_STANDARD_GRAVITY, data[2] / SDL_STANDARD_GRAVITY});
        }
        return;
    }
    if (sensor_index_ < 0) deliver({tilt_.step(), 0, 0});
}

} // namespace nubo
