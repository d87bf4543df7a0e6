#pragma once

#include <map>

#include "nubo/platform/io/KeyValueStore.h"

namespace nubo {

// A store that lives only as long as the process: tests, and the fallback when no file can be
// opened at all.
class MemoryKeyValueStore final : public KeyValueStore {
public:
    std::optional<nlohmann::json> get(const std::string& key) const override;
    void set(const std::string& key, const nlohmann::json& value) override;
    void remove(const std::string& key) override;

    int flushes = 0;
    void flush() override { ++flushes; }

private:
    std::map<std::string, nlohmann::json> values_;
};

} // namespace nubo
