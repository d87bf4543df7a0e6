// Fills a server database with many players for load runs, and writes signed submit bodies
// for some of them (one JSON object a line) for the load driver to replay.
#include "LeaderboardService.h"
#include "PgStorage.h"
#include "ScoreSignature.h"
#include "SqliteStorage.h"

#include <libpq-fe.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <fstream>
#include <random>
#include <string>

using namespace orvane::server;

namespace {

// Makes 32 hex digits: i times an odd constant, modulo 2^64, and then i itself. For i = 1 that is
// 9e3779b97f4a7c15 followed by 0000000000000001. The second half keeps identities distinct and the
// first scatters their sort order. The submit and fetch files can name seeded players from the
// number alone, without reading the database.
std::string seededIdentity(std::uint64_t i)
{
    // 32 digits and the terminating zero.
    char text[33];
    std::snprintf(text, sizeof text, "%016llx%016llx", static_cast<unsigned long long>(i * 0x9E3779B97F4A7C15ULL),
                  static_cast<unsigned long long>(i));
    return text;
}

} // namespace

int main(int argc, char** argv)
{
    std::string db;
    std::string submits;
    std::string fetches;
    long long players = 1'000'000;
    long long submitCount = 100'000;
    int divisor = 3;
    // Options come strictly in pairs of name and value, so each round takes two arguments.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const std::string value = argv[i + 1];
        if (name == "--db") db = value;
        else if (name == "--players") players = std::stoll(value);
        else if (name == "--divisor") divisor = std::stoi(value);
        else if (name == "--submits") submits = value;
        else if (name == "--submit-count") submitCount = std::stoll(value);
        else if (name == "--fetches") fetches = value;
        else {
            std::fprintf(stderr, "unknown option %s\n", name.c_str());
            return 2;
        }
    }
    if (db.empty() || divisor < 2) {
        std::fprintf(stderr, "usage: orvane-seed --db FILE [--players N] [--divisor D] [--submits FILE] "
                             "[--submit-count N] [--fetches FILE]\n");
        return 2;
    }
    // A fixed seed makes runs with the same options repeat. Scores and player choices draw from
    // this one stream, so changing the number of players also changes the submits and fetches.
    std::mt19937_64 random(42);
    // Most runs score a few thousand; a few go far: many ties low, a thin tail high.
    std::exponential_distribution<double> spread(1.0 / 4000.0);
    // The cast cuts off the fraction, so 1234.9 becomes 1234, and the rare very long draw is held
    // at 10,000,000.
    auto scoreOf = [&] { return std::min<std::int64_t>(static_cast<std::int64_t>(spread(random)), 10'000'000); };

    // The form of --db picks the backend; whatever is not a PostgreSQL address is taken as an
    // SQLite file.
    if (PgStorage::isAddress(db)) {
        // Creates the tables, then streams the rows in with COPY.
        { PgStorage schema(db, 2); }
        PGconn* c = PQconnectdb(db.c_str());
        if (PQstatus(c) != CONNECTION_OK) {
            std::fprintf(stderr, "%s", PQerrorMessage(c));
            return 1;
        }
        // Removes earlier rows first, because each run starts numbering its players at 1 again and
        // would produce the same identities.
        PQclear(PQexec(c, "TRUNCATE players, changes, used_tickets"));
        // From here until PQputCopyEnd the connection takes row data only, no other commands.
        PQclear(PQexec(c, "COPY players (identity, platform, created_ms, initials, best_score, reached_sequence) FROM STDIN"));
        std::string buffer;
        for (long long i = 0; i < players; ++i) {
            const auto n = static_cast<std::uint64_t>(i + 1);
            // COPY's text format puts tabs between columns and a newline after each row. None of
            // these values can hold a tab, newline or backslash, so nothing needs escaping. The
            // first player has i = 0 and n = 1 and gets initials S0 and sequence 1.
            buffer += seededIdentity(n) + "\tweb\t0\tS" + std::to_string(i % 100) + "\t" + std::to_string(scoreOf()) + "\t" +
                      std::to_string(n) + "\n";
            // Sends about 1 MiB at a time so memory stays small however many players are asked
            // for; the second condition sends the remainder with the last row.
            if (buffer.size() > (1 << 20) || i + 1 == players) {
                PQputCopyData(c, buffer.data(), static_cast<int>(buffer.size()));
                buffer.clear();
            }
        }
        PQputCopyEnd(c, nullptr);
        // The outcome of the whole COPY arrives only now, after the end was sent, so this is where
        // a rejected row shows.
        PGresult* r = PQgetResult(c);
        const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
        if (!ok)
            std::fprintf(stderr, "seeding failed: %s", PQerrorMessage(c));
        PQclear(r);
        // The seeded rows used 1 to players. After setval to players + 1 the next value handed out
        // is one higher, so with 1,000,000 players it is 1,000,002 and cannot repeat a seeded one.
        PQclear(PQexec(c, ("SELECT setval('reached_sequence', " + std::to_string(players + 1) + ")").c_str()));
        // Gives the query planner fresh statistics about the new rows before the load run begins.
        PQclear(PQexec(c, "VACUUM ANALYZE players"));
        PQfinish(c);
        if (!ok)
            return 1;
        std::fprintf(stderr, "seeded %lld players\n", players);
    } else {
    SqliteStorage storage(db);
    std::vector<SqliteStorage::SeedRow> rows;
    // Limits how many rows are held in memory. The last chunk may be shorter: 120,000 players go
    // in as 50,000, 50,000 and 20,000.
    const long long chunk = 50'000;
    for (long long start = 0; start < players; start += chunk) {
        rows.clear();
        for (long long i = start; i < std::min(players, start + chunk); ++i) {
            const auto n = static_cast<std::uint64_t>(i + 1);
            rows.push_back({seededIdentity(n), "S" + std::to_string(i % 100), scoreOf(), n});
        }
        storage.seed(rows);
        std::fprintf(stderr, "\rseeded %lld players", std::min(players, start + chunk));
    }
    std::fprintf(stderr, "\n");
    }

    if (!submits.empty()) {
        std::ofstream out(submits);
        for (long long i = 0; i < submitCount; ++i) {
            // The remainder plus 1 lies between 1 and players, the same numbers the seeding used,
            // so each identity is a seeded one. A player may be drawn more than once.
            const auto id = seededIdentity(static_cast<std::uint64_t>(1 + random() % static_cast<std::uint64_t>(players)));
            const std::int64_t score = scoreOf();
            // The signature depends on the divisor, so --divisor has to match the server that will
            // receive these bodies.
            out << nlohmann::json{{"identity", id},
                                  {"initials", "LD"},
                                  {"score", score},
                                  {"signature", ScoreSignature::compute(id, score, divisor)}}
                       .dump()
                << '\n';
        }
    }
    if (!fetches.empty()) {
        std::ofstream out(fetches);
        // Writes a fixed 10,000 lines; --submit-count does not affect it.
        for (int i = 0; i < 10'000; ++i)
            out << nlohmann::json{{"identity", seededIdentity(1 + random() % static_cast<std::uint64_t>(players))}}.dump()
                << '\n';
    }
    return 0;
}
