/*
 * Keeps the player's identity, initials, best score and configuration in a key-value store and
 * exchanges them with the backend. The constructor fills the members from the store;
 * sharedInstance then asks for an identity and fresh configuration. Replies arrive in Query
 * callbacks, which check them with IncomingValues before members change. A score is saved locally
 * first and sent only once validateIdentity has an identity to send it under.
 */
#include "orvane/app/services/Leaderboard.h"

#include <chrono>
#include <fstream>

#include "nubo/platform/io/Md5.h"
#include "orvane/app/services/AppEnvironment.h"
#include "orvane/app/services/IncomingValues.h"
#include "orvane/app/services/Query.h"
#include "orvane/app/services/Settings.h"

namespace orvane {

namespace {
std::unique_ptr<Leaderboard>& slot() {
    static std::unique_ptr<Leaderboard> l;
    return l;
}

// Empty means not read yet. The empty object used for a missing file counts as read, so that file
// is not tried again on each use.
std::optional<nlohmann::json>& tablesSlot() {
    static std::optional<nlohmann::json> t;
    return t;
}

nlohmann::json readDefaultTables() {
    auto file = Settings::configDirectory() / "default_configuration.json";
    std::ifstream in(file);
    if (!in) {
        AppEnvironment::debug_log("default configuration " + file.string() + " is missing");
        return nlohmann::json::object();
    }
    // With exceptions off, broken JSON gives a discarded value, which is no object and so takes
    // the branch below.
    auto j = nlohmann::json::parse(in, nullptr, false);
    if (!j.is_object()) {
        AppEnvironment::debug_log("default configuration " + file.string() + " is not a JSON object");
        return nlohmann::json::object();
    }
    return j;
}

// Only text values make up a configuration; anything else a server sends is left out.
Leaderboard::Configuration toConfiguration(const nlohmann::json& object) {
    Leaderboard::Configuration c;
    if (!object.is_object()) return c;
    const auto& settings = Settings::current();
    for (const auto& [key, value] : object.items()) {
        // Counts the values taken so far; entries left out do not use up the limit.
        if (c.size() == IncomingValues::MAX_CONFIGURATION_KEYS) {
            AppEnvironment::debug_log("configuration cut at " + std::to_string(c.size()) + " values");
            break;
        }
        if (!value.is_string() || key.size() > 100) continue;
        // The length limit applies to the text as received, before expand works on it.
        if (auto text = IncomingValues::text(value, IncomingValues::MAX_TEXT, "configuration value " + key))
            c[key] = settings.expand(*text);
    }
    return c;
}

// A stored score; anything unusable counts as no score.
long long storedScore(const std::optional<nlohmann::json>& v) {
    if (!v) return 0;
    return IncomingValues::score(*v, "stored best score").value_or(0);
}

std::optional<double> number(const std::optional<nlohmann::json>& v) {
    if (v && v->is_number()) return v->get<double>();
    return std::nullopt;
}

std::optional<std::string> identityIn(const Query& q) {
    if (!q.succeeded || !q.json || !q.json->is_object()) return std::nullopt;
    auto it = q.json->find("identity");
    if (it == q.json->end()) return std::nullopt;
    return IncomingValues::identity(*it, "identity from the backend");
}
} // namespace

Leaderboard& Leaderboard::sharedInstance() {
    auto& l = slot();
    if (!l) {
        l = std::make_unique<Leaderboard>(nubo::KeyValueStore::named(STORE_NAME));
        // The slot is already filled here, so a call to sharedInstance made during these requests
        // finds this instance instead of building another.
        l->validateIdentity(nullptr);
        l->updateConfigurationValues();
    }
    return *l;
}

void Leaderboard::resetSharedInstance() { slot().reset(); }

double Leaderboard::now() {
    if (wallClock) return wallClock();
    using namespace std::chrono;
    return static_cast<double>(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

void Leaderboard::setDefaultTables(nlohmann::json tables) {
    if (tables.is_null()) {
        tablesSlot().reset(); // read the file again on next use
    } else {
        tablesSlot() = std::move(tables);
    }
}

const nlohmann::json& Leaderboard::defaultTables() {
    auto& t = tablesSlot();
    if (!t) t = readDefaultTables();
    return *t;
}

// Everything but iOS and Android, the desktop included, counts as "web". The name picks both the
// backend's configuration address and the section of the default tables.
std::string Leaderboard::platformName() {
    if (AppEnvironment::isiOS()) return "ios";
    if (AppEnvironment::isAndroid()) return "android";
    return "web";
}

// Hashes the identity, the score and each quotient of dividing the score down to 1 or 0. Score 10
// with divisor 3 adds "10", "3" and "1", so the text is the identity followed by "1031". A divisor
// below 2 adds no quotients: 1 would never end the loop and 0 cannot divide.
std::string Leaderboard::signature(const std::string& identity, long long score, int divisor) {
    std::string text = identity + std::to_string(score);
    if (divisor >= 2) {
        for (long long v = score; v > 1;) {
            v /= divisor;
            text += std::to_string(v);
        }
    }
    return nubo::Md5::hexDigest(text);
}

Leaderboard::Leaderboard(std::shared_ptr<nubo::KeyValueStore> store) : store_(std::move(store)) {
    // An unusable stored identity leaves identity_ empty, so validateIdentity asks for a new one.
    if (auto v = store_->get("identity")) identity_ = IncomingValues::identity(*v, "stored identity");
    if (auto v = store_->get("initials")) initials_ = IncomingValues::initials(*v, "stored initials").value_or("");
    best_score_ = storedScore(store_->get("best_score"));
    loadConfiguration();
}

void Leaderboard::setInitials(const std::string& initials) {
    initials_ = initials;
    store_->set("initials", initials);
    store_->flush();
}

std::optional<nlohmann::json> Leaderboard::replyData(const Query& q) {
    if (q.succeeded && q.json) return IncomingValues::leaderboardReply(*q.json);
    return std::nullopt;
}

void Leaderboard::adoptIdentity(const std::string& identity) {
    // The same identity keeps its best score; a different one starts again from 0, in memory and
    // in the store.
    if (identity_ && *identity_ == identity) return;
    identity_ = identity;
    best_score_ = 0;
    store_->set("identity", identity);
    store_->set("identity_last_validation", now());
    store_->set("best_score", 0);
    store_->flush();
}

// Calls then once there is an identity to work with: at once when the last validation is recent
// enough, otherwise after a reply that carries a usable one. On any other reply then is not
// called.
void Leaderboard::validateIdentity(std::function<void()> then) {
    auto handle = [this, then](Query& q) {
        if (auto id = identityIn(q)) {
            adoptIdentity(*id);
            if (then) then();
        }
    };
    std::string platform = platformName();
    if (!identity_) {
        Query::api("identity/create", nlohmann::json{{"platform", platform}}, handle);
        return;
    }
    auto last = number(store_->get("identity_last_validation"));
    if (!last || now() - *last > IDENTITY_INTERVAL_MS) {
        Query::api("identity/validate", nlohmann::json{{"identity", *identity_}, {"platform", platform}}, handle);
        return;
    }
    if (then) then();
}

void Leaderboard::beginRun() {
    // Cleared before the request, so a ticket from an earlier run cannot go out with this one.
    run_ticket_.reset();
    if (!identity_) return;
    const std::string identity = *identity_;
    Query::api("run/ticket", nlohmann::json{{"identity", identity}}, [this, identity](Query& q) {
        // The identity may have changed while the request was under way; a ticket issued for the
        // old one is dropped.
        if (!q.succeeded || !q.json || !q.json->is_object() || !identity_ || *identity_ != identity) return;
        auto it = q.json->find("ticket");
        if (it != q.json->end()) run_ticket_ = IncomingValues::text(*it, MAX_TICKET_LENGTH, "run ticket");
    });
}

// Saves the score if it beats the best, then sends the stored best, not this run's score: with a
// best of 500, a run of 300 submits 500. When the stored best is 0 there is nothing to submit, and
// the leaderboard is only fetched.
void Leaderboard::submitScore(long long score, DataCallback withData) {
    if (score > best_score_ || best_score_ == 0) {
        best_score_ = score;
        store_->set("best_score", score);
        store_->set("best_score_signature",
                    signature(identity_.value_or(""), score, Settings::current().signature_divisor));
        store_->flush();
    }
    if (storedScore(store_->get("best_score")) > 0) {
        validateIdentity([this, withData] {
            nlohmann::json body{{"identity", identity_.value_or("")},
                                {"initials", initials_},
                                {"score", storedScore(store_->get("best_score"))},
                                {"signature", store_->get("best_score_signature").value_or("")}};
            // A ticket is good for one submit: the run it was issued for ends here.
            if (run_ticket_) body["ticket"] = *run_ticket_;
            run_ticket_.reset();
            Query::api("leaderboard/submit", body, [withData](Query& q) {
                if (withData) withData(replyData(q));
            });
        });
    } else {
        get_data(std::move(withData));
    }
}

void Leaderboard::get_data(DataCallback withData) {
    nlohmann::json body = nlohmann::json::object();
    // Without an identity the request still goes out, just without that member.
    if (identity_) body["identity"] = *identity_;
    Query::api("leaderboard", body, [withData](Query& q) {
        if (withData) withData(replyData(q));
    });
}

std::optional<std::string> Leaderboard::getConfigurationValue(const std::string& key) const {
    auto it = configuration_.find(key);
    if (it == configuration_.end()) return std::nullopt;
    return it->second;
}

void Leaderboard::updateConfigurationIfRequired() {
    auto last = number(store_->get("configuration_last_check"));
    if (!last || now() - *last > CONFIGURATION_INTERVAL_MS) updateConfigurationValues();
}

void Leaderboard::updateConfigurationValues() {
    // Noted before the reply, so after a failed request updateConfigurationIfRequired waits a full
    // interval before trying again.
    store_->set("configuration_last_check", now());
    Query::api("configuration/values/" + platformName(), std::nullopt, [this](Query& q) {
        if (!q.succeeded || !q.json || !q.json->is_object()) return;
        // Stored as received; loadConfiguration applies the limits each time it reads it. A failed
        // reply leaves the present configuration in use.
        store_->set("configuration", *q.json);
        store_->flush();
        loadConfiguration();
    });
}

void Leaderboard::loadConfiguration() {
    auto stored = store_->get("configuration");
    // A stored configuration replaces the default tables whole: a key it lacks is not looked up in
    // the defaults.
    if (stored && stored->is_object()) {
        configuration_ = toConfiguration(*stored);
        return;
    }
    const auto& tables = defaultTables();
    auto it = tables.find(platformName());
    configuration_ = it != tables.end() ? toConfiguration(*it) : Configuration{};
}

} // namespace orvane
