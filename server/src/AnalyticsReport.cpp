/*
 * Adds counter rows up into the campaign's figures and prints them as aligned text or as CSV.
 * build() reads the rows from Storage and hands them to fromCounts(), which needs no database and
 * books each row twice through the same function, once under its day and once in the total. text()
 * and csv() then only read the finished report. The metric names matched here have to be the ones
 * that AnalyticsService::count() writes.
 */
#include "AnalyticsReport.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <sstream>

namespace orvane::server {

namespace {

// Routes a row by its metric name; a name not listed changes nothing. Map entries made by the
// subscript operator start at zero, so a first sighting needs no special case.
void addCount(AnalyticsReport::Totals& t, AnalyticsReport::Breakdown& b, const AnalyticsCount& c)
{
    const std::string& m = c.metric;
    // Slot 0 is plays, 1 successes, 2 failures, the order that the output loops and headings
    // depend on. Plays arrive as rows of their own and are not derived from the other two.
    auto outcome = [&](int slot) {
        b.byRole[c.subject][slot] += c.n;
        b.byDifficulty[c.difficulty][slot] += c.n;
        b.byRoleAndDifficulty[{c.subject, c.difficulty}][slot] += c.n;
    };
    if (m == "sessions") t.sessions += c.n;
    else if (m == "runs") t.runs += c.n;
    else if (m == "run_ms") t.runMs += c.n;
    else if (m == "timed_runs") t.timedRuns += c.n;
    else if (m == "quits") t.quits += c.n;
    else if (m == "play") outcome(0);
    else if (m == "success") outcome(1);
    else if (m == "fail") outcome(2);
    else if (m == "run_end") {
        t.gameovers += c.n;
        b.runEnds[c.subject] += c.n;
    } else if (m == "careers") {
        t.careers += c.n;
        b.careers[c.subject] += c.n;
    } else if (m == "find_out_more") b.findOutMore[c.subject] += c.n;
    else if (m == "share") b.shares[c.subject] += c.n;
    else if (m == "unlock") b.unlocks[c.subject] += c.n;
    else if (m == "event") b.events[c.subject] += c.n;
}

std::string seconds(double s)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", s);
    return text;
}

void csvTotals(std::ostringstream& out, const std::string& scope, const AnalyticsReport::Totals& t)
{
    // Subject and difficulty stay empty in these rows, so 42 runs in all read total,runs,,,42.
    auto line = [&](const char* metric, const std::string& value) { out << scope << ',' << metric << ",,," << value << '\n'; };
    line("sessions", std::to_string(t.sessions));
    line("players", std::to_string(t.players));
    line("runs", std::to_string(t.runs));
    line("average_run_seconds", seconds(t.averageRunSeconds()));
    line("gameovers", std::to_string(t.gameovers));
    line("quits", std::to_string(t.quits));
    line("careers_clicks", std::to_string(t.careers));
}

// Each play shows up in three groups of rows: by role, by difficulty and by both. Whoever adds up
// the plays of a scope must pick one group. Subjects are written without quoting, so they must
// hold no comma or line break.
void csvBreakdown(std::ostringstream& out, const std::string& scope, const AnalyticsReport::Breakdown& b)
{
    static const char* const outcomes[] = {"plays", "successes", "failures"};
    for (const auto& [role, o] : b.byRole)
        for (int i = 0; i < 3; ++i)
            out << scope << ',' << outcomes[i] << ',' << role << ",," << o[i] << '\n';
    for (const auto& [difficulty, o] : b.byDifficulty)
        for (int i = 0; i < 3; ++i)
            out << scope << ',' << outcomes[i] << ",," << difficulty << ',' << o[i] << '\n';
    for (const auto& [key, o] : b.byRoleAndDifficulty)
        for (int i = 0; i < 3; ++i)
            out << scope << ',' << outcomes[i] << ',' << key.first << ',' << key.second << ',' << o[i] << '\n';
    auto each = [&](const char* metric, const std::map<std::string, std::int64_t>& m) {
        for (const auto& [subject, n] : m)
            out << scope << ',' << metric << ',' << subject << ",," << n << '\n';
    };
    each("run_ends", b.runEnds);
    each("careers_clicks", b.careers);
    each("find_out_more", b.findOutMore);
    each("shares", b.shares);
    each("unlocks", b.unlocks);
    each("events", b.events);
}

} // namespace

const std::vector<std::string>& AnalyticsReport::roleCodes()
{
    // The position in this list is the game's numeric id: roleOfGame() in AnalyticsService.cpp
    // reads id 2 as hr. Reordering the list, or inserting in the middle, would book later plays
    // under the wrong role.
    static const std::vector<std::string> codes{
        "retail", "marketing",   "hr",      "field_services", "sales",         "customer_service",  "legal",
        "engineering", "it",     "finance", "exec_support",   "procurement",   "digital",           "corporate_affairs",
        "managed_services"};
    return codes;
}

AnalyticsReport AnalyticsReport::build(Storage& storage, const std::string& fromDay)
{
    std::int64_t players = 0;
    // Fills `players` as well as giving the days, so it has to run before the call below passes
    // that value on. Both queries get the same first day, so that counts and players cover one
    // period.
    const auto perDay = storage.playersPerDay(fromDay, players);
    return fromCounts(storage.analyticsCounts(fromDay), perDay, players);
}

AnalyticsReport AnalyticsReport::fromCounts(const std::vector<AnalyticsCount>& counts,
                                            const std::vector<std::pair<std::string, std::int64_t>>& playersPerDay,
                                            std::int64_t players)
{
    AnalyticsReport r;
    // Sorted by key, and YYYY-MM-DD sorts as text in date order, so the report's days come out
    // oldest first.
    std::map<std::string, Day> days;
    for (const auto& c : counts) {
        Day& d = days[c.day];
        d.day = c.day;
        addCount(d.totals, d.breakdown, c);
        addCount(r.total, r.breakdown, c);
    }
    for (const auto& [day, n] : playersPerDay) {
        Day& d = days[day];
        d.day = day;
        d.totals.players = n;
    }
    // Taken as handed in and not summed over the days, because a player seen on three days counts
    // on each of them.
    r.total.players = players;
    for (auto& [day, d] : days)
        r.days.push_back(std::move(d));
    return r;
}

// The fixed codes come first even with no plays, then additions such as other or game_20. The
// empty subject of a careers click with no ended run is left out. Run ends need no pass of their
// own: the failure that ends a run is also booked as a play of the same role.
std::vector<std::string> AnalyticsReport::roles() const
{
    std::vector<std::string> out = roleCodes();
    std::set<std::string> seen;
    auto add = [&](const std::string& role) {
        if (!role.empty() && std::find(out.begin(), out.end(), role) == out.end() && seen.insert(role).second)
            out.push_back(role);
    };
    for (const auto& [role, o] : breakdown.byRole)
        add(role);
    for (const auto& [role, n] : breakdown.findOutMore)
        add(role);
    for (const auto& [role, n] : breakdown.careers)
        add(role);
    return out;
}

std::string AnalyticsReport::text() const
{
    std::ostringstream out;
    char line[256];
    out << "Totals\n";
    std::snprintf(line, sizeof line,
                  "  sessions %lld  players %lld  runs %lld  average run %ss  game overs %lld  quits %lld  careers clicks %lld\n",
                  static_cast<long long>(total.sessions), static_cast<long long>(total.players),
                  static_cast<long long>(total.runs), seconds(total.averageRunSeconds()).c_str(),
                  static_cast<long long>(total.gameovers), static_cast<long long>(total.quits),
                  static_cast<long long>(total.careers));
    out << line << "\nPer day\n";
    // The widths here and in the row format below must match, or the columns drift away from their
    // headings.
    std::snprintf(line, sizeof line, "  %-10s %9s %9s %9s %9s %10s %9s\n", "day", "sessions", "players", "runs",
                  "avg run s", "game overs", "careers");
    out << line;
    for (const auto& d : days) {
        std::snprintf(line, sizeof line, "  %-10s %9lld %9lld %9lld %9s %10lld %9lld\n", d.day.c_str(),
                      static_cast<long long>(d.totals.sessions), static_cast<long long>(d.totals.players),
                      static_cast<long long>(d.totals.runs), seconds(d.totals.averageRunSeconds()).c_str(),
                      static_cast<long long>(d.totals.gameovers), static_cast<long long>(d.totals.careers));
        out << line;
    }
    // Looks up without inserting, which the const maps would not allow, and gives 0 for a missing
    // key.
    auto get = [](const auto& m, const auto& key) -> std::int64_t {
        auto it = m.find(key);
        return it == m.end() ? 0 : it->second;
    };
    out << "\nPer role\n";
    std::snprintf(line, sizeof line, "  %-18s %7s %9s %8s %9s %8s %13s\n", "role", "plays", "successes", "failures",
                  "run ends", "careers", "find out more");
    out << line;
    for (const auto& role : roles()) {
        const auto it = breakdown.byRole.find(role);
        const Outcomes o = it == breakdown.byRole.end() ? Outcomes{} : it->second;
        std::snprintf(line, sizeof line, "  %-18s %7lld %9lld %8lld %9lld %8lld %13lld\n", role.c_str(),
                      static_cast<long long>(o[0]), static_cast<long long>(o[1]), static_cast<long long>(o[2]),
                      static_cast<long long>(get(breakdown.runEnds, role)),
                      static_cast<long long>(get(breakdown.careers, role)),
                      static_cast<long long>(get(breakdown.findOutMore, role)));
        out << line;
    }
    // roles() skips the empty subject, so without this line the careers column would add up to
    // less than the total above.
    if (const auto n = get(breakdown.careers, std::string()); n) {
        std::snprintf(line, sizeof line, "  careers clicks with no run ended before them: %lld\n", static_cast<long long>(n));
        out << line;
    }
    out << "\nPer difficulty\n";
    std::snprintf(line, sizeof line, "  %-10s %7s %9s %8s\n", "difficulty", "plays", "successes", "failures");
    out << line;
    for (const auto& [difficulty, o] : breakdown.byDifficulty) {
        std::snprintf(line, sizeof line, "  %-10d %7lld %9lld %8lld\n", difficulty, static_cast<long long>(o[0]),
                      static_cast<long long>(o[1]), static_cast<long long>(o[2]));
        out << line;
    }
    out << "\nShares\n";
    for (const auto& [network, n] : breakdown.shares)
        out << "  " << network << ' ' << n << '\n';
    out << "\nUnlocks reached\n";
    for (const auto& [unlock, n] : breakdown.unlocks)
        out << "  " << unlock << ' ' << n << '\n';
    return out.str();
}

std::string AnalyticsReport::csv() const
{
    std::ostringstream out;
    out << "scope,metric,subject,difficulty,value\n";
    csvTotals(out, "total", total);
    csvBreakdown(out, "total", breakdown);
    // The same two functions write every scope, so a day's rows differ in shape from the total's
    // only in the first field.
    for (const auto& d : days) {
        csvTotals(out, d.day, d.totals);
        csvBreakdown(out, d.day, d.breakdown);
    }
    return out.str();
}

} // namespace orvane::server
