#include "nubo/platform/io/WebUrlOpener.h"
