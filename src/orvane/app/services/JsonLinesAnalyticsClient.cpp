/*
 * Builds one JSON object per analytics call and appends it to the log through write, which stamps
 * the time. Timed events use a second clock: their start is remembered by name, and the end call
 * turns it into a duration.
 */
#include "orvane/app/services/JsonLinesAnalyticsClient.h"

#include <chrono>
#include <fstream>

#include "nubo/platform/host/Clock.h"

namespace orvane {

JsonLinesAnalyticsClient::JsonLinesAnalyticsClient(std::filesystem::path file, std::function<double()> clockMs)
    : file_(std::move(file)), clock_(std::move(clockMs)) {}

double JsonLinesAnalyticsClient::nowMs() const { return clock_ ? clock_() : nubo::Clock::now(); }

void JsonLinesAnalyticsClient::write(nlohmann::json line) {
    using namespace std::chrono;
    line["time"] = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    // Opened for each line and closed on return, so earlier lines stay and no handle is held
    // between calls.
    std::ofstream out(file_, std::ios::app);
    if (!out) throw std::runtime_error("analytics log cannot be opened");
    out << line.dump() << '\n';
}

void JsonLinesAnalyticsClient::startSession(const std::string&) { write({{"type", "session_start"}}); }

void JsonLinesAnalyticsClient::endSession() { write({{"type", "session_end"}}); }

void JsonLinesAnalyticsClient::logEvent(const std::string& name, const nlohmann::json& parameters) {
    nlohmann::json line{{"type", "event"}, {"name", name}};
    if (parameters.is_object() && !parameters.empty()) line["parameters"] = parameters;
    write(std::move(line));
}

void JsonLinesAnalyticsClient::startTimedEvent(const std::string& name) {
    // A second start under the same name restarts the timing.
    timed_started_[name] = nowMs();
    write({{"type", "timed_start"}, {"name", name}});
}

void JsonLinesAnalyticsClient::endTimedEvent(const std::string& name) {
    nlohmann::json line{{"type", "timed_end"}, {"name", name}};
    // An end without a start is still written, only without a duration. From 1000.0 to 1250.7
    // gives 250.
    if (auto it = timed_started_.find(name); it != timed_started_.end()) {
        line["duration_ms"] = static_cast<long long>(nowMs() - it->second);
        timed_started_.erase(it);
    }
    write(std::move(line));
}

} // namespace orvane
