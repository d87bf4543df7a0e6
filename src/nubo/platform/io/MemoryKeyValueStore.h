#pragma once

#include <map>

#include "nubo/platform/io/KeyValueStore.h"

namespace nubo {

// A store that lives only as long as the process: tests, and the fallback when no file can be
// opened at all.
class MemoryKeyValueStore final : public KeyValueStore {
public:
    MemoryKeyValueStore() = default;
    // Stands in for a store file that could not be read: the session plays on, saving nothing.
    static std::shared_ptr<MemoryKeyValueStore> standIn() {
        auto store = std::make_shared<MemoryKeyValueStore>();
        store->stands_in_ = true;
        return store;
    }
    bool unsaved() const override { return stands_in_; }

    std::optional<nlohmann::json> get(const std::string& key) const override;
    void set(const std::string& key, const nlohmann::json& value) override;
    void remove(const std::string& key) override;

    int flushes = 0;
    void flush() override { ++flushes; }

private:
    std::map<std::string, nlohmann::json> values_;
    bool stands_in_ = false;
};

} // namespace nubo
