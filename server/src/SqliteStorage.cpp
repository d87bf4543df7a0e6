#include "SqliteStorage.h"

#include <sqlite3.h>

#include <map>

namespace orvane::server {

namespace {

const char* const SCHEMA = R"sql(
CREATE TABLE IF NOT EXISTS players (
    identity TEXT PRIMARY KEY NOT NULL,
    platform TEXT NOT NULL,
    created_ms INTEGER NOT NULL,
    initials TEXT,
    best_score INTEGER,
    reached_sequence INTEGER
) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS players_by_rank
    ON players (best_score DESC, reached_sequence ASC) WHERE best_score IS NOT NULL;
)sql";

[[noreturn]] void fail(sqlite3* db, const std::string& what)
{
    throw StorageError(what + ": " + (db ? sqlite3_errmsg(db) : "out of memory"));
}

} // namespace

// One open database handle with its prepared statements; values are always bound, never spliced.
class SqliteStorage::Connection {
public:
    explicit Connection(const std::string& path)
    {
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                            nullptr) != SQLITE_OK) {
            std::string message = "cannot open database " + path + ": " + (db_ ? sqlite3_errmsg(db_) : "");
            sqlite3_close(db_);
            throw StorageError(message);
        }
        sqlite3_busy_timeout(db_, 5000);
    }
    ~Connection()
    {
        for (auto& [sql, stmt] : statements_)
            sqlite3_finalize(stmt);
        sqlite3_close(db_);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void exec(const char* sql)
    {
        char* message = nullptr;
        if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
            std::string text = message ? message : sqlite3_errmsg(db_);
            sqlite3_free(message);
            throw StorageError(std::string("database statement failed: ") + text);
        }
    }

    // A prepared statement reset for reuse; the caller binds and steps it.
    sqlite3_stmt* statement(const char* sql)
    {
        auto it = statements_.find(sql);
        if (it == statements_.end()) {
            sqlite3_stmt* stmt = nullptr;
            if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK)
                fail(db_, "cannot prepare statement");
            it = statements_.emplace(sql, stmt).first;
        }
        sqlite3_reset(it->second);
        sqlite3_clear_bindings(it->second);
        return it->second;
    }

    void bindText(sqlite3_stmt* stmt, int index, const std::string& value)
    {
        if (sqlite3_bind_text(stmt, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT) != SQLITE_OK)
            fail(db_, "cannot bind value");
    }
    void bindInt(sqlite3_stmt* stmt, int index, std::int64_t value)
    {
        if (sqlite3_bind_int64(stmt, index, value) != SQLITE_OK)
            fail(db_, "cannot bind value");
    }

    // Steps a statement that returns no rows.
    void run(sqlite3_stmt* stmt)
    {
        const int rc = sqlite3_step(stmt);
        sqlite3_reset(stmt);
        if (rc != SQLITE_DONE)
            fail(db_, "database write failed");
    }

    // Steps once; true while a row is there.
    bool step(sqlite3_stmt* stmt)
    {
        const int rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE) {
            sqlite3_reset(stmt);
            fail(db_, "database read failed");
        }
        return false;
    }

    static std::string columnText(sqlite3_stmt* stmt, int column)
    {
        const auto* text = sqlite3_column_text(stmt, column);
        return text ? std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(sqlite3_column_bytes(stmt, column)))
                    : std::string();
    }

private:
    sqlite3* db_ = nullptr;
    std::map<const char*, sqlite3_stmt*> statements_;
};

SqliteStorage::SqliteStorage(const std::string& path) : path_(path)
{
    writer_ = std::make_unique<Connection>(path);
    writer_->exec("PRAGMA journal_mode=WAL");
    // Answered submits must survive a crash or power cut: flush on every commit.
    writer_->exec("PRAGMA synchronous=FULL");
    writer_->exec(SCHEMA);
}

SqliteStorage::~SqliteStorage() = default;

std::unique_ptr<SqliteStorage::Connection> SqliteStorage::acquireReader()
{
    {
        std::lock_guard lock(poolMutex_);
        if (!readers_.empty()) {
            auto connection = std::move(readers_.back());
            readers_.pop_back();
            return connection;
        }
    }
    auto connection = std::make_unique<Connection>(path_);
    connection->exec("PRAGMA query_only=1");
    return connection;
}

void SqliteStorage::releaseReader(std::unique_ptr<Connection> connection)
{
    std::lock_guard lock(poolMutex_);
    if (readers_.size() < 64)
        readers_.push_back(std::move(connection));
}

void SqliteStorage::addIdentity(const std::string& identity, const std::string& platform, std::int64_t createdMs)
{
    std::lock_guard lock(writeMutex_);
    auto* stmt = writer_->statement("INSERT INTO players (identity, platform, created_ms) VALUES (?1, ?2, ?3)");
    writer_->bindText(stmt, 1, identity);
    writer_->bindText(stmt, 2, platform);
    writer_->bindInt(stmt, 3, createdMs);
    writer_->run(stmt);
}

std::optional<PlayerRecord> SqliteStorage::findPlayer(const std::string& identity)
{
    auto reader = acquireReader();
    std::optional<PlayerRecord> out;
    auto* stmt = reader->statement(
        "SELECT initials, best_score IS NOT NULL, best_score, reached_sequence FROM players WHERE identity = ?1");
    reader->bindText(stmt, 1, identity);
    if (reader->step(stmt)) {
        PlayerRecord record;
        record.initials = Connection::columnText(stmt, 0);
        record.hasScore = sqlite3_column_int(stmt, 1) != 0;
        record.bestScore = sqlite3_column_int64(stmt, 2);
        record.reachedSequence = static_cast<std::uint64_t>(sqlite3_column_int64(stmt, 3));
        out = record;
    }
    sqlite3_reset(stmt);
    releaseReader(std::move(reader));
    return out;
}

void SqliteStorage::saveScore(const std::string& identity, const std::string& initials, std::int64_t bestScore,
                              std::uint64_t reachedSequence)
{
    std::lock_guard lock(writeMutex_);
    auto* stmt = writer_->statement(
        "UPDATE players SET initials = ?2, best_score = ?3, reached_sequence = ?4 WHERE identity = ?1");
    writer_->bindText(stmt, 1, identity);
    writer_->bindText(stmt, 2, initials);
    writer_->bindInt(stmt, 3, bestScore);
    writer_->bindInt(stmt, 4, static_cast<std::int64_t>(reachedSequence));
    writer_->run(stmt);
}

void SqliteStorage::saveScores(const std::vector<ScoreWrite>& writes)
{
    std::lock_guard lock(writeMutex_);
    writer_->exec("BEGIN IMMEDIATE");
    try {
        for (const auto& w : writes) {
            auto* stmt = writer_->statement(
                "UPDATE players SET initials = ?2, best_score = ?3, reached_sequence = ?4 WHERE identity = ?1");
            writer_->bindText(stmt, 1, w.identity);
            writer_->bindText(stmt, 2, w.initials);
            writer_->bindInt(stmt, 3, w.bestScore);
            writer_->bindInt(stmt, 4, static_cast<std::int64_t>(w.reachedSequence));
            writer_->run(stmt);
        }
        writer_->exec("COMMIT");
    } catch (...) {
        try {
            writer_->exec("ROLLBACK");
        } catch (const StorageError&) {
            // The failed statement may already have ended the transaction.
        }
        throw;
    }
}

std::vector<ScoreEntry> SqliteStorage::topScores(int count)
{
    auto reader = acquireReader();
    std::vector<ScoreEntry> out;
    auto* stmt = reader->statement("SELECT best_score, initials FROM players WHERE best_score IS NOT NULL "
                                   "ORDER BY best_score DESC, reached_sequence ASC LIMIT ?1");
    reader->bindInt(stmt, 1, count);
    while (reader->step(stmt))
        out.push_back({sqlite3_column_int64(stmt, 0), Connection::columnText(stmt, 1)});
    sqlite3_reset(stmt);
    releaseReader(std::move(reader));
    return out;
}

void SqliteStorage::forEachScore(const std::function<void(std::int64_t, std::uint64_t)>& visit)
{
    auto reader = acquireReader();
    auto* stmt = reader->statement(
        "SELECT best_score, reached_sequence FROM players WHERE best_score IS NOT NULL");
    while (reader->step(stmt))
        visit(sqlite3_column_int64(stmt, 0), static_cast<std::uint64_t>(sqlite3_column_int64(stmt, 1)));
    sqlite3_reset(stmt);
    releaseReader(std::move(reader));
}

std::uint64_t SqliteStorage::lastSequence()
{
    auto reader = acquireReader();
    auto* stmt = reader->statement("SELECT COALESCE(MAX(reached_sequence), 0) FROM players");
    std::uint64_t out = 0;
    if (reader->step(stmt))
        out = static_cast<std::uint64_t>(sqlite3_column_int64(stmt, 0));
    sqlite3_reset(stmt);
    releaseReader(std::move(reader));
    return out;
}

void SqliteStorage::seed(const std::vector<SeedRow>& rows)
{
    std::lock_guard lock(writeMutex_);
    writer_->exec("BEGIN");
    try {
        auto* stmt = writer_->statement("INSERT OR REPLACE INTO players "
                                        "(identity, platform, created_ms, initials, best_score, reached_sequence) "
                                        "VALUES (?1, 'web', 0, ?2, ?3, ?4)");
        for (const auto& row : rows) {
            sqlite3_reset(stmt);
            writer_->bindText(stmt, 1, row.identity);
            writer_->bindText(stmt, 2, row.initials);
            writer_->bindInt(stmt, 3, row.score);
            writer_->bindInt(stmt, 4, static_cast<std::int64_t>(row.sequence));
            writer_->run(stmt);
        }
        writer_->exec("COMMIT");
    } catch (...) {
        writer_->exec("ROLLBACK");
        throw;
    }
}

} // namespace orvane::server
