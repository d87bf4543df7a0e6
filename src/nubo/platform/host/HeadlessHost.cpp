/*
 * Gives the in-memory host its starting screen size and manufacturer text.
 */
#include "nubo/platform/host/HeadlessHost.h"

namespace nubo {

HeadlessHost::HeadlessHost(int width, int height, std::string manufacturer)
    : size_{width, height}, manufacturer_(std::move(manufacturer)) {}

} // namespace nubo
