#include "nubo/platform/io/WebKeyValueStore.h"

#include "nubo/platform/io/MemoryKeyValueStore.h"

namespace nubo {

std::shared_ptr<KeyValueStore> WebKeyValueStore::openNamed(const std::string&) {
    return MemoryKeyValueStore::standIn();
}

} // namespace nubo
