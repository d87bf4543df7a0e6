/*
 * Holds the values in a map and hands out copies, so changing a value got from get() alters
 * nothing until set() is called.
 */
#include "nubo/platform/io/MemoryKeyValueStore.h"

namespace nubo {

std::optional<nlohmann::json> MemoryKeyValueStore::get(const std::string& key) const {
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

void MemoryKeyValueStore::set(const std::string& key, const nlohmann::json& value) {
    values_[key] = value;
}

void MemoryKeyValueStore::remove(const std::string& key) { values_.erase(key); }

} // namespace nubo
