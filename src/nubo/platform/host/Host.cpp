/*
 * Holds the process-wide host behind current() and setCurrent(), made on first use.
 */
#include "nubo/platform/host/Host.h"

#include "nubo/platform/host/HeadlessHost.h"

namespace nubo {

namespace {
std::shared_ptr<Host>& slot() {
    static std::shared_ptr<Host> host = std::make_shared<HeadlessHost>();
    return host;
}
} // namespace

Host& Host::current() { return *slot(); }

void Host::setCurrent(std::shared_ptr<Host> host) {
    // Null installs a fresh headless host, so current() keeps an object to return.
    slot() = host ? std::move(host) : std::make_shared<HeadlessHost>();
}

} // namespace nubo
