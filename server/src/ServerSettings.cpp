/*
 * Reads the operator's JSON settings into a ServerSettings, refusing the whole text at the first
 * thing that is wrong. load fetches the file and hands its text to fromText, which checks the
 * names first and then the values, starting from the defaults in the struct. A result is returned
 * only once everything has passed, so a caller that reads the file again can keep its old settings
 * when an exception comes.
 */
#include "ServerSettings.h"

#include <nlohmann/json.hpp>

#include <boost/asio/ip/address.hpp>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace orvane::server {

namespace {

// Copies one whole number into out when the member is there and leaves the default when it is not.
// The type test comes first: -1, 30.0 and "30" are not unsigned JSON numbers and are refused. The
// range is compared in 64 bits, before the cast to size_t could cut anything off.
void readCount(const nlohmann::json& doc, const char* name, std::size_t& out, std::size_t low, std::size_t high)
{
    auto it = doc.find(name);
    if (it == doc.end())
        return;
    if (!it->is_number_unsigned() || it->get<std::uint64_t>() < low || it->get<std::uint64_t>() > high)
        throw std::runtime_error(std::string(name) + " must be a whole number from " + std::to_string(low) + " to " +
                                 std::to_string(high));
    out = static_cast<std::size_t>(it->get<std::uint64_t>());
}

} // namespace

ServerSettings ServerSettings::fromText(const std::string& text)
{
    // The last argument turns parse exceptions off; broken JSON gives a discarded value instead,
    // which is tested together with the wrong top-level type.
    const auto doc = nlohmann::json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object())
        throw std::runtime_error("not a JSON object");
    // A misspelt name is refused instead of leaving its default in force unnoticed. A new setting
    // must be added here as well as read below.
    static const char* const known[] = {"require_ticket", "trusted_proxies", "submits_per_identity",
                                        "submits_per_address", "tickets_per_identity", "tickets_per_address",
                                        "new_identities_per_address", "limiter_capacity", "max_connections",
                                        "max_connections_per_address", "analytics_batches_per_player",
                                        "analytics_batches_per_address", "analytics_retention_days",
                                        "dashboard_token"};
    for (const auto& [key, value] : doc.items()) {
        bool ok = false;
        for (const char* k : known)
            ok = ok || key == k;
        if (!ok)
            throw std::runtime_error("unknown setting " + key);
    }
    ServerSettings s;
    if (auto it = doc.find("require_ticket"); it != doc.end()) {
        if (!it->is_boolean())
            throw std::runtime_error("require_ticket must be true or false");
        s.requireTicket = it->get<bool>();
    }
    if (auto it = doc.find("trusted_proxies"); it != doc.end()) {
        if (!it->is_array())
            throw std::runtime_error("trusted_proxies must be a list of addresses");
        for (const auto& a : *it) {
            boost::system::error_code ec;
            // The string test guards the get, which would throw its own error for a number. The
            // comma then parses the address and yields ec as the condition.
            if (!a.is_string() || (boost::asio::ip::make_address(a.get<std::string>(), ec), ec))
                throw std::runtime_error("trusted_proxies holds something that is not an IP address");
            // Stores the address in the library's own spelling, so different ways to write one
            // IPv6 address end up as the same text.
            s.trustedProxies.push_back(boost::asio::ip::make_address(a.get<std::string>()).to_string());
        }
    }
    readCount(doc, "submits_per_identity", s.submitsPerIdentity, 1, 100'000);
    readCount(doc, "submits_per_address", s.submitsPerAddress, 1, 1'000'000);
    readCount(doc, "tickets_per_identity", s.ticketsPerIdentity, 1, 100'000);
    readCount(doc, "tickets_per_address", s.ticketsPerAddress, 1, 1'000'000);
    readCount(doc, "new_identities_per_address", s.newIdentitiesPerAddress, 1, 1'000'000);
    readCount(doc, "limiter_capacity", s.limiterCapacity, 16, 10'000'000);
    readCount(doc, "max_connections", s.maxConnections, 8, 1'000'000);
    readCount(doc, "max_connections_per_address", s.maxConnectionsPerAddress, 1, 1'000'000);
    readCount(doc, "analytics_batches_per_player", s.analyticsBatchesPerPlayer, 1, 100'000);
    readCount(doc, "analytics_batches_per_address", s.analyticsBatchesPerAddress, 1, 1'000'000);
    readCount(doc, "analytics_retention_days", s.analyticsRetentionDays, 1, 3650);
    if (auto it = doc.find("dashboard_token"); it != doc.end()) {
        // A guessable token would open the campaign's figures to anyone.
        if (!it->is_string() || it->get<std::string>().size() < 16 || it->get<std::string>().size() > 256)
            throw std::runtime_error("dashboard_token must be a text of 16 to 256 characters");
        s.dashboardToken = it->get<std::string>();
    }
    return s;
}

ServerSettings ServerSettings::load(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read settings file " + path);
    std::ostringstream text;
    text << in.rdbuf();
    // fromText knows only the member at fault, so the path is put in front of its message here.
    try {
        return fromText(text.str());
    } catch (const std::exception& e) {
        throw std::runtime_error("settings file " + path + ": " + e.what());
    }
}

} // namespace orvane::server
