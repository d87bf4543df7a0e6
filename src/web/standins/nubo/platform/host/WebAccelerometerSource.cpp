#include "nubo/platform/host/WebAccelerometerSource.h"
