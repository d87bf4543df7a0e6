#pragma once

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "orvane/app/services/AnalyticsClient.h"

namespace orvane {

// The game's one door to usage analytics. Nothing here may disturb play: every failure of the
// service, or its absence, is ignored without a message.
class Analytics {
public:
    static Analytics& sharedInstance();
    // Tests and ports choose the service; null means none (every call returns quietly).
    static void setClient(std::shared_ptr<AnalyticsClient> client);

    bool enabled = true;

    // `stage` is the display surface, unused by the service itself.
    void foreground(const void* stage = nullptr);
    void background();
    void begin_game();
    void end_game();
    void event(const std::string& name, const nlohmann::json& parameters = nullptr);
    // The game is ending, however it ends: a run's timed event and the session are closed if open.
    void close();

    bool sessionOpen() const { return session_open_; }
    bool gameOpen() const { return game_open_; }

private:
    bool session_open_ = false;
    bool game_open_ = false;
    template <typename F> void guarded(F&& call);
};

} // namespace orvane
