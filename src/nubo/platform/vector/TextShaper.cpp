/*
 * Holds the out-of-line destructor of the abstract shaper interface.
 */
#include "nubo/platform/vector/TextShaper.h"

namespace nubo {

TextShaper::~TextShaper() = default;

} // namespace nubo
