#pragma once

#include <utility>

namespace nubo {

// Something a node releases when it goes away (buttons, touch areas, scroll behaviours, nodes).
class Disposable {
public:
    virtual ~Disposable() = default;
    virtual void dispose() = 0;

    bool disposed() const { return disposed_; }

protected:
    // For dispose(): true on the first call only, so nothing is released twice.
    bool markDisposed() { return !std::exchange(disposed_, true); }

private:
    bool disposed_ = false;
};

} // namespace nubo
