#include "ApiHandler.h"

#include "ConfigurationTable.h"
#include "LeaderboardService.h"
#include "RankIndex.h"
#include "ServerLog.h"
#include "Storage.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <optional>

namespace orvane::server {

namespace {

using nlohmann::json;

struct Refused {
    ApiResponse response;
};

bool isJsonContentType(const std::string& value)
{
    std::string type = value.substr(0, value.find(';'));
    type.erase(std::remove_if(type.begin(), type.end(), [](unsigned char c) { return std::isspace(c); }), type.end());
    std::transform(type.begin(), type.end(), type.begin(), [](unsigned char c) { return std::tolower(c); });
    return type == "application/json";
}

json parseBody(const ApiRequest& request)
{
    if (!isJsonContentType(request.contentType))
        throw Refused{ApiHandler::refusal(415, "content type must be application/json")};
    json body = json::parse(request.body, nullptr, false);
    if (body.is_discarded())
        throw Refused{ApiHandler::refusal(400, "body is not valid JSON")};
    if (!body.is_object())
        throw Refused{ApiHandler::refusal(400, "body must be a JSON object")};
    return body;
}

std::string text(const json& body, const char* name)
{
    auto it = body.find(name);
    if (it == body.end())
        throw Refused{ApiHandler::refusal(400, std::string("missing ") + name)};
    if (!it->is_string())
        throw Refused{ApiHandler::refusal(400, std::string(name) + " must be text")};
    return it->get<std::string>();
}

std::optional<std::string> optionalText(const json& body, const char* name)
{
    if (!body.contains(name) || body[name].is_null())
        return std::nullopt;
    return text(body, name);
}

std::string platform(const json& body)
{
    std::string value = text(body, "platform");
    if (!ConfigurationTable::isPlatform(value))
        throw Refused{ApiHandler::refusal(400, "platform must be web, ios or android")};
    return value;
}

std::int64_t score(const json& body)
{
    auto it = body.find("score");
    if (it == body.end())
        throw Refused{ApiHandler::refusal(400, "missing score")};
    // Only a JSON integer is a whole number here; 12.0 and "12" are not.
    if (!it->is_number_integer())
        throw Refused{ApiHandler::refusal(400, "score must be a whole number")};
    std::int64_t value = 0;
    if (it->is_number_unsigned()) {
        const auto u = it->get<std::uint64_t>();
        value = u > static_cast<std::uint64_t>(RankIndex::MAX_SCORE) ? -1 : static_cast<std::int64_t>(u);
    } else {
        value = it->get<std::int64_t>();
    }
    if (value < 0 || value > RankIndex::MAX_SCORE)
        throw Refused{ApiHandler::refusal(400, "score must be from 0 to 10000000")};
    return value;
}

std::string initials(const json& body)
{
    std::string value = text(body, "initials");
    const bool ok = !value.empty() && value.size() <= 3 &&
                    std::all_of(value.begin(), value.end(), [](char c) {
                        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
                    });
    if (!ok)
        throw Refused{ApiHandler::refusal(400, "initials must be 1 to 3 letters or digits")};
    return value;
}

ApiResponse reply(const json& data)
{
    return {200, data.dump()};
}

} // namespace

ApiHandler::ApiHandler(std::string basePath, const ConfigurationTable& configuration, LeaderboardService& leaderboard)
    : base_(std::move(basePath)), configuration_(std::make_shared<const ConfigurationTable>(configuration)),
      leaderboard_(leaderboard)
{
}

void ApiHandler::setConfiguration(const ConfigurationTable& configuration)
{
    auto fresh = std::make_shared<const ConfigurationTable>(configuration);
    std::lock_guard lock(configurationMutex_);
    configuration_ = std::move(fresh);
}

std::shared_ptr<const ConfigurationTable> ApiHandler::configuration() const
{
    std::lock_guard lock(configurationMutex_);
    return configuration_;
}

ApiResponse ApiHandler::health() const
{
    try {
        leaderboard_.probe();
        return {200, json{{"status", "ok"}, {"scores", leaderboard_.playerCount()}}.dump()};
    } catch (const std::exception& e) {
        ServerLog::error(std::string("health check failed: ") + e.what());
        return {503, json{{"status", "unavailable"}, {"error", "database unavailable"}}.dump()};
    }
}

ApiResponse ApiHandler::refusal(int status, const std::string& reason)
{
    return {status, json{{"error", reason}}.dump()};
}

ApiResponse ApiHandler::handle(const ApiRequest& request) const
{
    std::string path = request.target.substr(0, request.target.find('?'));
    if (path == "/health" || path == base_ + "health") {
        if (request.method != "GET")
            return refusal(405, "use GET");
        return health();
    }
    if (path.compare(0, base_.size(), base_) != 0)
        return refusal(404, "no such endpoint");
    path.erase(0, base_.size());

    const bool post = request.method == "POST";
    const bool get = request.method == "GET";
    static const std::string configurationPrefix = "configuration/values/";
    try {
        if (path.compare(0, configurationPrefix.size(), configurationPrefix) == 0) {
            if (!get)
                return refusal(405, "use GET");
            const auto table = configuration();
            const std::string* values = table->reply(path.substr(configurationPrefix.size()));
            if (!values)
                return refusal(404, "no configuration for that platform");
            return {200, *values};
        }
        if (path != "identity/create" && path != "identity/validate" && path != "leaderboard/submit" &&
            path != "leaderboard" && path != "run/ticket")
            return refusal(404, "no such endpoint");
        if (!post)
            return refusal(405, "use POST");

        const json body = parseBody(request);
        if (path == "identity/create") {
            const std::string p = platform(body);
            const auto identity = leaderboard_.createIdentity(p, request.clientAddress);
            if (!identity)
                return refusal(429, "too many new identities, try again later");
            return reply({{"identity", *identity}});
        }
        if (path == "identity/validate") {
            const std::string identity = text(body, "identity");
            const std::string p = platform(body);
            const auto known = leaderboard_.validateIdentity(identity, p, request.clientAddress);
            if (!known)
                return refusal(429, "too many new identities, try again later");
            return reply({{"identity", *known}});
        }
        if (path == "run/ticket") {
            const std::string identity = text(body, "identity");
            std::string ticket;
            switch (leaderboard_.issueTicket(identity, request.clientAddress, ticket)) {
            case LeaderboardService::TicketOutcome::Issued: return reply({{"ticket", ticket}});
            case LeaderboardService::TicketOutcome::UnknownIdentity: return refusal(404, "unknown identity");
            case LeaderboardService::TicketOutcome::Banned: return refusal(403, "identity is banned");
            case LeaderboardService::TicketOutcome::RateLimited:
                return refusal(429, "too many runs, try again later");
            }
            return refusal(400, "bad request");
        }
        if (path == "leaderboard")
            return reply(leaderboard_.leaderboardData(optionalText(body, "identity")));

        const std::string identity = text(body, "identity");
        const std::string sentInitials = initials(body);
        const std::int64_t sentScore = score(body);
        const std::string signature = text(body, "signature");
        const auto ticket = optionalText(body, "ticket");
        json data;
        using Outcome = LeaderboardService::SubmitOutcome;
        switch (leaderboard_.submit({identity, sentInitials, sentScore, signature, ticket, request.clientAddress}, data)) {
        case Outcome::Accepted: return reply(data);
        case Outcome::UnknownIdentity: return refusal(404, "unknown identity");
        case Outcome::BadSignature: return refusal(403, "bad signature");
        case Outcome::RateLimited: return refusal(429, "too many submits, try again later");
        case Outcome::Banned: return refusal(403, "identity is banned");
        case Outcome::TicketRequired: return refusal(403, "a run ticket is required");
        case Outcome::BadTicket: return refusal(403, "bad ticket");
        case Outcome::TicketExpired: return refusal(403, "ticket expired");
        case Outcome::TicketUsed: return refusal(409, "ticket already used");
        case Outcome::Implausible: return refusal(422, "score not plausible for the time played");
        }
        return refusal(400, "bad request");
    } catch (const Refused& r) {
        return r.response;
    } catch (const StorageUnavailable& e) {
        ServerLog::warn(std::string("request failed: ") + e.what());
        return {503, json{{"error", "service unavailable, try again later"}}.dump()};
    } catch (const std::exception& e) {
        ServerLog::error(std::string("request failed: ") + e.what());
        return {500, json{{"error", "internal error"}}.dump()};
    }
}

} // namespace orvane::server
