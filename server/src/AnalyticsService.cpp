/*
 * Takes batches of game events and turns them into daily counters. parse() checks the JSON and
 * throws std::invalid_argument at the first thing wrong; record() applies the rate limits, clears
 * out old data and gives count() to Storage as the step that turns events into sums. count() works
 * only on its arguments, where each session's state carries the failures so far and the last
 * ending role from event to event. The retention setting decides which days are purged, which
 * event times are accepted and where report() begins.
 */
#include "AnalyticsService.h"

#include "AnalyticsReport.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <stdexcept>
#include <tuple>

namespace orvane::server {

namespace {

using nlohmann::json;

constexpr std::int64_t DAY_MS = 24LL * 3600 * 1000;
constexpr int FAILURES_TO_END = 3;
constexpr const char* PLAY_DURATION = "play_duration";

bool isHex(const std::string& text, std::size_t low, std::size_t high)
{
    return text.size() >= low && text.size() <= high &&
           std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

bool isName(const std::string& text)
{
    return !text.empty() && text.size() <= 64 &&
           std::all_of(text.begin(), text.end(), [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; });
}

[[noreturn]] void refuse(const std::string& why) { throw std::invalid_argument(why); }

// Ids 0 to 14 name a role by position; anything else keeps its number, so 20 becomes game_20 and
// shows apart from the rest.
std::string roleOfGame(std::int64_t id)
{
    const auto& codes = AnalyticsReport::roleCodes();
    if (id >= 0 && id < static_cast<std::int64_t>(codes.size()))
        return codes[static_cast<std::size_t>(id)];
    return "game_" + std::to_string(id);
}

// Unlike an unknown id, unknown text is folded into other, so that free text in a batch adds no
// subjects of its own.
std::string roleCode(const std::string& code)
{
    const auto& codes = AnalyticsReport::roleCodes();
    return std::find(codes.begin(), codes.end(), code) != codes.end() ? code : "other";
}

} // namespace

AnalyticsService::AnalyticsService(Storage& storage, const ServerSettings& settings)
    : storage_(storage), retentionDays_(static_cast<int>(settings.analyticsRetentionDays)),
      byPlayer_(settings.analyticsBatchesPerPlayer, std::chrono::minutes(1), settings.limiterCapacity),
      byAddress_(settings.analyticsBatchesPerAddress, std::chrono::minutes(1), settings.limiterCapacity)
{
}

void AnalyticsService::applySettings(const ServerSettings& settings)
{
    retentionDays_ = static_cast<int>(settings.analyticsRetentionDays);
    byPlayer_.setLimit(settings.analyticsBatchesPerPlayer);
    byAddress_.setLimit(settings.analyticsBatchesPerAddress);
}

void AnalyticsService::setClock(std::function<std::int64_t()> nowMs) { clock_ = std::move(nowMs); }

std::int64_t AnalyticsService::now() const
{
    if (clock_)
        return clock_();
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

AnalyticsBatch AnalyticsService::parse(const json& body)
{
    AnalyticsBatch batch;
    // Covers the mandatory text members. A body that is not a JSON object is refused here too,
    // since find() on it gives end().
    auto text = [](const json& o, const char* name) -> std::string {
        auto it = o.find(name);
        if (it == o.end())
            refuse(std::string("missing ") + name);
        if (!it->is_string())
            refuse(std::string(name) + " must be text");
        return it->get<std::string>();
    };
    batch.id = text(body, "batch");
    if (!isHex(batch.id, 32, 32))
        refuse("batch must be 32 lower-case hexadecimal digits");
    batch.player = text(body, "player");
    if (!isHex(batch.player, 32, 32))
        refuse("player must be 32 lower-case hexadecimal digits");
    auto events = body.find("events");
    if (events == body.end() || !events->is_array())
        refuse("events must be a list");
    if (events->empty() || events->size() > MAX_EVENTS)
        refuse("events must hold 1 to " + std::to_string(MAX_EVENTS) + " events");
    for (const auto& e : *events) {
        if (!e.is_object())
            refuse("each event must be an object");
        AnalyticsEvent out;
        out.type = text(e, "type");
        const bool named = out.type == "event" || out.type == "timed_start" || out.type == "timed_end";
        if (!named && out.type != "session_start" && out.type != "session_end")
            refuse("unknown event type");
        out.session = text(e, "session");
        if (!isHex(out.session, 1, 32))
            refuse("session must be 1 to 32 lower-case hexadecimal digits");
        auto time = e.find("time");
        if (time == e.end() || !time->is_number_integer() || time->get<std::int64_t>() < 0)
            refuse("time must be a whole number of milliseconds");
        out.timeMs = time->get<std::int64_t>();
        if (named) {
            out.name = text(e, "name");
            if (!isName(out.name))
                refuse("name must be 1 to 64 lower-case letters, digits or _");
        }
        if (auto d = e.find("duration_ms"); d != e.end()) {
            if (!d->is_number_integer() || d->get<std::int64_t>() < 0 || d->get<std::int64_t>() > DAY_MS)
                refuse("duration_ms must be a whole number from 0 to a day");
            out.durationMs = d->get<std::int64_t>();
        }
        if (auto p = e.find("parameters"); p != e.end() && !p->is_null()) {
            if (!p->is_object() || p->size() > 8)
                refuse("parameters must be an object of at most 8 members");
            for (const auto& value : *p) {
                if (!(value.is_string() && value.get<std::string>().size() <= 64) && !value.is_number())
                    refuse("parameter values must be numbers or texts of at most 64 characters");
            }
            if (auto role = p->find("role"); role != p->end() && role->is_string())
                out.role = roleCode(role->get<std::string>());
            // Runs after the role test and so wins over it: role hr with game 4 is booked as
            // sales. A role that is not text is passed over, whereas a game that is not a whole
            // number refuses the batch.
            if (auto game = p->find("game"); game != p->end()) {
                if (!game->is_number_integer())
                    refuse("game must be a whole number");
                out.role = roleOfGame(game->get<std::int64_t>());
            }
            if (auto difficulty = p->find("difficulty"); difficulty != p->end()) {
                if (!difficulty->is_number_integer() || difficulty->get<std::int64_t>() < 0 ||
                    difficulty->get<std::int64_t>() > 100)
                    refuse("difficulty must be a whole number from 0 to 100");
                out.difficulty = difficulty->get<int>();
            }
        }
        batch.events.push_back(std::move(out));
    }
    return batch;
}

// Days are UTC. floor rounds down for times before 1970 as well, and the zero padding lets the
// results be compared as text. 86399999 gives 1970-01-01, 86400000 gives 1970-01-02.
std::string AnalyticsService::dayOf(std::int64_t ms)
{
    using namespace std::chrono;
    const year_month_day ymd{floor<days>(sys_time<milliseconds>(milliseconds(ms)))};
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                  static_cast<unsigned>(ymd.day()));
    return text;
}

// Today is one of the kept days: a retention of 1 gives today, 90 gives the day 89 days back.
std::string AnalyticsService::firstKeptDay() const { return dayOf(now() - (retentionDays_.load() - 1) * DAY_MS); }

// Works through the events in the order of the batch, not by their times, so failures count
// towards a run as they were sent. State already in `sessions` is carried on and updated in place,
// which lets a run span several batches.
void AnalyticsService::count(const AnalyticsBatch& batch, std::vector<std::pair<std::string, AnalyticsSession>>& sessions,
                             std::vector<AnalyticsCount>& counts, std::vector<std::string>& playerDays, std::int64_t nowMs,
                             int retentionDays)
{
    std::map<std::tuple<std::string, std::string, std::string, int>, std::int64_t> sums;
    const std::int64_t oldest = nowMs - static_cast<std::int64_t>(retentionDays - 1) * DAY_MS;
    for (const auto& e : batch.events) {
        // A sender's clock can be wrong. Times up to a day ahead are taken as they are; later
        // ones, and ones older than the retention, are booked under the server's present time, so
        // that they do not land in a day due for removal.
        const std::int64_t at = (e.timeMs > nowMs + DAY_MS || e.timeMs < oldest) ? nowMs : e.timeMs;
        const std::string day = dayOf(at);
        if (std::find(playerDays.begin(), playerDays.end(), day) == playerDays.end())
            playerDays.push_back(day);
        // Equal keys collapse: five quits on one day leave as one row with n = 5.
        auto add = [&](const char* metric, const std::string& subject = {}, int difficulty = -1, std::int64_t n = 1) {
            sums[{day, metric, subject, difficulty}] += n;
        };
        // Looked up afresh for each event, because emplace_back may move the vector's elements and
        // leave an earlier pointer dangling.
        AnalyticsSession* state = nullptr;
        for (auto& s : sessions)
            if (s.first == e.session)
                state = &s.second;
        if (!state)
            state = &sessions.emplace_back(e.session, AnalyticsSession{}).second;

        if (e.type == "session_start") {
            add("sessions");
        } else if (e.type == "timed_start") {
            if (e.name == PLAY_DURATION) {
                add("runs");
                // Only the failures start again; lastEndRole stays, so a careers click during the
                // new run is still credited to the role that ended the previous one.
                state->fails = 0;
            }
        } else if (e.type == "timed_end") {
            // Both sums grow together, since the average is run_ms / timed_runs. A run without a
            // length adds to neither and so does not pull the average down.
            if (e.name == PLAY_DURATION && e.durationMs >= 0) {
                add("run_ms", {}, -1, e.durationMs);
                add("timed_runs");
            }
        } else if (e.type == "event") {
            add("event", e.name);
            if (e.name == "fail" || e.name == "success") {
                const std::string role = e.role.empty() ? "other" : e.role;
                add("play", role, e.difficulty);
                add(e.name == "fail" ? "fail" : "success", role, e.difficulty);
                // The test for equality books one end per run: failures 1 and 2 only count up, 3
                // ends the run, and a 4th before the next start adds no further end. The && keeps
                // successes from touching the counter.
                if (e.name == "fail" && ++state->fails == FAILURES_TO_END) {
                    add("run_end", role);
                    state->lastEndRole = role;
                }
            } else if (e.name == "quit") {
                add("quits");
            } else if (e.name == "view_crm") {
                add("careers", state->lastEndRole);
            } else if (e.name == "find_out_more") {
                add("find_out_more", e.role.empty() ? "other" : e.role);
            } else if (e.name == "view_facebook_share") {
                add("share", "facebook");
            } else if (e.name == "view_twitter_share") {
                add("share", "twitter");
            } else if (e.name.rfind("unlock_", 0) == 0) {
                add("unlock", e.name.substr(7));
            }
        }
    }
    for (const auto& [key, n] : sums)
        counts.push_back({std::get<0>(key), std::get<1>(key), std::get<2>(key), std::get<3>(key), n});
}

AnalyticsService::Outcome AnalyticsService::record(const AnalyticsBatch& batch, const std::string& address)
{
    // An empty address skips its limit. The address is asked first, so a batch it turns away does
    // not reach the player's limiter.
    if (!address.empty() && !byAddress_.allow(address))
        return Outcome::RateLimited;
    if (!byPlayer_.allow(batch.player))
        return Outcome::RateLimited;
    forgetOld();
    // Time and retention are read once, so the whole batch is counted by the same values even if
    // the settings change meanwhile.
    const std::int64_t at = now();
    const int retention = retentionDays_.load();
    const bool stored = storage_.addAnalytics(
        batch, at, [&](const AnalyticsBatch& b, auto& sessions, auto& counts, auto& playerDays) {
            count(b, sessions, counts, playerDays, at, retention);
        });
    return stored ? Outcome::Stored : Outcome::Duplicate;
}

// Starting at the first kept day leaves out older days that the hourly purge has not yet removed.
AnalyticsReport AnalyticsService::report() { return AnalyticsReport::build(storage_, firstKeptDay()); }

void AnalyticsService::forgetOld()
{
    const std::int64_t at = now();
    {
        // At most one purge an hour; 0 stands for none yet, so the first call starts one. The time
        // is set under the lock before the purge, so callers arriving together see it and return,
        // while the storage work itself runs outside the lock.
        std::lock_guard lock(purgeMutex_);
        if (lastPurgeMs_ && at - lastPurgeMs_ < 3600 * 1000)
            return;
        lastPurgeMs_ = at;
    }
    // Batch ids live as long as the counts they went into; a session's state only while it
    // may still send (two days).
    storage_.forgetAnalyticsBefore(firstKeptDay(), at - retentionDays_.load() * DAY_MS, at - 2 * DAY_MS);
}

} // namespace orvane::server
