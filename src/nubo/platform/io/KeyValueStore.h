#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace nubo {

// A named, persistent map from text keys to JSON values. Values keep their JSON type, so an
// absent key is told apart from false or 0. Every write is durable when it returns.
class KeyValueStore {
public:
    virtual ~KeyValueStore() = default;

    virtual std::optional<nlohmann::json> get(const std::string& key) const = 0;
    virtual void set(const std::string& key, const nlohmann::json& value) = 0;
    virtual void remove(const std::string& key) = 0;
    // Writes are already durable; callers still flush where the game's rules say so.
    virtual void flush() {}
    // True when the store's file could not be read, so nothing of this session is kept.
    virtual bool unsaved() const { return false; }

    // The process's store of that name, opened once and shared by every caller.
    static std::shared_ptr<KeyValueStore> named(const std::string& name);

    // How named() opens a store it has not opened yet; null restores the SQLite stores in the
    // data directory. Setting a factory forgets the stores opened so far (tests start fresh).
    // The names of the stores opened so far that are not being saved.
    static std::vector<std::string> unsavedStores();

    using Factory = std::function<std::shared_ptr<KeyValueStore>(const std::string& name)>;
    static void setFactory(Factory factory);
};

} // namespace nubo
