/*
 * Passes session, run and custom events to one AnalyticsClient and keeps its exceptions away from
 * the game. The calls go through guarded(), which gets the receiver from client(); that builds it
 * from Settings on first use unless setClient() chose one earlier. Two flags remember an open
 * session and an open run, so close() ends just what is still open.
 */
#include "orvane/app/services/Analytics.h"

#include "nubo/platform/io/DataDirectory.h"
#include "orvane/app/services/BackendAnalyticsClient.h"
#include "orvane/app/services/FanOutAnalyticsClient.h"
#include "orvane/app/services/JsonLinesAnalyticsClient.h"
#include "orvane/app/services/Settings.h"

namespace orvane {

namespace {
constexpr const char* kPlayDuration = "play_duration";

// A null client is a valid choice, so `chosen` records separately that the decision was made and
// is not repeated.
struct ClientSlot {
    bool chosen = false;
    std::shared_ptr<AnalyticsClient> client;
};

ClientSlot& clientSlot() {
    static ClientSlot s;
    return s;
}

AnalyticsClient* client() {
    auto& s = clientSlot();
    if (!s.chosen) {
        s.chosen = true;
        std::vector<std::shared_ptr<AnalyticsClient>> clients;
        const auto& settings = Settings::current();
        const auto dir = nubo::DataDirectory::path();
        // Each client has its own try: if one constructor throws, the other client can still be
        // used.
        try {
            if (settings.analytics_send) clients.push_back(std::make_shared<BackendAnalyticsClient>(dir / "analytics_queue"));
        } catch (...) {
        }
        try {
            // For development: the same events in a file one can read.
            if (settings.analytics_file) clients.push_back(std::make_shared<JsonLinesAnalyticsClient>(dir / "analytics.jsonl"));
        } catch (...) {
        }
        if (clients.size() == 1) s.client = clients.front();
        else if (!clients.empty()) s.client = std::make_shared<FanOutAnalyticsClient>(std::move(clients));
    }
    return s.client.get();
}
} // namespace

Analytics& Analytics::sharedInstance() {
    static Analytics a;
    return a;
}

void Analytics::setClient(std::shared_ptr<AnalyticsClient> c) {
    auto& s = clientSlot();
    s.chosen = true;
    s.client = std::move(c);
}

// `enabled` is tested before client(), so nothing is built while analytics is off.
template <typename F> void Analytics::guarded(F&& call) {
    if (!enabled) return;
    try {
        if (auto* c = client()) call(*c);
    } catch (...) {
        // Analytics never stops the game.
    }
}

void Analytics::foreground(const void*) {
    session_open_ = true;
    guarded([](AnalyticsClient& c) { c.startSession(Settings::current().analytics_key); });
}

void Analytics::background() {
    session_open_ = false;
    guarded([](AnalyticsClient& c) { c.endSession(); });
}

void Analytics::begin_game() {
    game_open_ = true;
    guarded([](AnalyticsClient& c) { c.startTimedEvent(kPlayDuration); });
}

void Analytics::end_game() {
    game_open_ = false;
    guarded([](AnalyticsClient& c) { c.endTimedEvent(kPlayDuration); });
}

void Analytics::close() {
    // The run ends before the session, so its closing event still belongs to that session.
    if (game_open_) end_game();
    if (session_open_) background();
}

void Analytics::event(const std::string& name, const nlohmann::json& parameters) {
    guarded([&](AnalyticsClient& c) { c.logEvent(name, parameters); });
}

} // namespace orvane
