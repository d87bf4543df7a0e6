#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

// Analytics batches as the game sends them, for the server's tests.
namespace analytics_fixture {

inline const std::string PLAYER = "0123456789abcdef0123456789abcdef";

inline nlohmann::json event(const std::string& type, const std::string& name, std::int64_t timeMs,
                            nlohmann::json parameters = nullptr, const std::string& session = "5e55")
{
    nlohmann::json e{{"type", type}, {"session", session}, {"time", timeMs}};
    if (!name.empty())
        e["name"] = name;
    if (!parameters.is_null())
        e["parameters"] = std::move(parameters);
    return e;
}

inline nlohmann::json game(const char* outcome, int id, int difficulty, std::int64_t timeMs,
                           const std::string& session = "5e55")
{
    return event("event", outcome, timeMs, {{"game", id}, {"difficulty", difficulty}}, session);
}

inline nlohmann::json batch(const std::string& id, nlohmann::json events, const std::string& player = PLAYER)
{
    return {{"batch", id}, {"player", player}, {"events", std::move(events)}};
}

// A batch id: 32 hex digits from a number.
inline std::string id(int n)
{
    char text[40];
    std::snprintf(text, sizeof text, "%032x", n);
    return text;
}

// One session of two runs, cut into two batches in the middle of the first run: retail wins
// twice, IT takes the third life; the second run loses sales and is quit. Careers is clicked
// after each run's end, a role is browsed, a share and an unlock follow the game over.
inline std::vector<nlohmann::json> twoRuns(std::int64_t t0, const std::string& session = "5e55",
                                           const std::string& player = PLAYER, int firstId = 1)
{
    using nlohmann::json;
    json first = json::array({
        event("session_start", "", t0, nullptr, session),
        event("event", "play", t0 + 1000, nullptr, session),
        event("timed_start", "play_duration", t0 + 2000, nullptr, session),
        game("success", 0, 1, t0 + 3000, session),  // retail
        game("fail", 8, 1, t0 + 4000, session),     // it
        game("success", 0, 2, t0 + 5000, session),
    });
    json endOfRun = event("timed_end", "play_duration", t0 + 62000, nullptr, session);
    endOfRun["duration_ms"] = 60000;
    json quitRun = event("timed_end", "play_duration", t0 + 100000, nullptr, session);
    quitRun["duration_ms"] = 30000;
    json second = json::array({
        game("fail", 2, 1, t0 + 6000, session),  // hr
        game("fail", 8, 2, t0 + 7000, session),  // it: the third life
        endOfRun,
        event("event", "view_crm", t0 + 63000, nullptr, session),
        event("event", "unlock_job_it", t0 + 63500, nullptr, session),
        event("event", "view_facebook_share", t0 + 64000, nullptr, session),
        event("timed_start", "play_duration", t0 + 70000, nullptr, session),
        game("fail", 4, 1, t0 + 80000, session),  // sales
        quitRun,
        event("event", "quit", t0 + 100001, nullptr, session),
        event("event", "find_out_more", t0 + 110000, {{"role", "legal"}}, session),
        event("event", "view_crm", t0 + 111000, nullptr, session),
        event("session_end", "", t0 + 120000, nullptr, session),
    });
    return {batch(id(firstId), first, player), batch(id(firstId + 1), second, player)};
}

} // namespace analytics_fixture
