/*
 * Takes a request through path, method and body checks before a service is called, and turns the
 * service's result into a status and a body. The field helpers throw a Refused that holds the
 * finished answer, so an endpoint goes on only with checked values; handle catches it, along with
 * storage and other failures. The configuration and the dashboard token can be replaced while
 * requests run: each has its own mutex, held only long enough to take a copy or swap the value.
 */
#include "ApiHandler.h"

#include "AnalyticsDashboard.h"
#include "AnalyticsService.h"
#include "ConfigurationTable.h"
#include "LeaderboardService.h"
#include "RankIndex.h"
#include "ServerLog.h"
#include "Storage.h"

#include <nlohmann/json.hpp>

#include <openssl/crypto.h>
#include <openssl/sha.h>

#include <chrono>
#include <ctime>
#include <algorithm>
#include <cctype>
#include <optional>

namespace orvane::server {

namespace {

using nlohmann::json;

// Carries a ready answer up from the helpers to handle. It does not derive from std::exception, so
// the handlers for failures never take a refusal for one.
struct Refused {
    ApiResponse response;
};

bool isJsonContentType(const std::string& value)
{
    // Parameters go first, then blanks and case: "Application/JSON; charset=utf-8" ends as
    // "application/json". Without a semicolon, find gives npos and substr keeps the whole value.
    std::string type = value.substr(0, value.find(';'));
    type.erase(std::remove_if(type.begin(), type.end(), [](unsigned char c) { return std::isspace(c); }), type.end());
    std::transform(type.begin(), type.end(), type.begin(), [](unsigned char c) { return std::tolower(c); });
    return type == "application/json";
}

json parseBody(const ApiRequest& request)
{
    if (!isJsonContentType(request.contentType))
        throw Refused{ApiHandler::refusal(415, "content type must be application/json")};
    // With exceptions off, malformed text comes back as a discarded value and is answered 400
    // here, instead of reaching handle as an internal error.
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
    // Missing and null both count as absent, while a value of another type is still refused by
    // text. contains is asked first because operator[] on a const object requires the key to
    // exist.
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
    // The parser stores non-negative integers as unsigned and negative ones as signed, so each is
    // read in its own type. An unsigned value above the maximum becomes -1 instead of being cast,
    // and the range check below refuses it.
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
    // The size counts bytes and the ranges are ASCII, so an accented letter fails in any locale.
    // all_of is true for no characters, hence the separate empty check. Case is kept: "aB1" passes
    // unchanged.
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

// Compares digests, so that neither the content nor the length of the token leaks by timing.
bool sameToken(const std::string& sent, const std::string& expected)
{
    unsigned char a[SHA256_DIGEST_LENGTH];
    unsigned char b[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(sent.data()), sent.size(), a);
    SHA256(reinterpret_cast<const unsigned char*>(expected.data()), expected.size(), b);
    return CRYPTO_memcmp(a, b, sizeof a) == 0;
}

// The token of `Authorization: Bearer T`, else of the query's `token=T` (for a browser).
std::string sentToken(const ApiRequest& request)
{
    static const std::string bearer = "Bearer ";
    // compare stops at the end of a shorter header, so an empty one just does not match. A header
    // with the prefix wins over a token in the query.
    if (request.authorization.compare(0, bearer.size(), bearer) == 0)
        return request.authorization.substr(bearer.size());
    const auto q = request.target.find('?');
    if (q == std::string::npos)
        return {};
    std::string query = request.target.substr(q + 1);
    std::size_t at = 0;
    // For "a=1&token=x" the first turn takes "a=1" and moves on to 4, the second takes "token=x"
    // and returns its value. After the last pair the position is size + 1, which ends the loop.
    // The first token pair wins.
    while (at <= query.size()) {
        const auto end = std::min(query.find('&', at), query.size());
        const std::string pair = query.substr(at, end - at);
        if (pair.compare(0, 6, "token=") == 0) {
            std::string out;
            const std::string raw = pair.substr(6);
            for (std::size_t i = 0; i < raw.size(); ++i) {
                // "a%2Bb+c" becomes "a+b c". The length test keeps both digits inside the string
                // and the isxdigit tests keep stoi from throwing; a cut-off escape such as "%4" is
                // copied as it stands.
                if (raw[i] == '%' && i + 2 < raw.size() && std::isxdigit(static_cast<unsigned char>(raw[i + 1])) &&
                    std::isxdigit(static_cast<unsigned char>(raw[i + 2]))) {
                    out += static_cast<char>(std::stoi(raw.substr(i + 1, 2), nullptr, 16));
                    i += 2;
                } else {
                    out += raw[i] == '+' ? ' ' : raw[i];
                }
            }
            return out;
        }
        at = end + 1;
    }
    return {};
}

} // namespace

// The table is copied, so the caller's may go away; the leaderboard is held by reference and must
// outlive the handler.
ApiHandler::ApiHandler(std::string basePath, const ConfigurationTable& configuration, LeaderboardService& leaderboard)
    : base_(std::move(basePath)), configuration_(std::make_shared<const ConfigurationTable>(configuration)),
      leaderboard_(leaderboard)
{
}

void ApiHandler::setConfiguration(const ConfigurationTable& configuration)
{
    // Copying before the lock means requests wait only for the pointer swap. A request that
    // already fetched the old table keeps it alive through its own shared_ptr.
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
    // handle calls this outside its try blocks, so failures must be caught here. The exception's
    // text goes to the log, and the client gets a fixed message.
    try {
        leaderboard_.probe();
        return {200, json{{"status", "ok"}, {"scores", leaderboard_.playerCount()}}.dump()};
    } catch (const std::exception& e) {
        ServerLog::error(std::string("health check failed: ") + e.what());
        return {503, json{{"status", "unavailable"}, {"error", "database unavailable"}}.dump()};
    }
}

// The pointer is not owned and is read without a lock, so set it before requests run and keep the
// service alive as long as the handler. Null makes analytics and dashboard answer 404.
void ApiHandler::setAnalytics(AnalyticsService* analytics) { analytics_ = analytics; }

void ApiHandler::setDashboardToken(const std::string& token)
{
    std::lock_guard lock(tokenMutex_);
    dashboardToken_ = token;
}

ApiResponse ApiHandler::dashboard(const ApiRequest& request) const
{
    // With a copy, the comparison and the report run without the lock, and one request sticks to
    // one token even if it is replaced meanwhile.
    std::string token;
    {
        std::lock_guard lock(tokenMutex_);
        token = dashboardToken_;
    }
    if (token.empty() || !analytics_)
        return refusal(404, "no dashboard here");
    if (request.method != "GET")
        return refusal(405, "use GET");
    if (!sameToken(sentToken(request), token))
        return refusal(401, "operator token required");
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm utc{};
    // gmtime_r fills the local tm, where gmtime would share one buffer between threads.
    gmtime_r(&now, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M", &utc);
    ApiResponse page{200, AnalyticsDashboard::html(analytics_->report(), stamp)};
    page.contentType = "text/html; charset=utf-8";
    return page;
}

ApiResponse ApiHandler::analyticsEvents(const ApiRequest& request) const
{
    if (!analytics_)
        return refusal(404, "no such endpoint");
    if (request.method != "POST")
        return refusal(405, "use POST");
    const json body = parseBody(request);
    AnalyticsBatch batch;
    // Only invalid_argument is put down to the sender; other exceptions go up to handle.
    try {
        batch = AnalyticsService::parse(body);
    } catch (const std::invalid_argument& e) {
        return refusal(400, e.what());
    }
    switch (analytics_->record(batch, request.clientAddress)) {
    case AnalyticsService::Outcome::Stored: return reply({{"accepted", batch.events.size()}});
    // A batch seen before is still a success, so a client that resends after a lost answer is not
    // told of an error.
    case AnalyticsService::Outcome::Duplicate: return reply({{"accepted", 0}, {"duplicate", true}});
    case AnalyticsService::Outcome::RateLimited: return refusal(429, "too many analytics batches, try again later");
    }
    return refusal(400, "bad request");
}

ApiResponse ApiHandler::refusal(int status, const std::string& reason)
{
    return {status, json{{"error", reason}}.dump()};
}

bool ApiHandler::routes(const std::string& target) const
{
    // base_ must end in a slash: "/api/" gives the bare form "/api", while "/apix" matches
    // neither.
    const std::string path = target.substr(0, target.find('?'));
    const std::string bare = base_.substr(0, base_.size() - 1); // "/api" as well as "/api/..."
    return path == "/health" || path == "/dashboard" || path == bare || path.compare(0, base_.size(), base_) == 0;
}

ApiResponse ApiHandler::handle(const ApiRequest& request) const
{
    std::string path = request.target.substr(0, request.target.find('?'));
    if (path == "/health" || path == base_ + "health") {
        if (request.method != "GET")
            return refusal(405, "use GET");
        return health();
    }
    if (path == "/dashboard") {
        // The main try starts further down, so the dashboard needs handlers of its own. It returns
        // its refusals, so Refused is not caught here.
        try {
            return dashboard(request);
        } catch (const StorageUnavailable& e) {
            ServerLog::warn(std::string("dashboard failed: ") + e.what());
            return {503, json{{"error", "service unavailable, try again later"}}.dump()};
        } catch (const std::exception& e) {
            ServerLog::error(std::string("dashboard failed: ") + e.what());
            return {500, json{{"error", "internal error"}}.dump()};
        }
    }
    if (path.compare(0, base_.size(), base_) != 0)
        return refusal(404, "no such endpoint");
    // From here on the path is relative: "/api/run/ticket" becomes "run/ticket".
    path.erase(0, base_.size());

    const bool post = request.method == "POST";
    const bool get = request.method == "GET";
    static const std::string configurationPrefix = "configuration/values/";
    try {
        if (path.compare(0, configurationPrefix.size(), configurationPrefix) == 0) {
            if (!get)
                return refusal(405, "use GET");
            // The local shared_ptr keeps the table alive through a reload while values points into
            // it.
            const auto table = configuration();
            const std::string* values = table->reply(path.substr(configurationPrefix.size()));
            if (!values)
                return refusal(404, "no configuration for that platform");
            return {200, *values};
        }
        // Goes ahead of the list and the POST check because it makes both decisions itself, but
        // stays inside the try for what it throws.
        if (path == "analytics/events")
            return analyticsEvents(request);
        // An unknown path is 404 whatever the method, a known one with the wrong method 405, and
        // the body is parsed only after both. A new POST endpoint needs an entry here as well as
        // its branch below, or it is never reached.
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
            // The reply carries the identity the service returned, not an echo of the one sent.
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

        // The fields are read in this order, so of several bad ones the client hears only about
        // the first.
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
        // An unreachable store is a warning and a 503 that invites a retry; other exceptions are
        // errors and a 500. This handler has to stand before the general one, as the first match
        // is taken.
        ServerLog::warn(std::string("request failed: ") + e.what());
        return {503, json{{"error", "service unavailable, try again later"}}.dump()};
    } catch (const std::exception& e) {
        ServerLog::error(std::string("request failed: ") + e.what());
        return {500, json{{"error", "internal error"}}.dump()};
    }
}

} // namespace orvane::server
