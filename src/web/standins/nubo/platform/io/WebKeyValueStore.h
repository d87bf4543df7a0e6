#pragma once

#include <memory>
#include <string>

#include "nubo/platform/io/KeyValueStore.h"

namespace nubo {

// Stand-in until the browser store exists: kept in memory for the page's life.
class WebKeyValueStore {
public:
    static std::shared_ptr<KeyValueStore> openNamed(const std::string& name);
};

} // namespace nubo
