#pragma once

#include "nubo/platform/host/AccelerometerSource.h"

namespace nubo {

// Stand-in until the motion sensor source exists: no sensor, the arrow keys tilt.
class WebAccelerometerSource final : public AccelerometerSource {};

} // namespace nubo
