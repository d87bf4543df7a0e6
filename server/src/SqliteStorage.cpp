/*
 * Keeps the leaderboard, run tickets, server state and analytics in one SQLite file. Once the
 * constructor has brought the schema up to date, the object's writes go through a single writer
 * connection under writeMutex_, while reads outside a write borrow a query-only connection from a
 * pool and give it back. Work that spans several statements runs in one transaction, so it is
 * stored whole or not at all. Operator changes that take a score away also leave a row in the
 * changes table, which changesSince hands out in order. Failures of SQLite surface as
 * StorageError.
 */
#include "SqliteStorage.h"

#include <sqlite3.h>

#include <openssl/rand.h>

#include <chrono>
#include <filesystem>
#include <map>

namespace orvane::server {

namespace {

// A player may exist without a score, and then best_score and reached_sequence are NULL. The index
// holds only the scored rows, in board order: highest score first and, among equals, the lowest
// sequence first. The banned column is not here because the migration adds it, to new databases as
// well.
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

// Version 2: bans, spent run tickets, the log of operator changes and the server's own state.
const char* const MIGRATION_2 = R"sql(
ALTER TABLE players ADD COLUMN banned INTEGER NOT NULL DEFAULT 0;
CREATE TABLE IF NOT EXISTS used_tickets (
    ticket TEXT PRIMARY KEY NOT NULL,
    expires_ms INTEGER NOT NULL
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS changes (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    kind TEXT NOT NULL,
    identity TEXT NOT NULL,
    score INTEGER,
    sequence INTEGER,
    at_ms INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS server_state (
    key TEXT PRIMARY KEY NOT NULL,
    value TEXT NOT NULL
) WITHOUT ROWID;
PRAGMA user_version = 2;
)sql";

// Analytics: daily counters the report reads as they are, one row a player a day for the
// distinct players, the batch ids seen (for retries) and where each session stands.
const char* const ANALYTICS_SCHEMA = R"sql(
CREATE TABLE IF NOT EXISTS analytics_counts (
    day TEXT NOT NULL,
    metric TEXT NOT NULL,
    subject TEXT NOT NULL,
    difficulty INTEGER NOT NULL,
    n INTEGER NOT NULL,
    PRIMARY KEY (day, metric, subject, difficulty)
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS analytics_players (
    day TEXT NOT NULL,
    player TEXT NOT NULL,
    PRIMARY KEY (day, player)
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS analytics_batches (
    batch TEXT PRIMARY KEY NOT NULL,
    received_ms INTEGER NOT NULL
) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS analytics_batches_by_time ON analytics_batches (received_ms);
CREATE TABLE IF NOT EXISTS analytics_sessions (
    player TEXT NOT NULL,
    session TEXT NOT NULL,
    fails INTEGER NOT NULL,
    last_end_role TEXT NOT NULL,
    updated_ms INTEGER NOT NULL,
    PRIMARY KEY (player, session)
) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS analytics_sessions_by_time ON analytics_sessions (updated_ms);
)sql";

// Milliseconds since the Unix epoch by the system clock, so that stored times still mean the same
// after a restart, which a steady clock would not give.
std::int64_t wallMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Call it right after the failed call: sqlite3_errmsg describes the latest one on the handle. A
// null handle means SQLite could not even allocate it.
[[noreturn]] void fail(sqlite3* db, const std::string& what)
{
    throw StorageError(what + ": " + (db ? sqlite3_errmsg(db) : "out of memory"));
}

} // namespace

// One open database handle with its prepared statements; values are always bound, never spliced.
class SqliteStorage::Connection {
public:
    // Opens the file for reading and writing and creates it when missing. NOMUTEX leaves out
    // SQLite's own locking of the handle, so one thread at a time may use a Connection: the writer
    // is guarded by writeMutex_, and a reader belongs to whoever took it from the pool.
    explicit Connection(const std::string& path)
    {
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                            nullptr) != SQLITE_OK) {
            std::string message = "cannot open database " + path + ": " + (db_ ? sqlite3_errmsg(db_) : "");
            // SQLite usually hands out a handle even when opening fails, and it must still be
            // closed. The message is built first because it is read from that handle.
            sqlite3_close(db_);
            throw StorageError(message);
        }
        // Waits up to 5 seconds for a lock held by another connection or process, such as an
        // operator command, before a statement fails as busy.
        sqlite3_busy_timeout(db_, 5000);
    }
    ~Connection()
    {
        // Statements go before the handle: sqlite3_close refuses to close a database that still
        // has unfinalized ones.
        for (auto& [sql, stmt] : statements_)
            sqlite3_finalize(stmt);
        sqlite3_close(db_);
    }
    // A copy would finalize and close the same handles a second time.
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Runs SQL text that needs no values and may hold several statements, such as the schemas. The
    // message SQLite allocates is copied before it is freed.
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
        // The cache compares the address of the text, not its characters. Callers must pass text
        // that stays in place and unchanged as long as the connection lives, such as a literal or
        // a static string; a temporary string's address could later stand for other SQL and fetch
        // the wrong statement.
        auto it = statements_.find(sql);
        if (it == statements_.end()) {
            sqlite3_stmt* stmt = nullptr;
            if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK)
                fail(db_, "cannot prepare statement");
            it = statements_.emplace(sql, stmt).first;
        }
        // The statement may have been left in the middle of its rows or with old values. Clearing
        // the bindings makes a forgotten parameter NULL instead of the value of the last call. For
        // the same reason, one SQL text cannot be used twice at the same time on one connection.
        sqlite3_reset(it->second);
        sqlite3_clear_bindings(it->second);
        return it->second;
    }

    // Parameter indexes start at 1, while result columns start at 0. SQLITE_TRANSIENT makes SQLite
    // copy the text, so the string may go away before the statement is stepped.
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
        // Reset before the result is judged, so a failed statement does not stay active on the
        // connection either. A statement that yields a row counts as failed here, since only
        // SQLITE_DONE passes.
        sqlite3_reset(stmt);
        if (rc != SQLITE_DONE)
            fail(db_, "database write failed");
    }

    // Steps once; true while a row is there.
    bool step(sqlite3_stmt* stmt)
    {
        // After a row or the end the statement stays active so that columns can be read, and the
        // caller must reset it; only the error path resets it here. A reader given back without
        // that reset could hold on to an old snapshot of the database.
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
        // NULL becomes an empty string. The text is asked for before its length, because
        // sqlite3_column_bytes then counts the bytes of the UTF-8 form just produced.
        const auto* text = sqlite3_column_text(stmt, column);
        return text ? std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(sqlite3_column_bytes(stmt, column)))
                    : std::string();
    }

    sqlite3* handle() const { return db_; }

    // First column of the first row, or 0 when there is no row. A NULL also reads as 0.
    std::int64_t singleInt(const char* sql)
    {
        auto* stmt = statement(sql);
        std::int64_t out = 0;
        if (step(stmt))
            out = sqlite3_column_int64(stmt, 0);
        sqlite3_reset(stmt);
        return out;
    }

private:
    sqlite3* db_ = nullptr;
    std::map<const char*, sqlite3_stmt*> statements_;
};

// Opens the writer and brings the file to the current schema, in an order that matters: the
// players table must exist before the migration can add a column to it. Both schema texts create
// only what is missing, so they run at each start.
SqliteStorage::SqliteStorage(const std::string& path) : path_(path)
{
    writer_ = std::make_unique<Connection>(path);
    // With a write-ahead log the pooled readers see the last committed state while the writer is
    // at work, instead of waiting for it. The mode is kept in the file, so readers need not set
    // it.
    writer_->exec("PRAGMA journal_mode=WAL");
    // Answered submits must survive a crash or power cut: flush on every commit.
    writer_->exec("PRAGMA synchronous=FULL");
    writer_->exec(SCHEMA);
    // A new file has user_version 0 and takes this step too. ADD COLUMN would fail the second
    // time, so the version guards it, and since the migration sets the version inside the
    // transaction, a failure takes both back and the next start tries again.
    if (writer_->singleInt("PRAGMA user_version") < 2) {
        writer_->exec("BEGIN IMMEDIATE");
        try {
            writer_->exec(MIGRATION_2);
            writer_->exec("COMMIT");
        } catch (...) {
            writer_->exec("ROLLBACK");
            throw;
        }
    }
    writer_->exec(ANALYTICS_SCHEMA);
}

// Defined here, where Connection is a complete type, as the unique_ptr members need that to delete
// one.
SqliteStorage::~SqliteStorage() = default;

// Hands over the reader most recently given back, or opens a new one when none is free, so callers
// do not wait for each other. Opening happens after the lock is released, since it touches the
// disk. If the caller throws before releaseReader, the unique_ptr closes the connection and it
// does not return to the pool.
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
    // Makes SQLite refuse changes on this connection, so a write sent to a reader by mistake fails
    // instead of going round writeMutex_.
    connection->exec("PRAGMA query_only=1");
    return connection;
}

// Give a reader back only after its statements are reset. The pool keeps at most 64; beyond that
// the connection is closed when the pointer goes.
void SqliteStorage::releaseReader(std::unique_ptr<Connection> connection)
{
    std::lock_guard lock(poolMutex_);
    if (readers_.size() < 64)
        readers_.push_back(std::move(connection));
}

// The identity is the primary key, so adding one that exists throws StorageError and leaves the
// stored row alone.
void SqliteStorage::addIdentity(const std::string& identity, const std::string& platform, std::int64_t createdMs)
{
    std::lock_guard lock(writeMutex_);
    auto* stmt = writer_->statement("INSERT INTO players (identity, platform, created_ms) VALUES (?1, ?2, ?3)");
    writer_->bindText(stmt, 1, identity);
    writer_->bindText(stmt, 2, platform);
    writer_->bindInt(stmt, 3, createdMs);
    writer_->run(stmt);
}

// Nothing comes back for an unknown identity. For a known player without a score the numbers read
// as 0 and hasScore is false, which tells that case from a real score of 0.
std::optional<PlayerRecord> SqliteStorage::findPlayer(const std::string& identity)
{
    auto reader = acquireReader();
    std::optional<PlayerRecord> out;
    auto* stmt = reader->statement(
        "SELECT initials, best_score IS NOT NULL, best_score, reached_sequence, banned FROM players WHERE identity = ?1");
    reader->bindText(stmt, 1, identity);
    if (reader->step(stmt)) {
        PlayerRecord record;
        record.initials = Connection::columnText(stmt, 0);
        record.hasScore = sqlite3_column_int(stmt, 1) != 0;
        record.bestScore = sqlite3_column_int64(stmt, 2);
        record.reachedSequence = static_cast<std::uint64_t>(sqlite3_column_int64(stmt, 3));
        record.banned = sqlite3_column_int(stmt, 4) != 0;
        out = record;
    }
    sqlite3_reset(stmt);
    releaseReader(std::move(reader));
    return out;
}

// Only updates: an identity that is not stored matches no row and nothing is saved or reported.
// The new score replaces the old one without a comparison, so the caller decides whether it is
// better.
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

// Stores a whole batch in one commit, so many writes share a single flush to disk. They are
// applied in the given order: a write that creates an identity must come before the scores of that
// identity. One failing write throws and takes the whole batch back.
void SqliteStorage::saveScores(const std::vector<ScoreWrite>& writes)
{
    std::lock_guard lock(writeMutex_);
    writer_->exec("BEGIN IMMEDIATE");
    try {
        for (const auto& w : writes) {
            // Such a write only creates the player; its score and ticket fields are not looked at,
            // so a first score needs a write of its own.
            if (w.newIdentity) {
                auto* stmt = writer_->statement("INSERT INTO players (identity, platform, created_ms) VALUES (?1, ?2, ?3)");
                writer_->bindText(stmt, 1, w.identity);
                writer_->bindText(stmt, 2, w.platform);
                writer_->bindInt(stmt, 3, w.createdMs);
                writer_->run(stmt);
                continue;
            }
            // A banned identity's row keeps its ban: a racing submit cannot put it back.
            auto* stmt = writer_->statement("UPDATE players SET initials = ?2, best_score = ?3, reached_sequence = ?4 "
                                            "WHERE identity = ?1 AND banned = 0");
            writer_->bindText(stmt, 1, w.identity);
            writer_->bindText(stmt, 2, w.initials);
            writer_->bindInt(stmt, 3, w.bestScore);
            writer_->bindInt(stmt, 4, static_cast<std::int64_t>(w.reachedSequence));
            writer_->run(stmt);
            // The spent ticket goes into the same commit as the score, so a crash cannot keep one
            // without the other. A ticket already stored is passed over and keeps its first expiry
            // time. An empty text means that no ticket was used.
            if (!w.usedTicket.empty()) {
                auto* t = writer_->statement("INSERT OR IGNORE INTO used_tickets (ticket, expires_ms) VALUES (?1, ?2)");
                writer_->bindText(t, 1, w.usedTicket);
                writer_->bindInt(t, 2, w.ticketExpiresMs);
                writer_->run(t);
            }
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

// The condition and the order match the players_by_rank index, so SQLite can read the top rows
// from it without sorting the table. Of two scores of 500 with sequences 9 and 4, the one with 4
// comes first.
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

// Visits the scored players in no promised order. No lock is held meanwhile, but the reader stays
// borrowed until the walk ends, and if visit throws, that reader is closed instead of pooled.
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
    // MAX over no scores is NULL, which COALESCE turns into 0.
    auto* stmt = reader->statement("SELECT COALESCE(MAX(reached_sequence), 0) FROM players");
    std::uint64_t out = 0;
    if (reader->step(stmt))
        out = static_cast<std::uint64_t>(sqlite3_column_int64(stmt, 0));
    sqlite3_reset(stmt);
    releaseReader(std::move(reader));
    return out;
}

bool SqliteStorage::ticketUsed(const std::string& ticket)
{
    auto reader = acquireReader();
    auto* stmt = reader->statement("SELECT 1 FROM used_tickets WHERE ticket = ?1");
    reader->bindText(stmt, 1, ticket);
    const bool used = reader->step(stmt);
    sqlite3_reset(stmt);
    releaseReader(std::move(reader));
    return used;
}

// A ticket that expires exactly at nowMs is kept. Once a row is gone ticketUsed answers false for
// it, so the time passed here must not lie beyond the point where expired tickets are refused.
void SqliteStorage::forgetTicketsBefore(std::int64_t nowMs)
{
    std::lock_guard lock(writeMutex_);
    auto* stmt = writer_->statement("DELETE FROM used_tickets WHERE expires_ms < ?1");
    writer_->bindInt(stmt, 1, nowMs);
    writer_->run(stmt);
}

// A missing key gives no value, which differs from a key stored with an empty text.
std::optional<std::string> SqliteStorage::stateValue(const std::string& key)
{
    auto reader = acquireReader();
    auto* stmt = reader->statement("SELECT value FROM server_state WHERE key = ?1");
    reader->bindText(stmt, 1, key);
    std::optional<std::string> out;
    if (reader->step(stmt))
        out = Connection::columnText(stmt, 0);
    sqlite3_reset(stmt);
    releaseReader(std::move(reader));
    return out;
}

// Inserts the key or overwrites its value in one statement, so no separate lookup is needed.
void SqliteStorage::setStateValue(const std::string& key, const std::string& value)
{
    std::lock_guard lock(writeMutex_);
    auto* stmt = writer_->statement("INSERT INTO server_state (key, value) VALUES (?1, ?2) "
                                    "ON CONFLICT (key) DO UPDATE SET value = excluded.value");
    writer_->bindText(stmt, 1, key);
    writer_->bindText(stmt, 2, value);
    writer_->run(stmt);
}

// Returns the stored key, making one on first use. It works on writer_ directly because
// writeMutex_ is already held, and because setStateValue would overwrite a key that must stay the
// same once stored.
std::string SqliteStorage::ticketKey()
{
    std::lock_guard lock(writeMutex_);
    auto* read = writer_->statement("SELECT value FROM server_state WHERE key = 'ticket_key'");
    if (writer_->step(read)) {
        std::string key = Connection::columnText(read, 0);
        sqlite3_reset(read);
        return key;
    }
    sqlite3_reset(read);
    unsigned char bytes[32];
    // Anything but 1 means that the bytes were not filled with random data, so no key may be made
    // from them.
    if (RAND_bytes(bytes, sizeof bytes) != 1)
        throw StorageError("no random bytes for the ticket key");
    static const char hex[] = "0123456789abcdef";
    std::string key;
    // Each byte becomes two digits, high half first: 0xA7 gives "a7". The 32 bytes make a text of
    // 64 characters.
    for (unsigned char b : bytes) {
        key += hex[b >> 4];
        key += hex[b & 15];
    }
    // Another process may have made one first: whichever was stored wins.
    auto* insert = writer_->statement("INSERT OR IGNORE INTO server_state (key, value) VALUES ('ticket_key', ?1)");
    writer_->bindText(insert, 1, key);
    writer_->run(insert);
    // Read back instead of trusting the local text, which was not stored if the insert was
    // ignored.
    read = writer_->statement("SELECT value FROM server_state WHERE key = 'ticket_key'");
    if (writer_->step(read))
        key = Connection::columnText(read, 0);
    sqlite3_reset(read);
    return key;
}

namespace {

// entryFrom reads these columns by position, so a change to their order or number must be made
// there too. Both listEntries and searchEntries select them.
const char* const ENTRY_COLUMNS = "identity, platform, created_ms, COALESCE(initials, ''), best_score IS NOT NULL, "
                                  "COALESCE(best_score, 0), COALESCE(reached_sequence, 0), banned";

} // namespace

// Turns the current row into an EntryRow. The statement must select ENTRY_COLUMNS and stand on a
// row, and it is not moved on or reset here.
static EntryRow entryFrom(sqlite3_stmt* stmt)
{
    EntryRow row;
    row.identity = SqliteStorage::Connection::columnText(stmt, 0);
    row.platform = SqliteStorage::Connection::columnText(stmt, 1);
    row.createdMs = sqlite3_column_int64(stmt, 2);
    row.initials = SqliteStorage::Connection::columnText(stmt, 3);
    row.hasScore = sqlite3_column_int(stmt, 4) != 0;
    row.bestScore = sqlite3_column_int64(stmt, 5);
    row.reachedSequence = static_cast<std::uint64_t>(sqlite3_column_int64(stmt, 6));
    row.banned = sqlite3_column_int(stmt, 7) != 0;
    return row;
}

std::vector<EntryRow> SqliteStorage::listEntries(std::size_t offset, std::size_t limit)
{
    // Static, so that the text is built once and keeps its address, which the statement cache uses
    // as its key.
    static const std::string sql = std::string("SELECT ") + ENTRY_COLUMNS +
                                   " FROM players WHERE best_score IS NOT NULL "
                                   "ORDER BY best_score DESC, reached_sequence ASC LIMIT ?1 OFFSET ?2";
    auto reader = acquireReader();
    auto* stmt = reader->statement(sql.c_str());
    reader->bindInt(stmt, 1, static_cast<std::int64_t>(limit));
    reader->bindInt(stmt, 2, static_cast<std::int64_t>(offset));
    std::vector<EntryRow> out;
    while (reader->step(stmt))
        out.push_back(entryFrom(stmt));
    sqlite3_reset(stmt);
    releaseReader(std::move(reader));
    return out;
}

// Also finds players without a score, such as banned ones, which listEntries leaves out. substr is
// used instead of LIKE so that % and _ in the text are plain characters and the case of an
// identity counts. "IS NULL" sorts as 0 before 1, which puts the scored players first.
std::vector<EntryRow> SqliteStorage::searchEntries(const std::string& text, std::size_t limit)
{
    // Initials match whole (any case); identities match from their start.
    static const std::string sql = std::string("SELECT ") + ENTRY_COLUMNS +
                                   " FROM players WHERE initials = ?1 COLLATE NOCASE "
                                   "OR substr(identity, 1, length(?1)) = ?1 "
                                   "ORDER BY best_score IS NULL, best_score DESC, reached_sequence ASC LIMIT ?2";
    auto reader = acquireReader();
    auto* stmt = reader->statement(sql.c_str());
    reader->bindText(stmt, 1, text);
    reader->bindInt(stmt, 2, static_cast<std::int64_t>(limit));
    std::vector<EntryRow> out;
    while (reader->step(stmt))
        out.push_back(entryFrom(stmt));
    sqlite3_reset(stmt);
    releaseReader(std::move(reader));
    return out;
}

// Takes the score off one player and logs it, or returns false and writes nothing when there is no
// score. The caller must hold writeMutex_ and have a transaction open, so that the cleared row and
// its log entry are stored together. The player, the initials and the ban stay.
bool SqliteStorage::clearScoreLocked(const std::string& identity)
{
    auto* find = writer_->statement(
        "SELECT best_score, reached_sequence FROM players WHERE identity = ?1 AND best_score IS NOT NULL");
    writer_->bindText(find, 1, identity);
    if (!writer_->step(find)) {
        sqlite3_reset(find);
        return false;
    }
    // The old values are read before the reset, after which the columns are gone, and before the
    // update, which sets them to NULL. The log row needs them.
    const std::int64_t score = sqlite3_column_int64(find, 0);
    const std::int64_t sequence = sqlite3_column_int64(find, 1);
    sqlite3_reset(find);
    auto* clear = writer_->statement("UPDATE players SET best_score = NULL, reached_sequence = NULL WHERE identity = ?1");
    writer_->bindText(clear, 1, identity);
    writer_->run(clear);
    auto* log = writer_->statement(
        "INSERT INTO changes (kind, identity, score, sequence, at_ms) VALUES ('remove', ?1, ?2, ?3, ?4)");
    writer_->bindText(log, 1, identity);
    writer_->bindInt(log, 2, score);
    writer_->bindInt(log, 3, sequence);
    writer_->bindInt(log, 4, wallMs());
    writer_->run(log);
    return true;
}

namespace {

// Runs the body in one write transaction and commits it, or rolls it back when it throws.
template <typename Body>
auto inTransaction(SqliteStorage::Connection& c, Body body)
{
    // IMMEDIATE takes the write lock at the start, where the busy timeout can wait for it. A
    // transaction that first reads and then writes could instead fail as busy halfway, if another
    // process committed in between.
    c.exec("BEGIN IMMEDIATE");
    try {
        // The body must return a value, as its result is kept across the commit. Returning false
        // still commits; only an exception rolls back. The body must not open a transaction
        // itself, since SQLite does not nest BEGIN.
        auto out = body();
        c.exec("COMMIT");
        return out;
    } catch (...) {
        // A failed rollback is swallowed so that the caller gets the first error, which tells the
        // cause. SQLite may have ended the transaction by itself already.
        try {
            c.exec("ROLLBACK");
        } catch (const StorageError&) {
        }
        throw;
    }
}

} // namespace

bool SqliteStorage::removeEntry(const std::string& identity)
{
    std::lock_guard lock(writeMutex_);
    return inTransaction(*writer_, [&] { return clearScoreLocked(identity); });
}

// Clears the score first so that its removal is logged; once the row is deleted there would be
// nothing left to read. A player without a score is deleted without a log entry.
bool SqliteStorage::removeIdentity(const std::string& identity)
{
    std::lock_guard lock(writeMutex_);
    return inTransaction(*writer_, [&] {
        clearScoreLocked(identity);
        auto* stmt = writer_->statement("DELETE FROM players WHERE identity = ?1");
        writer_->bindText(stmt, 1, identity);
        writer_->run(stmt);
        // Counts the rows of the delete just run, so the answer is whether the identity existed,
        // not whether it had a score.
        return sqlite3_changes(writer_->handle()) > 0;
    });
}

// Sets or lifts a ban and tells whether the identity exists; setting the state it already has also
// gives true. A ban takes the score off in the same transaction, and lifting it does not bring the
// score back.
bool SqliteStorage::setBanned(const std::string& identity, bool banned)
{
    std::lock_guard lock(writeMutex_);
    return inTransaction(*writer_, [&] {
        auto* stmt = writer_->statement("UPDATE players SET banned = ?2 WHERE identity = ?1");
        writer_->bindText(stmt, 1, identity);
        writer_->bindInt(stmt, 2, banned ? 1 : 0);
        writer_->run(stmt);
        // Must be read before clearScoreLocked, whose own statements replace the count.
        const bool found = sqlite3_changes(writer_->handle()) > 0;
        if (found && banned)
            clearScoreLocked(identity);
        return found;
    });
}

// The newest change id, or 0 when there is none. AUTOINCREMENT keeps ids from being reused, so a
// reader can remember the last one it has seen.
std::uint64_t SqliteStorage::lastChange()
{
    auto reader = acquireReader();
    const auto out = static_cast<std::uint64_t>(reader->singleInt("SELECT COALESCE(MAX(id), 0) FROM changes"));
    releaseReader(std::move(reader));
    return out;
}

// Changes after the given id, oldest first. With ids 1 to 5 stored, 3 gives 4 and 5, and 0 gives
// them all, so the last id returned is the one to pass next time.
std::vector<BoardChange> SqliteStorage::changesSince(std::uint64_t id)
{
    auto reader = acquireReader();
    auto* stmt = reader->statement(
        "SELECT id, kind, identity, COALESCE(score, 0), COALESCE(sequence, 0) FROM changes WHERE id > ?1 ORDER BY id");
    reader->bindInt(stmt, 1, static_cast<std::int64_t>(id));
    std::vector<BoardChange> out;
    while (reader->step(stmt)) {
        out.push_back({static_cast<std::uint64_t>(sqlite3_column_int64(stmt, 0)), Connection::columnText(stmt, 1),
                       Connection::columnText(stmt, 2), sqlite3_column_int64(stmt, 3),
                       static_cast<std::uint64_t>(sqlite3_column_int64(stmt, 4))});
    }
    sqlite3_reset(stmt);
    releaseReader(std::move(reader));
    return out;
}

// Remembers in the database how far the changes were applied, so the position outlives a restart.
// The id is stored as text because server_state holds texts; appliedChange turns it back.
void SqliteStorage::markApplied(std::uint64_t id) { setStateValue("applied_change", std::to_string(id)); }

std::uint64_t SqliteStorage::appliedChange()
{
    const auto value = stateValue("applied_change");
    // With nothing stored yet the answer is 0, from which changesSince starts at the first change.
    return value ? std::stoull(*value) : 0;
}

// Proves that the database can be read by counting a small table; the number is dropped, and
// trouble shows as an exception.
void SqliteStorage::probe()
{
    auto reader = acquireReader();
    reader->singleInt("SELECT COUNT(*) FROM server_state");
    releaseReader(std::move(reader));
}

// Tells whether the file is a sound database with a leaderboard, and puts the findings into
// report. It opens the file read-only, so a wrong path is an error and does not create a file.
bool SqliteStorage::check(const std::string& path, std::string& report)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        report = std::string("cannot open: ") + (db ? sqlite3_errmsg(db) : "out of memory");
        sqlite3_close(db);
        return false;
    }
    sqlite3_stmt* stmt = nullptr;
    bool ok = false;
    report.clear();
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &stmt, nullptr) == SQLITE_OK) {
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            const auto* text = sqlite3_column_text(stmt, 0);
            report += text ? reinterpret_cast<const char*>(text) : "";
            report += '\n';
        }
        // A sound database answers with the single row "ok"; otherwise each row names a problem.
        // The walk must also have ended normally, because a read error can cut it short.
        ok = rc == SQLITE_DONE && report == "ok\n";
        if (rc != SQLITE_DONE)
            report += sqlite3_errmsg(db);
    } else {
        report = sqlite3_errmsg(db);
    }
    sqlite3_finalize(stmt);
    // An empty file passes the check but holds no board: say so.
    if (ok) {
        sqlite3_stmt* tables = nullptr;
        sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'players'", -1, &tables, nullptr);
        // If the query could not be prepared, tables is null and stepping it gives no row, so that
        // case is reported as a missing board too.
        if (sqlite3_step(tables) != SQLITE_ROW || sqlite3_column_int(tables, 0) == 0) {
            ok = false;
            report = "no leaderboard tables in this file\n";
        }
        sqlite3_finalize(tables);
    }
    sqlite3_close(db);
    return ok;
}

namespace {

// Copies the main database page by page through SQLite's backup interface, which also takes in
// commits that are still in the write-ahead log and that a plain file copy could miss.
void copyDatabase(sqlite3* from, sqlite3* to)
{
    sqlite3_backup* backup = sqlite3_backup_init(to, "main", from, "main");
    if (!backup)
        fail(to, "cannot start the copy");
    // Small steps so writers are held up only briefly; a change restarts the copy.
    int rc;
    // SQLITE_OK means that pages are left and SQLITE_DONE that the copy is complete. A file of
    // 1000 pages takes four steps: three of 256 and a last one of 232. A busy or locked database
    // is tried again after 5 ms; other results end the loop.
    while ((rc = sqlite3_backup_step(backup, 256)) == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
        sqlite3_sleep(rc == SQLITE_OK ? 0 : 5);
    // Called on failure too, since it frees the backup and undoes an unfinished copy in the
    // target. SQLite leaves the error on the target handle, which is why fail reads it from there.
    sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE)
        fail(to, "copy failed");
}

// The caller owns the handle and closes it. On failure it is closed here, after its message has
// been read.
sqlite3* openFile(const std::string& path, int flags)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
        std::string message = "cannot open " + path + ": " + (db ? sqlite3_errmsg(db) : "out of memory");
        sqlite3_close(db);
        throw StorageError(message);
    }
    sqlite3_busy_timeout(db, 5000);
    return db;
}

} // namespace

void SqliteStorage::backupTo(const std::string& file)
{
    // An existing file is refused, because the copy would replace what it holds and the cleanup
    // below would delete it.
    if (std::filesystem::exists(file))
        throw StorageError("backup file " + file + " already exists");
    // A reader is the source and writeMutex_ is not taken, so scores can still be saved while the
    // copy runs.
    auto reader = acquireReader();
    sqlite3* to = openFile(file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    try {
        copyDatabase(reader->handle(), to);
    } catch (...) {
        // Closed before the removal, as some systems do not delete an open file. Half a copy is
        // not left behind where it could pass for a backup.
        sqlite3_close(to);
        std::filesystem::remove(file);
        releaseReader(std::move(reader));
        throw;
    }
    sqlite3_close(to);
    releaseReader(std::move(reader));
}

void SqliteStorage::restore(const std::string& backup, const std::string& path)
{
    std::string report;
    // Checked before the target is opened, so a damaged or empty backup leaves the current
    // database untouched.
    if (!check(backup, report))
        throw StorageError("backup " + backup + " failed its check: " + report);
    sqlite3* from = openFile(backup, SQLITE_OPEN_READONLY);
    sqlite3* to = nullptr;
    try {
        to = openFile(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        copyDatabase(from, to);
    } catch (...) {
        // to is still null when opening it failed; sqlite3_close accepts null and does nothing.
        sqlite3_close(to);
        sqlite3_close(from);
        throw;
    }
    sqlite3_close(to);
    sqlite3_close(from);
}

// Fills the board in one transaction. OR REPLACE swaps the whole row of an identity that exists,
// so columns not named here, such as banned, go back to their defaults.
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

// Counts a batch once: true when it was counted, false when its id was seen before. The id,
// counters, players and session states share one commit, so a failure forgets the id as well and a
// retry is counted in full.
bool SqliteStorage::addAnalytics(const AnalyticsBatch& batch, std::int64_t nowMs, const AnalyticsCounter& count)
{
    std::lock_guard lock(writeMutex_);
    return inTransaction(*writer_, [&] {
        auto* seen = writer_->statement("INSERT OR IGNORE INTO analytics_batches (batch, received_ms) VALUES (?1, ?2)");
        writer_->bindText(seen, 1, batch.id);
        writer_->bindInt(seen, 2, nowMs);
        writer_->run(seen);
        // No row was added, so the id was already there: this is a retry, and it must not raise
        // the counters again.
        if (sqlite3_changes(writer_->handle()) == 0)
            return false;

        // Loads the state of each session in the batch once, in the order of first appearance. A
        // plain search through the list is enough for skipping repeats. A session not stored yet
        // starts from a default AnalyticsSession.
        std::vector<std::pair<std::string, AnalyticsSession>> sessions;
        for (const auto& e : batch.events) {
            bool known = false;
            for (const auto& s : sessions)
                known = known || s.first == e.session;
            if (known)
                continue;
            AnalyticsSession state;
            auto* read = writer_->statement(
                "SELECT fails, last_end_role FROM analytics_sessions WHERE player = ?1 AND session = ?2");
            writer_->bindText(read, 1, batch.player);
            writer_->bindText(read, 2, e.session);
            if (writer_->step(read)) {
                state.fails = sqlite3_column_int(read, 0);
                state.lastEndRole = Connection::columnText(read, 1);
            }
            sqlite3_reset(read);
            sessions.emplace_back(e.session, state);
        }

        std::vector<AnalyticsCount> counts;
        std::vector<std::string> playerDays;
        // The rules of counting lie in the caller's function; this method only loads before it and
        // stores after it. It runs inside the transaction with writeMutex_ held, so it must not
        // call a writing method of this storage.
        count(batch, sessions, counts, playerDays);

        // Adds to a counter or starts it: with 5 stored and 3 in the batch the row becomes 8. The
        // same key may appear several times in counts, as each one adds its share.
        auto* add = writer_->statement(
            "INSERT INTO analytics_counts (day, metric, subject, difficulty, n) VALUES (?1, ?2, ?3, ?4, ?5) "
            "ON CONFLICT (day, metric, subject, difficulty) DO UPDATE SET n = n + excluded.n");
        for (const auto& c : counts) {
            writer_->bindText(add, 1, c.day);
            writer_->bindText(add, 2, c.metric);
            writer_->bindText(add, 3, c.subject);
            writer_->bindInt(add, 4, c.difficulty);
            writer_->bindInt(add, 5, c.n);
            writer_->run(add);
        }
        // One row for a player and day, however many batches arrive, so that playersPerDay can
        // simply count rows.
        auto* player = writer_->statement("INSERT OR IGNORE INTO analytics_players (day, player) VALUES (?1, ?2)");
        for (const auto& day : playerDays) {
            writer_->bindText(player, 1, day);
            writer_->bindText(player, 2, batch.player);
            writer_->run(player);
        }
        // Here the values replace the stored ones instead of being added, because they are the
        // state after this batch. The new updated_ms keeps an active session out of reach of
        // forgetAnalyticsBefore.
        auto* keep = writer_->statement(
            "INSERT INTO analytics_sessions (player, session, fails, last_end_role, updated_ms) VALUES (?1, ?2, ?3, ?4, ?5) "
            "ON CONFLICT (player, session) DO UPDATE SET fails = excluded.fails, "
            "last_end_role = excluded.last_end_role, updated_ms = excluded.updated_ms");
        for (const auto& [session, state] : sessions) {
            writer_->bindText(keep, 1, batch.player);
            writer_->bindText(keep, 2, session);
            writer_->bindInt(keep, 3, state.fails);
            writer_->bindText(keep, 4, state.lastEndRole);
            writer_->bindInt(keep, 5, nowMs);
            writer_->run(keep);
        }
        return true;
    });
}

// fromDay itself is included. Days are compared as text, so they must be written in a form whose
// text order is the date order, with the year first and padded numbers.
std::vector<AnalyticsCount> SqliteStorage::analyticsCounts(const std::string& fromDay)
{
    auto reader = acquireReader();
    std::vector<AnalyticsCount> out;
    auto* stmt = reader->statement("SELECT day, metric, subject, difficulty, n FROM analytics_counts WHERE day >= ?1 "
                                   "ORDER BY day, metric, subject, difficulty");
    reader->bindText(stmt, 1, fromDay);
    while (reader->step(stmt)) {
        out.push_back({Connection::columnText(stmt, 0), Connection::columnText(stmt, 1),
                       Connection::columnText(stmt, 2), sqlite3_column_int(stmt, 3), sqlite3_column_int64(stmt, 4)});
    }
    sqlite3_reset(stmt);
    releaseReader(std::move(reader));
    return out;
}

// Days without players are left out of the list. total counts each player once over the whole span
// and is not the sum of the days: one player on two days and another on the second give 1 and 2,
// but a total of 2.
std::vector<std::pair<std::string, std::int64_t>> SqliteStorage::playersPerDay(const std::string& fromDay,
                                                                              std::int64_t& total)
{
    auto reader = acquireReader();
    std::vector<std::pair<std::string, std::int64_t>> out;
    auto* stmt = reader->statement(
        "SELECT day, COUNT(*) FROM analytics_players WHERE day >= ?1 GROUP BY day ORDER BY day");
    reader->bindText(stmt, 1, fromDay);
    while (reader->step(stmt))
        out.emplace_back(Connection::columnText(stmt, 0), sqlite3_column_int64(stmt, 1));
    sqlite3_reset(stmt);
    auto* distinct = reader->statement("SELECT COUNT(DISTINCT player) FROM analytics_players WHERE day >= ?1");
    reader->bindText(distinct, 1, fromDay);
    total = reader->step(distinct) ? sqlite3_column_int64(distinct, 0) : 0;
    sqlite3_reset(distinct);
    releaseReader(std::move(reader));
    return out;
}

// Drops old analytics with a limit for each kind, all in one transaction; rows exactly at a limit
// stay. A batch whose id was dropped would be counted again if it were sent once more, so
// batchesBeforeMs must reach back further than retries do.
void SqliteStorage::forgetAnalyticsBefore(const std::string& day, std::int64_t batchesBeforeMs,
                                          std::int64_t sessionsBeforeMs)
{
    std::lock_guard lock(writeMutex_);
    inTransaction(*writer_, [&] {
        // The literals keep their addresses for the whole run, so the statement cache finds both
        // again on the next call.
        for (const char* sql : {"DELETE FROM analytics_counts WHERE day < ?1", "DELETE FROM analytics_players WHERE day < ?1"}) {
            auto* stmt = writer_->statement(sql);
            writer_->bindText(stmt, 1, day);
            writer_->run(stmt);
        }
        auto* batches = writer_->statement("DELETE FROM analytics_batches WHERE received_ms < ?1");
        writer_->bindInt(batches, 1, batchesBeforeMs);
        writer_->run(batches);
        auto* sessions = writer_->statement("DELETE FROM analytics_sessions WHERE updated_ms < ?1");
        writer_->bindInt(sessions, 1, sessionsBeforeMs);
        writer_->run(sessions);
        // The value has no meaning; inTransaction needs one to return.
        return 0;
    });
}

} // namespace orvane::server
