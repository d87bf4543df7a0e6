/*
 * Runs the administrator's commands on a leaderboard database and turns each outcome into an exit
 * code: 0 for done, 1 for a failure or nothing found, 2 for wrong usage. run() sends a PostgreSQL
 * address to runShared() and treats anything else as an SQLite file; both share list(), report()
 * and printRows(), which work on the Storage interface. After a change to an SQLite file, run()
 * also waits for a running server to catch up. Exceptions from the storage work end as a message
 * on err and code 1.
 */
#include "AdminCommand.h"

#include "AnalyticsReport.h"
#include "AnalyticsService.h"

#include "DatabaseLock.h"
#include "LeaderboardService.h"
#include "PgStorage.h"
#include "SqliteStorage.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

namespace orvane::server {

namespace {

// isCommand() accepts just these words, but run() and runShared() compare the names themselves, so
// a new command has to be added here and there.
const char* const COMMANDS[] = {"check", "list", "search", "remove-entry", "remove-identity",
                                "ban",   "unban", "backup", "restore", "report"};

// Declared ahead because runShared() stands before their definitions; the later unnamed namespace
// is the same one, so these are the same functions.
void printRows(std::FILE* out, const std::vector<EntryRow>& rows, std::size_t firstRank);
bool parseCount(const std::string& text, std::size_t& out);
int list(Storage& storage, const std::vector<std::string>& args, std::FILE* out, std::FILE* err);

} // namespace

// The same commands on a shared PostgreSQL database; copies are made with its own tools.
int AdminCommand::runShared(const std::vector<std::string>& args, std::FILE* out, std::FILE* err)
{
    // args[0] and args[1] are read unchecked here; run() has already made sure that both exist.
    const std::string& command = args[0];
    // Turned away before a connection is opened, so the hint appears even when the database cannot
    // be reached.
    if (command == "check" || command == "backup" || command == "restore") {
        std::fprintf(err, "orvane-server: on PostgreSQL use its own tools for %s (pg_dump, pg_restore, amcheck)\n",
                     command.c_str());
        return 2;
    }
    try {
        PgStorage storage(args[1], 2);
        if (command == "report")
            return report(storage, args, out, err);
        if (command == "list")
            return list(storage, args, out, err);
        // Tested only after report and list, which take a varying number of arguments; the
        // commands below need exactly one after the database.
        if (args.size() != 3) {
            std::fprintf(err, "orvane-server: usage: orvane-server %s DB ARGUMENT\n", command.c_str());
            return 2;
        }
        if (command == "search") {
            const auto rows = storage.searchEntries(args[2], 200);
            printRows(out, rows, 1);
            return rows.empty() ? 1 : 0;
        }
        // For a word that passed isCommand(), only ban and unban reach the last branch, so the
        // comparison gives true for ban and false for unban.
        bool found = false;
        if (command == "remove-entry")
            found = storage.removeEntry(args[2]);
        else if (command == "remove-identity")
            found = storage.removeIdentity(args[2]);
        else
            found = storage.setBanned(args[2], command == "ban");
        if (!found) {
            std::fprintf(err, "orvane-server: no such %s %s\n", command == "remove-entry" ? "entry" : "identity",
                         args[2].c_str());
            return 1;
        }
        // Every server reads the change log every 50 ms; give them that and a little more.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        std::fprintf(out, "%s %s: done\n", command.c_str(), args[2].c_str());
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(err, "orvane-server: %s\n", e.what());
        return 1;
    }
}

namespace {

// Writes tab-separated rows under a header, which appears even when there are no rows. A row
// without a score shows a dash and uses up no rank: from firstRank 51, a scored, an unscored and a
// scored row print 51, - and 52.
void printRows(std::FILE* out, const std::vector<EntryRow>& rows, std::size_t firstRank)
{
    std::fprintf(out, "rank\tscore\tinitials\tidentity\tplatform\tcreated_ms\tbanned\n");
    std::size_t rank = firstRank;
    for (const auto& r : rows) {
        std::fprintf(out, "%s\t%s\t%s\t%s\t%s\t%lld\t%s\n", r.hasScore ? std::to_string(rank).c_str() : "-",
                     r.hasScore ? std::to_string(r.bestScore).c_str() : "-", r.initials.empty() ? "-" : r.initials.c_str(),
                     r.identity.c_str(), r.platform.c_str(), static_cast<long long>(r.createdMs), r.banned ? "yes" : "no");
        if (r.hasScore)
            ++rank;
    }
}

bool parseCount(const std::string& text, std::size_t& out)
{
    // At most nine digits are let through, so the largest value is 999999999 and stoul can neither
    // throw nor overflow. On failure out keeps its value.
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    out = std::stoul(text);
    return true;
}

// Waits until a running server has applied the change just logged, so that its next answer
// already shows it.
void awaitServer(SqliteStorage& storage, const std::string& db, std::FILE* out, std::FILE* err)
{
    if (!DatabaseLock::inUse(db)) {
        std::fprintf(out, "no server is running on this database; it will start with the change\n");
        return;
    }
    // Read after the change was made, so the target covers it. Later changes may raise the applied
    // number past the target, hence the comparison with >= below.
    const auto target = storage.lastChange();
    // The steady clock keeps the five seconds true even if the system time is set meanwhile.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
        if (storage.appliedChange() >= target) {
            std::fprintf(out, "the running server has applied the change\n");
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Running out of time is only reported: the change is already stored, and run() still returns
    // 0.
    std::fprintf(err, "orvane-server: the running server has not applied the change yet; it will shortly\n");
}

// list DB [OFFSET [COUNT]]: the board from rank OFFSET + 1, COUNT rows (50 unless given).
int list(Storage& storage, const std::vector<std::string>& args, std::FILE* out, std::FILE* err)
{
    std::size_t offset = 0;
    std::size_t count = 50;
    // The size tests come first so that a missing argument is not read and its default stays.
    // "list DB 50 25" skips 50 rows, and its first scored row has rank 51.
    if (args.size() > 4 || (args.size() > 2 && !parseCount(args[2], offset)) ||
        (args.size() > 3 && !parseCount(args[3], count))) {
        std::fprintf(err, "orvane-server: usage: orvane-server list DB [OFFSET [COUNT]]\n");
        return 2;
    }
    printRows(out, storage.listEntries(offset, count), offset + 1);
    return 0;
}

} // namespace

// report DB [--csv] [--days N]: the analytics of the last N days (default: all that is kept).
int AdminCommand::report(Storage& storage, const std::vector<std::string>& args, std::FILE* out, std::FILE* err)
{
    bool csv = false;
    // Zero means that no --days was given; an explicit --days 0 is refused as wrong usage.
    std::size_t days = 0;
    for (std::size_t i = 2; i < args.size(); ++i) {
        if (args[i] == "--csv") {
            csv = true;
        } else if (args[i] == "--days" && i + 1 < args.size() && parseCount(args[i + 1], days) && days > 0) {
            ++i;
        } else {
            std::fprintf(err, "orvane-server: usage: orvane-server report DB [--csv] [--days N]\n");
            return 2;
        }
    }
    using namespace std::chrono;
    const auto nowMs = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    // Today counts as one of the days, so --days 7 goes back six days and --days 1 starts today.
    // The cast makes the product 64 bits wide, enough for the largest count parseCount() lets
    // through.
    const std::string from =
        days ? AnalyticsService::dayOf(nowMs - static_cast<std::int64_t>(days - 1) * 24 * 3600 * 1000) : std::string();
    const auto r = AnalyticsReport::build(storage, from);
    const std::string text = csv ? r.csv() : r.text();
    std::fwrite(text.data(), 1, text.size(), out);
    return 0;
}

bool AdminCommand::isCommand(const std::string& word)
{
    for (const char* c : COMMANDS) {
        if (word == c)
            return true;
    }
    return false;
}

int AdminCommand::run(const std::vector<std::string>& args, std::FILE* out, std::FILE* err)
{
    if (args.size() < 2) {
        std::fprintf(err, "orvane-server: %s needs a database file\n", args.empty() ? "command" : args[0].c_str());
        return 2;
    }
    const std::string& command = args[0];
    const std::string& db = args[1];
    // The count includes the command and the database, so 3 means one further argument. Extra
    // arguments are refused as well as missing ones.
    auto needs = [&](std::size_t count, const char* what) {
        if (args.size() == count)
            return true;
        std::fprintf(err, "orvane-server: usage: orvane-server %s DB %s\n", command.c_str(), what);
        return false;
    };
    std::error_code ec;
    // Decided before the file tests below, which make no sense for a server address.
    if (PgStorage::isAddress(db))
        return runShared(args, out, err);
    // A missing or empty file is refused before SqliteStorage gets the path. restore is exempt,
    // since its target need not exist yet. The error code overloads are used because this stands
    // outside the try block.
    if (command != "restore" && (!std::filesystem::exists(db, ec) || std::filesystem::file_size(db, ec) == 0)) {
        std::fprintf(err, "orvane-server: no leaderboard database at %s\n", db.c_str());
        return 1;
    }
    try {
        if (command == "check") {
            if (!needs(2, ""))
                return 2;
            std::string report;
            const bool ok = SqliteStorage::check(db, report);
            std::fputs(report.c_str(), ok ? out : err);
            return ok ? 0 : 1;
        }
        if (command == "restore") {
            if (!needs(3, "BACKUP_FILE"))
                return 2;
            // Asked before the lock is taken, so a running server gets its own message and the
            // database stays untouched.
            if (DatabaseLock::inUse(db)) {
                std::fprintf(err, "orvane-server: a server is running on %s; stop it before restoring\n", db.c_str());
                return 1;
            }
            DatabaseLock lock(db); // keeps a server from starting halfway through
            SqliteStorage::restore(args[2], db);
            std::fprintf(out, "restored %s from %s\n", db.c_str(), args[2].c_str());
            return 0;
        }
        // check and restore have returned by now; they work on paths through static calls, so this
        // process has no storage object open on the database while they run.
        SqliteStorage storage(db);
        if (command == "report")
            return report(storage, args, out, err);
        if (command == "list")
            return list(storage, args, out, err);
        if (command == "search") {
            if (!needs(3, "TEXT"))
                return 2;
            const auto rows = storage.searchEntries(args[2], 200);
            printRows(out, rows, 1);
            return rows.empty() ? 1 : 0;
        }
        if (command == "backup") {
            if (!needs(3, "FILE"))
                return 2;
            // The finished copy is checked as a database of its own, and success is reported only
            // if it passes. After a failed check the file is not removed here.
            storage.backupTo(args[2]);
            std::string report;
            if (!SqliteStorage::check(args[2], report)) {
                std::fprintf(err, "orvane-server: the backup failed its check: %s", report.c_str());
                return 1;
            }
            std::fprintf(out, "backed up %s to %s\n", db.c_str(), args[2].c_str());
            return 0;
        }
        if (!needs(3, "IDENTITY"))
            return 2;
        const std::string& identity = args[2];
        bool found = false;
        if (command == "remove-entry")
            found = storage.removeEntry(identity);
        else if (command == "remove-identity")
            found = storage.removeIdentity(identity);
        else if (command == "ban")
            found = storage.setBanned(identity, true);
        else if (command == "unban")
            found = storage.setBanned(identity, false);
        // Nothing was changed in this case, so it returns without waiting for the server.
        if (!found) {
            std::fprintf(err, "orvane-server: no %s %s\n", command == "remove-entry" ? "entry for" : "identity",
                         identity.c_str());
            return 1;
        }
        // Printed before the wait, because the change is already made and only the running server
        // may still lag behind.
        std::fprintf(out, "%s %s: done\n", command.c_str(), identity.c_str());
        awaitServer(storage, db, out, err);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(err, "orvane-server: %s\n", e.what());
        return 1;
    }
}

} // namespace orvane::server
