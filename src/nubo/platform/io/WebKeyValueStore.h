#pragma once

#include <map>
#include <memory>
#include <string>

#include "nubo/platform/io/KeyValueStore.h"

namespace nubo {

// A store in the page's localStorage: each key is an item named "<prefix><store name>/<key>"
// holding the value's JSON text, so stores never see each other's keys and other items of the
// origin are left alone. Writes go straight to localStorage, which the browser keeps when
// set() returns; a write the browser refuses (quota, storage switched off) is kept here, tried
// again by flush(), and marks the store unsaved until it lands. An item that no longer parses
// reads as absent with one log line, and the next set() replaces it.
class WebKeyValueStore final : public KeyValueStore {
public:
    static constexpr const char* DEFAULT_PREFIX = "nubo/";

    // Null (with a log line) when the page has no usable localStorage.
    static std::shared_ptr<WebKeyValueStore> open(const std::string& name, const std::string& prefix = DEFAULT_PREFIX);
    // open(), falling back to a memory stand-in that reports itself unsaved, so the game always
    // gets a store.
    static std::shared_ptr<KeyValueStore> openNamed(const std::string& name);

    std::optional<nlohmann::json> get(const std::string& key) const override;
    void set(const std::string& key, const nlohmann::json& value) override;
    void remove(const std::string& key) override;
    // Tries the refused writes again.
    void flush() override;
    bool unsaved() const override { return !pending_.empty(); }

    // Writes refused so far and not yet landed.
    std::size_t pendingWrites() const { return pending_.size(); }
    // What every item of this store starts with.
    const std::string& itemPrefix() const { return item_prefix_; }

private:
    WebKeyValueStore(std::string name, std::string item_prefix);
    std::string item(const std::string& key) const { return item_prefix_ + key; }

    std::string name_;
    std::string item_prefix_;
    // Values (JSON text) the browser refused, by key; they stand for the stored ones.
    std::map<std::string, std::string> pending_;
};

} // namespace nubo
