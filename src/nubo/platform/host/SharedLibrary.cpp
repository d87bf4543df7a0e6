#include "nubo/platform/host/SharedLibrary.h"

#include <dlfcn.h>

namespace nubo {

SharedLibrary::SharedLibrary(std::string name) : name_(std::move(name)) {
    handle_ = dlopen(name_.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        const char* why = dlerror();
        error_ = name_ + " could not be opened" + (why ? std::string(": ") + why : std::string());
    }
}

SharedLibrary::~SharedLibrary() {
    // Left open: callbacks and exit handlers inside it may still run.
}

void* SharedLibrary::address(const char* symbol) {
    if (!handle_) return nullptr;
    dlerror();
    void* p = dlsym(handle_, symbol);
    if (!p) error_ = name_ + " has no " + symbol;
    return p;
}

} // namespace nubo
