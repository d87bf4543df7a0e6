#pragma once

namespace nubo {

// Something a node releases when it goes away (buttons, touch areas, scroll behaviours).
class Disposable {
public:
    virtual ~Disposable() = default;
    virtual void dispose() = 0;
};

} // namespace nubo
