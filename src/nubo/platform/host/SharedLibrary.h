#pragma once

#include <string>

namespace nubo {

// A library opened while running rather than at the start, so the loader does not map it (and
// everything it pulls in) before the first frame. Its symbols stay out of the global scope.
class SharedLibrary {
public:
    explicit SharedLibrary(std::string name);
    ~SharedLibrary();
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    bool loaded() const { return handle_ != nullptr; }
    // Why opening or the last lookup failed, naming the library.
    const std::string& error() const { return error_; }

    // Points fn at the named function; false (and error() set) when it is missing.
    template <class F>
    bool bind(F*& fn, const char* symbol) {
        fn = reinterpret_cast<F*>(address(symbol));
        return fn != nullptr;
    }

private:
    void* address(const char* symbol);

    std::string name_;
    void* handle_ = nullptr;
    std::string error_;
};

} // namespace nubo
