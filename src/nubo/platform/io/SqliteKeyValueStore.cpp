/*
 * Keeps JSON values as text in the single table kv of an SQLite file. Opening sorts the file into
 * usable, damaged, empty or failed; only a damaged one is renamed and replaced by a fresh
 * database, and a store is handed out once its three statements are prepared. Reads, writes and
 * deletes then reuse those statements in the same order: reset, bind, step, reset. The store
 * object owns both statements and connection. SQLite errors after opening go to the log, not to
 * the caller.
 */
#include "nubo/platform/io/SqliteKeyValueStore.h"

#include <sqlite3.h>

#include <chrono>
#include <ctime>
#include <system_error>

#include "nubo/platform/host/DiagnosticOutput.h"
#include "nubo/platform/io/MemoryKeyValueStore.h"

namespace nubo {

namespace {

// How long SQLite keeps retrying a lock held by another connection before it gives up with
// SQLITE_BUSY.
constexpr int kBusyTimeoutMs = 5000;

// Outcome of trying one file: usable, damaged (move it aside), or unusable for another reason
// (locked, no permission) where moving it would risk losing a good store.
// `empty`: a file that was there but holds no store (emptied by a crash, a sync tool or a full
// disk); starting it afresh would overwrite the progress a copy elsewhere may still have.
enum class OpenResult { ok, damaged, failed, empty };

bool isDamage(int code) {
    // Extended result codes carry the primary code in the low byte: SQLITE_CORRUPT_VTAB is 267,
    // and 267 & 0xff is 11, SQLITE_CORRUPT.
    int primary = code & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

// Whether the database already has the store's table; on a read error `error` is set.
bool hasStoreTable(sqlite3* db, int& error) {
    sqlite3_stmt* q = nullptr;
    // SQLite opens files lazily, so this is the first real read; a file that is no database shows
    // up here as SQLITE_NOTADB.
    error = sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'kv'", -1,
                               &q, nullptr);
    bool found = false;
    if (error == SQLITE_OK) {
        if (sqlite3_step(q) == SQLITE_ROW) {
            found = sqlite3_column_int(q, 0) > 0;
        } else {
            error = sqlite3_errcode(db);
            // The count query gives one row whenever it works. No row must therefore count as an
            // error, or tryOpen would call the file empty.
            if (error == SQLITE_OK) error = SQLITE_ERROR;
        }
    }
    sqlite3_finalize(q);
    return found;
}

// On ok the caller owns the connection in *out. Otherwise the connection is closed, *out is left
// alone and `why` holds the reason.
OpenResult tryOpen(const std::filesystem::path& file, sqlite3** out, std::string& why) {
    std::error_code exists_ec;
    // Has to be asked before opening, which may create the file: afterwards a new store could not
    // be told from an emptied one. A file of zero bytes counts as existing and ends as `empty`.
    const bool existed = std::filesystem::exists(file, exists_ec);
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        why = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        // SQLite can return a connection even when opening fails, so it is closed here too, after
        // its message has been copied. Closing null does nothing.
        sqlite3_close(db);
        return isDamage(rc) ? OpenResult::damaged : OpenResult::failed;
    }
    // Set before the first query, so that query already waits for a lock held by another process.
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    if (existed) {
        int error = SQLITE_OK;
        const bool has = hasStoreTable(db, error);
        if (error != SQLITE_OK) {
            why = sqlite3_errstr(error);
            sqlite3_close(db);
            return isDamage(error) ? OpenResult::damaged : OpenResult::failed;
        }
        if (!has) {
            why = "the file holds no store";
            sqlite3_close(db);
            return OpenResult::empty;
        }
    }
    // Runs for old and new files alike; IF NOT EXISTS keeps the rows already there. The
    // synchronous setting belongs to the connection, not the file, so it is needed at every open.
    const char* setup =
        "PRAGMA journal_mode=WAL;"
        "PRAGMA synchronous=FULL;"
        "CREATE TABLE IF NOT EXISTS kv(key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL);";
    rc = sqlite3_exec(db, setup, nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) {
        // Reading every row catches damage that opening alone does not notice.
        sqlite3_stmt* check = nullptr;
        rc = sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &check, nullptr);
        if (rc == SQLITE_OK) {
            rc = sqlite3_step(check);
            if (rc == SQLITE_ROW) {
                auto text = reinterpret_cast<const char*>(sqlite3_column_text(check, 0));
                // A sound database answers with the text "ok". Other text describes a problem and
                // becomes SQLITE_CORRUPT, which makes open() move the file aside.
                rc = (text && std::string(text) == "ok") ? SQLITE_OK : SQLITE_CORRUPT;
            } else if (rc == SQLITE_DONE) {
                rc = SQLITE_OK;
            }
        }
        // Must come before sqlite3_close below, which refuses while a statement is still
        // unfinalized.
        sqlite3_finalize(check);
    }
    if (rc != SQLITE_OK) {
        why = sqlite3_errstr(rc);
        sqlite3_close(db);
        return isDamage(rc) ? OpenResult::damaged : OpenResult::failed;
    }
    *out = db;
    return OpenResult::ok;
}

// Local time as eight digits, a dash and six digits: 15 characters plus the terminator fit in buf.
// Two calls within one second give the same text, so moveAside adds a number.
std::string stamp() {
    auto now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm tm{};
    localtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
    return buf;
}

// Moves the file and its WAL companions to <file>.corrupt-<date>; never overwrites an earlier one.
std::filesystem::path moveAside(const std::filesystem::path& file) {
    std::string base = file.string() + ".corrupt-" + stamp();
    std::filesystem::path target = base;
    std::error_code ec;
    // When the dated name is taken, "-1" is appended, then "-2", until a free name is found.
    for (int n = 1; std::filesystem::exists(target, ec); ++n) target = base + "-" + std::to_string(n);
    std::filesystem::rename(file, target, ec);
    // SQLite finds these files by the database's name; a log left behind would sit beside the
    // fresh database as if it were its own.
    for (const char* suffix : {"-wal", "-shm"}) {
        std::filesystem::path side = file.string() + suffix;
        std::error_code ignored;
        if (std::filesystem::exists(side, ignored)) {
            std::filesystem::rename(side, target.string() + suffix, ignored);
        }
    }
    // Only the main file's rename decides the result, as errors on the companions go to `ignored`.
    // An empty path tells open() to give up.
    return ec ? std::filesystem::path{} : target;
}

} // namespace

std::shared_ptr<SqliteKeyValueStore> SqliteKeyValueStore::open(const std::filesystem::path& file) {
    sqlite3* db = nullptr;
    std::string why;
    OpenResult result = tryOpen(file, &db, why);
    if (result == OpenResult::damaged) {
        auto moved = moveAside(file);
        if (moved.empty()) {
            logLine("store " + file.string() + " is damaged (" + why + ") and cannot be moved aside");
            return nullptr;
        }
        logLine("store " + file.string() + " is damaged (" + why + "); moved to " + moved.string() +
                ", starting fresh");
        // There is just one retry: if the fresh file fails as well, the checks below log it and
        // return null.
        result = tryOpen(file, &db, why);
    }
    if (result == OpenResult::empty) {
        logLine("store " + file.string() + " is empty where it held data (" + why +
                "); left as it is, this session is not saved");
        return nullptr;
    }
    if (result != OpenResult::ok) {
        logLine("store " + file.string() + " cannot be opened: " + why);
        return nullptr;
    }
    // From here the store owns db, so returning early closes it through the destructor, after the
    // log line has read its message.
    std::shared_ptr<SqliteKeyValueStore> store(new SqliteKeyValueStore(db, file));
    if (!store->prepare()) {
        logLine("store " + file.string() + " cannot be used: " + sqlite3_errmsg(db));
        return nullptr;
    }
    return store;
}

std::shared_ptr<KeyValueStore> SqliteKeyValueStore::openNamed(const std::filesystem::path& dir,
                                                              const std::string& name) {
    if (auto store = open(dir / (name + ".sqlite"))) return store;
    // Never a fresh file over one that could not be read: progress stays where it is.
    logLine("store " + name + " is kept in memory for this session; nothing will be saved");
    return MemoryKeyValueStore::standIn();
}

SqliteKeyValueStore::SqliteKeyValueStore(sqlite3* db, std::filesystem::path file)
    : db_(db), file_(std::move(file)) {}

// Statements go before the connection, which would not close with them still open. Finalizing null
// does nothing, which covers a prepare() that stopped halfway.
SqliteKeyValueStore::~SqliteKeyValueStore() {
    sqlite3_finalize(get_);
    sqlite3_finalize(set_);
    sqlite3_finalize(remove_);
    sqlite3_close(db_);
}

// Stops at the first statement that fails and leaves the later ones null. The upsert lets set()
// write new and existing keys alike.
bool SqliteKeyValueStore::prepare() {
    return sqlite3_prepare_v2(db_, "SELECT value FROM kv WHERE key = ?1", -1, &get_, nullptr) == SQLITE_OK &&
           sqlite3_prepare_v2(db_, "INSERT INTO kv(key, value) VALUES(?1, ?2) "
                                   "ON CONFLICT(key) DO UPDATE SET value = excluded.value",
                              -1, &set_, nullptr) == SQLITE_OK &&
           sqlite3_prepare_v2(db_, "DELETE FROM kv WHERE key = ?1", -1, &remove_, nullptr) == SQLITE_OK;
}

std::optional<nlohmann::json> SqliteKeyValueStore::get(const std::string& key) const {
    sqlite3_reset(get_);
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the binding does not depend on the key's
    // lifetime.
    sqlite3_bind_text(get_, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    std::optional<nlohmann::json> result;
    int rc = sqlite3_step(get_);
    if (rc == SQLITE_ROW) {
        auto text = reinterpret_cast<const char*>(sqlite3_column_text(get_, 0));
        // Asked after sqlite3_column_text, so it is the byte length of that same UTF-8 text.
        int length = sqlite3_column_bytes(get_, 0);
        // A row that no longer parses reads as absent rather than stopping the game.
        auto value = nlohmann::json::parse(text, text + length, nullptr, false);
        if (!value.is_discarded()) {
            result = std::move(value);
        } else {
            logLine("store " + file_.filename().string() + ": unreadable value for " + key);
        }
    } else if (rc != SQLITE_DONE) {
        logLine("store " + file_.filename().string() + ": read failed: " + sqlite3_errmsg(db_));
    }
    // Ends the read, which would otherwise keep its snapshot open and hold back WAL checkpoints.
    // It also invalidates `text`, so parsing has to come first.
    sqlite3_reset(get_);
    return result;
}

void SqliteKeyValueStore::set(const std::string& key, const nlohmann::json& value) {
    // Values are kept as JSON text: a JSON null becomes the four letters null, which satisfies the
    // NOT NULL column.
    std::string text = value.dump();
    sqlite3_reset(set_);
    sqlite3_bind_text(set_, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(set_, 2, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(set_) != SQLITE_DONE) {
        logLine("store " + file_.filename().string() + ": write failed: " + sqlite3_errmsg(db_));
    }
    sqlite3_reset(set_);
}

void SqliteKeyValueStore::remove(const std::string& key) {
    sqlite3_reset(remove_);
    sqlite3_bind_text(remove_, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    // Deleting a key that is not there also ends in SQLITE_DONE, so it is not logged.
    if (sqlite3_step(remove_) != SQLITE_DONE) {
        logLine("store " + file_.filename().string() + ": delete failed: " + sqlite3_errmsg(db_));
    }
    sqlite3_reset(remove_);
}

} // namespace nubo
