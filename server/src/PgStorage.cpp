/*
 * Keeps players, best scores, spent tickets, the change log and analytics in PostgreSQL through
 * libpq. A public method that needs the database takes a Lease, which borrows a Connection from a
 * bounded pool and hands it back when the method ends. Work of several statements goes through
 * transaction(), so it lands whole or not at all. Statements that alter the board add their row to
 * the changes table as part of the same statement, and servers follow each other by reading that
 * table with changesSince. The constructor brings the schema up to date first, because the other
 * methods rely on its tables.
 */
#include "PgStorage.h"

#include "PgMigrations.h"

#include <libpq-fe.h>
#include <openssl/rand.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <set>

namespace orvane::server {

namespace {

using Param = std::optional<std::string>;

// Taken from the system clock because the value is stored in rows that outlive the process; a
// steady clock's zero point would mean nothing to another server.
std::int64_t wallMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Owns one result.
class Result {
public:
    explicit Result(PGresult* r) : r_(r) {}
    // PQclear ignores null, so a moved-from Result, whose pointer was set to null, frees nothing.
    ~Result() { PQclear(r_); }
    Result(Result&& o) noexcept : r_(o.r_) { o.r_ = nullptr; }
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;

    int rows() const { return PQntuples(r_); }
    // SQL NULL comes back as an empty string. number() would throw on that, so queries wrap
    // nullable numeric columns in COALESCE.
    std::string text(int row, int column) const { return PQgetvalue(r_, row, column); }
    // Results arrive in text format, where PostgreSQL writes booleans as "t" and "f".
    bool flag(int row, int column) const { return text(row, column) == "t"; }
    std::int64_t number(int row, int column) const { return std::stoll(text(row, column)); }
    std::int64_t affected() const
    {
        // For a WITH statement this counts the rows of the outermost command, which is what
        // clearScore relies on. Commands that report no count give an empty string, read here as
        // 0.
        const char* n = PQcmdTuples(r_);
        return n && *n ? std::stoll(n) : 0;
    }

private:
    PGresult* r_;
};

} // namespace

// One libpq connection with the statements prepared on it. It has no lock of its own: a Lease
// holds it exclusively while it is in use.
class PgStorage::Connection {
public:
    explicit Connection(const std::string& url)
    {
        conn_ = PQconnectdb(url.c_str());
        // PQconnectdb hands back an object even when it fails. The message has to be copied before
        // PQfinish frees it, and PQfinish is called by hand because a constructor that throws
        // never reaches its destructor.
        if (PQstatus(conn_) != CONNECTION_OK) {
            std::string message = std::string("cannot connect to the database: ") + PQerrorMessage(conn_);
            PQfinish(conn_);
            throw StorageUnavailable(message);
        }
        // Replaces libpq's default of printing notices to stderr, such as the one CREATE TABLE IF
        // NOT EXISTS raises when the table is there.
        PQsetNoticeProcessor(conn_, [](void*, const char*) {}, nullptr);
    }
    ~Connection() { PQfinish(conn_); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool broken() const { return broken_ || PQstatus(conn_) != CONNECTION_OK; }

    // A statement prepared once per connection under its name; values are always bound.
    Result run(const char* name, const char* sql, const std::vector<Param>& params)
    {
        // The name alone decides which statement runs: a second call under a known name ignores
        // its SQL text. Two places may share a name, as with add_identity, only while their SQL is
        // identical. A failed prepare leaves the name out, so the next call tries again.
        if (!prepared_.count(name)) {
            check(PQprepare(conn_, name, sql, static_cast<int>(params.size()), nullptr), "prepare");
            prepared_.insert(name);
        }
        // Holds pointers into params, which outlives the call. A null pointer binds SQL NULL,
        // which raise_best uses for a write without a ticket.
        std::vector<const char*> values;
        for (const auto& p : params)
            values.push_back(p ? p->c_str() : nullptr);
        return check(PQexecPrepared(conn_, name, static_cast<int>(values.size()), values.data(), nullptr, nullptr, 0),
                     name);
    }

    // Plain statements without values (transaction control, migrations).
    Result plain(const char* sql) { return check(PQexec(conn_, sql), "statement"); }

    // Meant for catch blocks, so the outcome of ROLLBACK is dropped and the first error stays the
    // one reported. A broken connection is skipped: the server ends its transaction when the
    // session goes.
    void rollbackQuietly()
    {
        if (!broken())
            PQclear(PQexec(conn_, "ROLLBACK"));
    }

private:
    // Takes ownership of r: it either moves into the returned Result or is cleared before the
    // throw. A null r, which libpq gives when it could not even send, counts as a failure with an
    // empty code.
    Result check(PGresult* r, const char* what)
    {
        const auto status = PQresultStatus(r);
        if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
            return Result(r);
        const char* state = PQresultErrorField(r, PG_DIAG_SQLSTATE);
        // The state text belongs to r, so it is copied before PQclear.
        const std::string code = state ? state : "";
        std::string message = std::string("database ") + what + " failed: " + PQerrorMessage(conn_);
        PQclear(r);
        // Connection failures, shutdowns and servers not accepting yet are passing troubles.
        if (PQstatus(conn_) != CONNECTION_OK || code.empty() || code.rfind("08", 0) == 0 ||
            code.rfind("57P", 0) == 0 || code == "53300") {
            // Marks the connection so that release() drops it instead of pooling it. For example,
            // code 08006 matches the "08" prefix and ends here, while 23505, a duplicate key, goes
            // on to StorageError and the connection stays usable.
            broken_ = true;
            throw StorageUnavailable(message);
        }
        throw StorageError(message);
    }

    PGconn* conn_ = nullptr;
    // Never reset: once set, the connection is closed at the end of its lease even if libpq still
    // reports it as fine.
    bool broken_ = false;
    // Prepared statements live in the server session, so this set belongs to the connection and a
    // replacement starts empty.
    std::set<std::string> prepared_;
};

// A connection out of the pool for one call; broken ones are not given back.
class PgStorage::Lease {
public:
    // When acquire() throws, the Lease was never built, its destructor does not run, and the pool
    // count is not lowered a second time.
    explicit Lease(PgStorage& owner) : owner_(owner), c_(owner.acquire()) {}
    ~Lease() { owner_.release(std::move(c_)); }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    Connection* operator->() { return c_.get(); }
    Connection& operator*() { return *c_; }

private:
    PgStorage& owner_;
    std::unique_ptr<Connection> c_;
};

namespace {

// Runs the body in one transaction; rolls back when it throws.
template <typename Body>
auto transaction(PgStorage::Connection& c, const char* begin, Body body)
{
    // Outside the try block, because a failed BEGIN leaves nothing to roll back.
    c.plain(begin);
    try {
        // The body must return a value, as void cannot be stored here; bodies with nothing to say
        // return 0. Any normal return commits, including an early `return false`.
        auto out = body();
        c.plain("COMMIT");
        return out;
    } catch (...) {
        c.rollbackQuietly();
        throw;
    }
}

// Reads columns by position, so the order here must match ENTRY_COLUMNS_SQL; a column added in the
// middle shifts all that follow.
EntryRow entryFrom(const Result& r, int row)
{
    EntryRow e;
    e.identity = r.text(row, 0);
    e.platform = r.text(row, 1);
    e.createdMs = r.number(row, 2);
    e.initials = r.text(row, 3);
    e.hasScore = r.flag(row, 4);
    e.bestScore = r.number(row, 5);
    e.reachedSequence = static_cast<std::uint64_t>(r.number(row, 6));
    e.banned = r.flag(row, 7);
    return e;
}

// The IS NOT NULL column tells a real score of 0 from no score, since COALESCE turns both into 0.
const char* const ENTRY_COLUMNS_SQL = "identity, platform, created_ms, COALESCE(initials, ''), best_score IS NOT NULL, "
                                      "COALESCE(best_score, 0), COALESCE(reached_sequence, 0), banned";

// Takes the entry off the board and logs it; true when there was one.
bool clearScore(PgStorage::Connection& c, const std::string& identity)
{
    // The old values are read and locked in a step of their own because RETURNING on the update
    // would give the new nulls. A player without a score leaves `old` empty, so nothing is updated
    // or logged and the count is 0.
    auto r = c.run("clear_score",
                   "WITH old AS (SELECT identity, best_score, reached_sequence FROM players "
                   "             WHERE identity = $1 AND best_score IS NOT NULL FOR UPDATE), "
                   "cleared AS (UPDATE players p SET best_score = NULL, reached_sequence = NULL "
                   "            FROM old WHERE p.identity = old.identity RETURNING 1) "
                   "INSERT INTO changes (kind, identity, score, sequence, at_ms) "
                   "SELECT 'remove', $1, old.best_score, old.reached_sequence, $2::bigint FROM old, cleared",
                   {identity, std::to_string(wallMs())});
    return r.affected() > 0;
}

} // namespace

// Tells a PostgreSQL address by its scheme, which must stand at the very start; any other text
// gives false.
bool PgStorage::isAddress(const std::string& db)
{
    return db.rfind("postgresql://", 0) == 0 || db.rfind("postgres://", 0) == 0;
}

namespace {

// Bounded waits unless the address says otherwise: an unreachable database must cost a request
// a few seconds at most, never the minutes of the system's TCP time-outs.
std::string withTimeouts(std::string url)
{
    // The connect and keepalive values are in seconds, tcp_user_timeout is in milliseconds.
    const char* const defaults[] = {"connect_timeout=3", "keepalives_idle=5", "keepalives_interval=2",
                                    "keepalives_count=2", "tcp_user_timeout=5000"};
    for (const char* d : defaults) {
        const std::string name = std::string(d).substr(0, std::string(d).find('='));
        // A setting named in the address wins. An address ending in "?connect_timeout=10" keeps
        // its 10 and gains "&keepalives_idle=5" and the rest; one without a query gets
        // "?connect_timeout=3" first and "&" from then on.
        if (url.find(name + "=") != std::string::npos)
            continue;
        url += (url.find('?') == std::string::npos ? "?" : "&");
        url += d;
    }
    return url;
}

} // namespace

// The pool holds at least two connections: a request for 0 or 1 becomes 2. A failed migration
// throws from here, so no half-ready storage comes into being.
PgStorage::PgStorage(const std::string& url, std::size_t connections)
    : url_(withTimeouts(url)), max_(std::max<std::size_t>(2, connections))
{
    migrate();
}

PgStorage::~PgStorage() = default;

// Hands out an idle connection, else opens one while below max_, else waits for a release. The
// caller owns the result and must return it through release(), or its place in open_ is lost.
std::unique_ptr<PgStorage::Connection> PgStorage::acquire()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        if (!idle_.empty()) {
            auto c = std::move(idle_.back());
            idle_.pop_back();
            return c;
        }
        if (open_ < max_) {
            // Right after a failed attempt, requests fail at once instead of each waiting out
            // a connection time-out of its own.
            if (std::chrono::steady_clock::now() - lastFailure_ < std::chrono::milliseconds(250))
                throw StorageUnavailable("the database was unreachable a moment ago");
            // open_ counts idle, leased and still connecting ones. The place is taken before the
            // lock is dropped, so threads connecting at the same time cannot pass max_. Connecting
            // happens unlocked because it may take seconds, and others can go on using the pool
            // meanwhile.
            ++open_;
            lock.unlock();
            try {
                return std::make_unique<Connection>(url_);
            } catch (...) {
                // Gives the place back under the lock and wakes one waiter, which may now open a
                // connection or fail fast on lastFailure_.
                lock.lock();
                --open_;
                lastFailure_ = std::chrono::steady_clock::now();
                available_.notify_one();
                throw;
            }
        }
        // The lock is held from the moment the condition turns true until the next pass of the
        // loop, so that pass finds the idle connection or free place seen here.
        if (!available_.wait_for(lock, std::chrono::seconds(5), [this] { return !idle_.empty() || open_ < max_; }))
            throw StorageUnavailable("no database connection free");
    }
}

// Either branch makes room, an idle connection or a free place, so one waiter is woken in both
// cases. A broken connection is closed when the parameter goes away.
void PgStorage::release(std::unique_ptr<Connection> connection)
{
    std::lock_guard lock(mutex_);
    if (connection && !connection->broken())
        idle_.push_back(std::move(connection));
    else
        --open_;
    available_.notify_one();
}

void PgStorage::migrate()
{
    Lease c(*this);
    // All steps share one transaction: if one fails, the earlier steps and their records are
    // undone too. A step therefore cannot use commands that refuse to run in a transaction, such
    // as CREATE INDEX CONCURRENTLY. The advisory lock ends with the transaction, and the next
    // server then finds the steps recorded.
    transaction(*c, "BEGIN", [&] {
        // Servers starting together take turns.
        c->plain("SELECT pg_advisory_xact_lock(7251000)");
        c->plain("CREATE TABLE IF NOT EXISTS schema_migrations (name TEXT PRIMARY KEY, applied_ms BIGINT NOT NULL)");
        // A step is known by its name alone. Renaming one runs it again, and editing the SQL of an
        // applied one has no effect on existing databases.
        for (const auto& step : PgMigrations::steps()) {
            auto done = c->run("migration_done", "SELECT 1 FROM schema_migrations WHERE name = $1", {std::string(step.name)});
            if (done.rows() > 0)
                continue;
            // Sent as plain text because a step may hold several statements, which a prepared
            // statement cannot.
            c->plain(step.sql);
            c->run("migration_record", "INSERT INTO schema_migrations (name, applied_ms) VALUES ($1, $2::bigint)",
                   {std::string(step.name), std::to_string(wallMs())});
        }
        return 0;
    });
}

void PgStorage::addIdentity(const std::string& identity, const std::string& platform, std::int64_t createdMs)
{
    Lease c(*this);
    c->run("add_identity", "INSERT INTO players (identity, platform, created_ms) VALUES ($1, $2, $3::bigint)",
           {identity, platform, std::to_string(createdMs)});
}

std::optional<PlayerRecord> PgStorage::findPlayer(const std::string& identity)
{
    Lease c(*this);
    auto r = c->run("find_player",
                    "SELECT COALESCE(initials, ''), best_score IS NOT NULL, COALESCE(best_score, 0), "
                    "COALESCE(reached_sequence, 0), banned FROM players WHERE identity = $1",
                    {identity});
    // No row means an unknown identity. A known player without a score still yields a record, with
    // the score flag false and zeros for the numbers.
    if (r.rows() == 0)
        return std::nullopt;
    return PlayerRecord{r.text(0, 0), r.flag(0, 1), r.number(0, 2), static_cast<std::uint64_t>(r.number(0, 3)),
                        r.flag(0, 4)};
}

void PgStorage::saveScore(const std::string& identity, const std::string& initials, std::int64_t bestScore,
                          std::uint64_t reachedSequence)
{
    // With no replaced best given, the write takes the raise path, where the database compares
    // scores. A score that is not higher changes nothing, the initials included.
    saveScores({ScoreWrite{identity, initials, bestScore, reachedSequence, std::nullopt}});
}

void PgStorage::saveScores(const std::vector<ScoreWrite>& unordered)
{
    // Rows are locked in one order by every server, so batches on two servers cannot deadlock.
    std::vector<const ScoreWrite*> writes;
    for (const auto& w : unordered)
        writes.push_back(&w);
    // The sort must be stable: when a batch creates an identity and then scores for it, both
    // writes compare equal and have to keep their order, or the score would find no player row.
    std::stable_sort(writes.begin(), writes.end(),
                     [](const ScoreWrite* a, const ScoreWrite* b) { return a->identity < b->identity; });
    Lease c(*this);
    const std::string now = std::to_string(wallMs());
    transaction(*c, "BEGIN", [&] {
        for (const ScoreWrite* write : writes) {
            // The outcome of raise_best hangs on `old`. With 900 stored, a write of 700 leaves it
            // empty, so nothing is raised or logged. A ticket that is already in used_tickets
            // yields no `spent` row and empties it as well. The ticket insert runs regardless of
            // `old`, so a ticket is used up even when the score turns out too low.
            const ScoreWrite& w = *write;
            if (w.newIdentity) {
                c->run("add_identity", "INSERT INTO players (identity, platform, created_ms) VALUES ($1, $2, $3::bigint)",
                       {w.identity, w.platform, std::to_string(w.createdMs)});
                continue;
            }
            // Compares with the best the caller saw, not the stored one. If that was 500, a 700
            // goes to raise_best, while 500 or 300 can at most change the initials.
            const bool raise = !w.replaces || w.bestScore > w.replaces->first;
            // IS DISTINCT FROM also matches initials that are still null, and unchanged initials
            // log nothing. A player without a score is renamed without a log row.
            if (!raise) {
                // New initials on a top entry change what every server shows.
                c->run("set_initials",
                       "WITH renamed AS (UPDATE players SET initials = $2 WHERE identity = $1 AND NOT banned "
                       "  AND initials IS DISTINCT FROM $2 RETURNING best_score, reached_sequence) "
                       "INSERT INTO changes (kind, identity, score, sequence, at_ms) "
                       "SELECT 'initials', $1, best_score, reached_sequence, $3::bigint FROM renamed "
                       "WHERE best_score IS NOT NULL",
                       {w.identity, w.initials, now});
                continue;
            }
            // One statement: spend the ticket, raise the best only if it is higher than what is
            // stored now (whoever wrote that), and log the change with the best it replaced.
            c->run("raise_best",
                   "WITH spent AS ("
                   "  INSERT INTO used_tickets (ticket, expires_ms) SELECT $4::text, $5::bigint WHERE $4::text IS NOT NULL "
                   "  ON CONFLICT DO NOTHING RETURNING 1), "
                   "old AS ("
                   "  SELECT identity, best_score, reached_sequence FROM players "
                   "  WHERE identity = $1 AND NOT banned AND (best_score IS NULL OR best_score < $3::bigint) "
                   "    AND ($4::text IS NULL OR EXISTS (SELECT 1 FROM spent)) FOR UPDATE), "
                   "raised AS ("
                   "  UPDATE players p SET initials = $2, best_score = $3::bigint, "
                   "    reached_sequence = nextval('reached_sequence') "
                   "  FROM old WHERE p.identity = old.identity RETURNING p.reached_sequence) "
                   "INSERT INTO changes (kind, identity, score, sequence, old_score, old_sequence, at_ms) "
                   "SELECT 'score', $1, $3::bigint, raised.reached_sequence, old.best_score, old.reached_sequence, "
                   "$6::bigint FROM raised, old",
                   {w.identity, w.initials, std::to_string(w.bestScore),
                    w.usedTicket.empty() ? Param{} : Param{w.usedTicket}, std::to_string(w.ticketExpiresMs), now});
        }
        return 0;
    });
}

std::vector<ScoreEntry> PgStorage::topScores(int count)
{
    Lease c(*this);
    // Equal scores are ranked by the lower sequence number, so whoever reached the score first
    // stands higher.
    auto r = c->run("top_scores",
                    "SELECT best_score, initials FROM players WHERE best_score IS NOT NULL "
                    "ORDER BY best_score DESC, reached_sequence ASC LIMIT $1::bigint",
                    {std::to_string(count)});
    std::vector<ScoreEntry> out;
    for (int i = 0; i < r.rows(); ++i)
        out.push_back({r.number(i, 0), r.text(i, 1)});
    return out;
}

void PgStorage::forEachScore(const std::function<void(std::int64_t, std::uint64_t)>& visit)
{
    Lease c(*this);
    // The whole result is in memory before the first visit, in no set order. The lease lasts
    // through the visits, so a visitor that calls this storage again takes up a second connection.
    auto r = c->plain("SELECT best_score, reached_sequence FROM players WHERE best_score IS NOT NULL");
    for (int i = 0; i < r.rows(); ++i)
        visit(r.number(i, 0), static_cast<std::uint64_t>(r.number(i, 1)));
}

std::uint64_t PgStorage::snapshot(const std::function<void(std::int64_t, std::uint64_t)>& visit, std::uint64_t since,
                                  std::vector<std::uint64_t>* included)
{
    Lease c(*this);
    // Repeatable read gives all the queries here one view of the data, so the scores match exactly
    // the log rows that are visible. Under the default level a score could commit between two of
    // them.
    return transaction(*c, "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY", [&] {
        auto last = c->plain("SELECT COALESCE(MAX(id), 0) FROM changes");
        auto r = c->plain("SELECT best_score, reached_sequence FROM players WHERE best_score IS NOT NULL");
        for (int i = 0; i < r.rows(); ++i)
            visit(r.number(i, 0), static_cast<std::uint64_t>(r.number(i, 1)));
        const auto lastId = static_cast<std::uint64_t>(last.number(0, 0));
        // The highest id alone does not prove that lower ones are in, because transactions may
        // commit out of order. With since = 40 and change 42 still uncommitted, the result is 43
        // and the list holds 41 and 43, so the caller can tell that 42 is yet to be applied.
        if (included) {
            // Only whole numbers of ours go into this text.
            const std::string query = "SELECT id FROM changes WHERE id > " + std::to_string(since) +
                                      " AND id <= " + std::to_string(lastId);
            auto seen = c->plain(query.c_str());
            for (int i = 0; i < seen.rows(); ++i)
                included->push_back(static_cast<std::uint64_t>(seen.number(i, 0)));
        }
        return lastId;
    });
}

// Sequence numbers are drawn by the database with nextval in raise_best, so this reads nothing and
// gives a constant.
std::uint64_t PgStorage::lastSequence() { return 0; }

// An early answer only: another submit may spend the ticket right after. The insert in raise_best
// is what settles it.
bool PgStorage::ticketUsed(const std::string& ticket)
{
    Lease c(*this);
    return c->run("ticket_used", "SELECT 1 FROM used_tickets WHERE ticket = $1", {ticket}).rows() > 0;
}

void PgStorage::forgetTicketsBefore(std::int64_t nowMs)
{
    Lease c(*this);
    // Rows must stay until the ticket has expired, since without its row raise_best would take the
    // same ticket as unspent. The log is cut one hour back: at nowMs 10,000,000, changes stamped
    // before 6,400,000 go.
    c->run("forget_tickets", "DELETE FROM used_tickets WHERE expires_ms < $1::bigint", {std::to_string(nowMs)});
    // Servers read the log within moments; one that lost touch for longer rebuilds its ranks.
    c->run("forget_changes", "DELETE FROM changes WHERE at_ms < $1::bigint", {std::to_string(nowMs - 3'600'000)});
}

// Makes a fresh candidate on each call, but returns the stored key, so the result stays the same
// across calls and servers while that row exists.
std::string PgStorage::ticketKey()
{
    unsigned char bytes[32];
    if (RAND_bytes(bytes, sizeof bytes) != 1)
        throw StorageError("no random bytes for the ticket key");
    static const char hex[] = "0123456789abcdef";
    std::string key;
    for (unsigned char b : bytes) {
        // High half first, so the byte 0x3f becomes "3f" and 32 bytes give 64 digits.
        key += hex[b >> 4];
        key += hex[b & 15];
    }
    Lease c(*this);
    // Whichever server stored one first, all use it.
    c->run("ticket_key_make", "INSERT INTO server_state (key, value) VALUES ('ticket_key', $1) ON CONFLICT DO NOTHING",
           {key});
    // The insert above waits for a rival insert of the same key to finish, so this separate
    // statement finds a row whoever won.
    return c->run("ticket_key", "SELECT value FROM server_state WHERE key = 'ticket_key'", {}).text(0, 0);
}

std::vector<EntryRow> PgStorage::listEntries(std::size_t offset, std::size_t limit)
{
    // Built once and kept, as is the order: it must rank like topScores, or the pages would
    // disagree with the board.
    static const std::string sql = std::string("SELECT ") + ENTRY_COLUMNS_SQL +
                                   " FROM players WHERE best_score IS NOT NULL "
                                   "ORDER BY best_score DESC, reached_sequence ASC LIMIT $1::bigint OFFSET $2::bigint";
    Lease c(*this);
    // The SQL numbers the limit first and the offset second, the reverse of this method's own
    // parameters.
    auto r = c->run("list_entries", sql.c_str(), {std::to_string(limit), std::to_string(offset)});
    std::vector<EntryRow> out;
    for (int i = 0; i < r.rows(); ++i)
        out.push_back(entryFrom(r, i));
    return out;
}

std::vector<EntryRow> PgStorage::searchEntries(const std::string& text, std::size_t limit)
{
    // Initials must match whole, in any case; identities match by their beginning, case included.
    // Empty text matches all players, since a prefix of length 0 is always equal. Sorting on IS
    // NULL first puts players without a score last, where a plain DESC would put them at the top.
    static const std::string sql = std::string("SELECT ") + ENTRY_COLUMNS_SQL +
                                   " FROM players WHERE lower(initials) = lower($1) OR left(identity, length($1)) = $1 "
                                   "ORDER BY best_score IS NULL, best_score DESC, reached_sequence ASC LIMIT $2::bigint";
    Lease c(*this);
    auto r = c->run("search_entries", sql.c_str(), {text, std::to_string(limit)});
    std::vector<EntryRow> out;
    for (int i = 0; i < r.rows(); ++i)
        out.push_back(entryFrom(r, i));
    return out;
}

// Clears the score but keeps the player row with its initials and ban flag. False means there was
// no score to remove.
bool PgStorage::removeEntry(const std::string& identity)
{
    Lease c(*this);
    return transaction(*c, "BEGIN", [&] {
        return clearScore(*c, identity);
    });
}

bool PgStorage::removeIdentity(const std::string& identity)
{
    Lease c(*this);
    return transaction(*c, "BEGIN", [&] {
        // Must come before the delete: once the row is gone there is no score left to log, and
        // other servers would keep it in their ranks. The result tells whether the player existed,
        // not whether there was a score.
        clearScore(*c, identity);
        return c->run("delete_identity", "DELETE FROM players WHERE identity = $1", {identity}).affected() > 0;
    });
}

bool PgStorage::setBanned(const std::string& identity, bool banned)
{
    Lease c(*this);
    return transaction(*c, "BEGIN", [&] {
        // Counts matched rows, so setting the value a player already has still gives true.
        const bool found = c->run("set_banned", "UPDATE players SET banned = $2::boolean WHERE identity = $1",
                                  {identity, std::string(banned ? "true" : "false")})
                               .affected() > 0;
        // The score is given up for good: lifting the ban later does not bring it back.
        if (found && banned)
            clearScore(*c, identity);
        return found;
    });
}

std::uint64_t PgStorage::lastChange()
{
    Lease c(*this);
    // Gives 0 for an empty log, so the value can fall after old changes are forgotten.
    return static_cast<std::uint64_t>(c->run("last_change", "SELECT COALESCE(MAX(id), 0) FROM changes", {}).number(0, 0));
}

std::vector<BoardChange> PgStorage::changesSince(std::uint64_t id)
{
    Lease c(*this);
    // Returns at most 10000 changes, so a caller far behind has to ask again from the last id it
    // got. A change that commits late with an id at or below the one asked for is not returned, so
    // the caller must not move past a gap too soon.
    auto r = c->run("changes_since",
                    "SELECT id, kind, identity, COALESCE(score, 0), COALESCE(sequence, 0), old_score IS NOT NULL, "
                    "COALESCE(old_score, 0), COALESCE(old_sequence, 0) FROM changes WHERE id > $1::bigint "
                    "ORDER BY id LIMIT 10000",
                    {std::to_string(id)});
    std::vector<BoardChange> out;
    for (int i = 0; i < r.rows(); ++i) {
        out.push_back({static_cast<std::uint64_t>(r.number(i, 0)), r.text(i, 1), r.text(i, 2), r.number(i, 3),
                       static_cast<std::uint64_t>(r.number(i, 4)), r.flag(i, 5), r.number(i, 6),
                       static_cast<std::uint64_t>(r.number(i, 7))});
    }
    return out;
}

void PgStorage::markApplied(std::uint64_t id)
{
    Lease c(*this);
    // The mark never moves back: with 120 stored, a call with 100 leaves 120. The casts matter
    // because the column is text, where "9" would sort above "10".
    c->run("mark_applied",
           "INSERT INTO server_state (key, value) VALUES ('applied_change', $1) ON CONFLICT (key) DO UPDATE "
           "SET value = GREATEST(server_state.value::bigint, excluded.value::bigint)::text",
           {std::to_string(id)});
}

std::uint64_t PgStorage::appliedChange()
{
    Lease c(*this);
    auto r = c->run("applied_change", "SELECT value FROM server_state WHERE key = 'applied_change'", {});
    // A database on which markApplied has never run gives 0.
    return r.rows() > 0 ? static_cast<std::uint64_t>(r.number(0, 0)) : 0;
}

void PgStorage::probe()
{
    // Goes through the pool, so it also throws when no connection is free or can be opened.
    Lease c(*this);
    c->run("probe", "SELECT 1", {});
}

bool PgStorage::addAnalytics(const AnalyticsBatch& batch, std::int64_t nowMs, const AnalyticsCounter& count)
{
    Lease c(*this);
    return transaction(*c, "BEGIN", [&] {
        // A batch taken by another server at the same moment waits here, then counts nothing.
        auto seen = c->run("analytics_batch",
                           "INSERT INTO analytics_batches (batch, received_ms) VALUES ($1, $2::bigint) ON CONFLICT DO NOTHING",
                           {batch.id, std::to_string(nowMs)});
        // No row was inserted, so this batch was counted before. The batch row commits together
        // with the counts, so a batch that failed halfway can be sent again.
        if (seen.affected() == 0)
            return false;
        // One entry per distinct session, in order of first appearance: events of sessions A, B, A
        // give A and B. A session without a stored row starts from the default state.
        std::vector<std::pair<std::string, AnalyticsSession>> sessions;
        for (const auto& e : batch.events) {
            bool known = false;
            for (const auto& s : sessions)
                known = known || s.first == e.session;
            if (known)
                continue;
            // Held until commit: the session's next batch, on any server, builds on this one.
            auto r = c->run("analytics_session",
                            "SELECT fails, last_end_role FROM analytics_sessions WHERE player = $1 AND session = $2 FOR UPDATE",
                            {batch.player, e.session});
            AnalyticsSession state;
            if (r.rows() > 0) {
                state.fails = static_cast<int>(r.number(0, 0));
                state.lastEndRole = r.text(0, 1);
            }
            sessions.emplace_back(e.session, state);
        }
        std::vector<AnalyticsCount> counts;
        std::vector<std::string> playerDays;
        // Runs inside the transaction, with the stored session states loaded. What it leaves in
        // sessions, counts and playerDays is written below, so an exception from it undoes the
        // batch.
        count(batch, sessions, counts, playerDays);
        // Adds to the stored figure: 7 in the table and 3 in the batch make 10.
        for (const auto& k : counts)
            c->run("analytics_count",
                   "INSERT INTO analytics_counts (day, metric, subject, difficulty, n) VALUES ($1, $2, $3, $4::integer, $5::bigint) "
                   "ON CONFLICT (day, metric, subject, difficulty) DO UPDATE SET n = analytics_counts.n + EXCLUDED.n",
                   {k.day, k.metric, k.subject, std::to_string(k.difficulty), std::to_string(k.n)});
        // A player's later batches on the same day hit the conflict and add nothing, so
        // playersPerDay can simply count rows.
        for (const auto& day : playerDays)
            c->run("analytics_player",
                   "INSERT INTO analytics_players (day, player) VALUES ($1, $2) ON CONFLICT DO NOTHING", {day, batch.player});
        for (const auto& [session, state] : sessions)
            c->run("analytics_keep_session",
                   "INSERT INTO analytics_sessions (player, session, fails, last_end_role, updated_ms) "
                   "VALUES ($1, $2, $3::integer, $4, $5::bigint) ON CONFLICT (player, session) DO UPDATE SET "
                   "fails = EXCLUDED.fails, last_end_role = EXCLUDED.last_end_role, updated_ms = EXCLUDED.updated_ms",
                   {batch.player, session, std::to_string(state.fails), state.lastEndRole, std::to_string(nowMs)});
        return true;
    });
}

std::vector<AnalyticsCount> PgStorage::analyticsCounts(const std::string& fromDay)
{
    Lease c(*this);
    // fromDay itself is included.
    auto r = c->run("analytics_counts",
                    "SELECT day, metric, subject, difficulty, n FROM analytics_counts WHERE day >= $1 "
                    "ORDER BY day, metric, subject, difficulty",
                    {fromDay});
    std::vector<AnalyticsCount> out;
    for (int i = 0; i < r.rows(); ++i)
        out.push_back({r.text(i, 0), r.text(i, 1), r.text(i, 2), static_cast<int>(r.number(i, 3)), r.number(i, 4)});
    return out;
}

std::vector<std::pair<std::string, std::int64_t>> PgStorage::playersPerDay(const std::string& fromDay,
                                                                          std::int64_t& total)
{
    Lease c(*this);
    // One view for both queries, so the total and the daily figures cover the same rows.
    return transaction(*c, "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY", [&] {
        auto r = c->run("analytics_players_per_day",
                        "SELECT day, COUNT(*) FROM analytics_players WHERE day >= $1 GROUP BY day ORDER BY day", {fromDay});
        std::vector<std::pair<std::string, std::int64_t>> out;
        for (int i = 0; i < r.rows(); ++i)
            out.emplace_back(r.text(i, 0), r.number(i, 1));
        // Not the sum of the days: a player seen on two days adds 1 to each day but 1 to the
        // total.
        auto t = c->run("analytics_players_total",
                        "SELECT COUNT(DISTINCT player) FROM analytics_players WHERE day >= $1", {fromDay});
        total = t.rows() ? t.number(0, 0) : 0;
        return out;
    });
}

void PgStorage::forgetAnalyticsBefore(const std::string& day, std::int64_t batchesBeforeMs,
                                      std::int64_t sessionsBeforeMs)
{
    Lease c(*this);
    transaction(*c, "BEGIN", [&] {
        c->run("analytics_forget_counts", "DELETE FROM analytics_counts WHERE day < $1", {day});
        c->run("analytics_forget_players", "DELETE FROM analytics_players WHERE day < $1", {day});
        // Once its row is gone, a batch that is sent again would be counted again, so this cutoff
        // has to lie further back than any resend.
        c->run("analytics_forget_batches", "DELETE FROM analytics_batches WHERE received_ms < $1::bigint",
               {std::to_string(batchesBeforeMs)});
        // A session that returns after its row was deleted starts again from the default state.
        c->run("analytics_forget_sessions", "DELETE FROM analytics_sessions WHERE updated_ms < $1::bigint",
               {std::to_string(sessionsBeforeMs)});
        return 0;
    });
}

} // namespace orvane::server
