#pragma once

#include <filesystem>
#include <memory>

#include "nubo/platform/io/KeyValueStore.h"

struct sqlite3;
struct sqlite3_stmt;

namespace nubo {

// One SQLite database per store, in WAL mode with synchronous=FULL, so every write has reached
// the disk when set() returns, and a second process on the same file waits instead of failing.
class SqliteKeyValueStore final : public KeyValueStore {
public:
    // Opens (or creates) the database file. A file that is not a readable database is moved
    // aside under a dated name with one log line, and a fresh store is made in its place.
    // Returns null only when no database can be opened at that path at all.
    static std::shared_ptr<SqliteKeyValueStore> open(const std::filesystem::path& file);

    // open() on <dir>/<name>.sqlite, falling back to a memory store when even that fails, so
    // the game always gets a store.
    static std::shared_ptr<KeyValueStore> openNamed(const std::filesystem::path& dir,
                                                    const std::string& name);

    ~SqliteKeyValueStore() override;
    SqliteKeyValueStore(const SqliteKeyValueStore&) = delete;
    SqliteKeyValueStore& operator=(const SqliteKeyValueStore&) = delete;

    std::optional<nlohmann::json> get(const std::string& key) const override;
    void set(const std::string& key, const nlohmann::json& value) override;
    void remove(const std::string& key) override;

    const std::filesystem::path& file() const { return file_; }

private:
    SqliteKeyValueStore(sqlite3* db, std::filesystem::path file);
    bool prepare();

    sqlite3* db_ = nullptr;
    sqlite3_stmt* get_ = nullptr;
    sqlite3_stmt* set_ = nullptr;
    sqlite3_stmt* remove_ = nullptr;
    std::filesystem::path file_;
};

} // namespace nubo
