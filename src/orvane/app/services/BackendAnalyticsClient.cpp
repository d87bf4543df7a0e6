/*
 * Stores each event as a JSON line in an open file, seals that file into a numbered batch and
 * posts the batches one at a time, oldest first. append() fills the open file; seal() closes it
 * when it is full, when a timed event or session ends, and at construction. onAnswer() either
 * deletes the batch and sends the next, or sets retry_after_ and keeps it. The folder is the queue
 * itself, so batches left by an earlier run are picked up again.
 */
#include "orvane/app/services/BackendAnalyticsClient.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <random>
#include <sstream>

#include "nubo/platform/host/Clock.h"
#include "orvane/app/services/Query.h"

namespace orvane {

namespace fs = std::filesystem;

namespace {

constexpr const char* kOpenBatch = "open.jsonl";
constexpr const char* kPlayerFile = "player";

// One draw yields up to eight digits, lowest four bits first, so 32 digits take four draws.
std::string randomHex(std::size_t digits) {
    static std::random_device device;
    static const char* const hex = "0123456789abcdef";
    std::string out;
    while (out.size() < digits) {
        auto bits = device();
        for (int i = 0; i < 8 && out.size() < digits; ++i, bits >>= 4) out += hex[bits & 0xf];
    }
    return out;
}

bool isHex32(const std::string& text) {
    return text.size() == 32 &&
           std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Sealed batches are named batch-<sequence>-<id>.json, so that names sort oldest first.
bool isBatchFile(const fs::path& p) {
    const auto name = p.filename().string();
    // The lengths are prefix, sequence, dash, id and extension, 60 characters in all. A leftover
    // .tmp file fails both this and the extension test.
    return name.size() == 6 + 16 + 1 + 32 + 5 && name.rfind("batch-", 0) == 0 && p.extension() == ".json";
}

// Expects a name that passed isBatchFile(); the digits are read as decimal, so 0000000000000012
// gives 12.
std::uint64_t sequenceOf(const fs::path& p) { return std::stoull(p.filename().string().substr(6, 16)); }

// Writes beside the target and renames, so a half-written file never stands under the final name.
// The inner block closes the stream before the rename.
void writeWhole(const fs::path& file, const std::string& text) {
    const fs::path tmp = file.string() + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << text;
        out.flush();
        if (!out) throw std::runtime_error("analytics queue cannot be written");
    }
    fs::rename(tmp, file);
}

} // namespace

BackendAnalyticsClient::BackendAnalyticsClient(fs::path folder, std::function<double()> wallClockMs)
    : folder_(std::move(folder)), wall_clock_(std::move(wallClockMs)) {
    fs::create_directories(folder_);
    {
        std::ifstream in(folder_ / kPlayerFile);
        std::getline(in, player_);
    }
    // A missing or damaged player file fails the check and gets a new number.
    if (!isHex32(player_)) {
        player_ = randomHex(32);
        writeWhole(folder_ / kPlayerFile, player_ + "\n");
    }
    // Events of a game that ended without closing its batch (closed, crashed) go out first.
    seal();
}

BackendAnalyticsClient::~BackendAnalyticsClient() {
    // The answer callback holds a bare `this`, so a pending query is cancelled before the members
    // go.
    if (in_flight_) in_flight_->cancel();
}

double BackendAnalyticsClient::wallNow() const {
    if (wall_clock_) return wall_clock_();
    using namespace std::chrono;
    return static_cast<double>(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

void BackendAnalyticsClient::append(nlohmann::json event) {
    // An event logged outside a session still gets a session id, which later events share until a
    // session starts or ends.
    if (session_.empty()) session_ = randomHex(16);
    event["session"] = session_;
    event["time"] = static_cast<long long>(wallNow());
    {
        std::ofstream out(folder_ / kOpenBatch, std::ios::app | std::ios::binary);
        out << event.dump() << '\n';
        out.flush();
        if (!out) throw std::runtime_error("analytics queue cannot be written");
    }
    if (++open_events_ >= EVENTS_PER_BATCH) seal();
    sendIfDue();
}

void BackendAnalyticsClient::seal() {
    const fs::path open = folder_ / kOpenBatch;
    std::error_code ec;
    if (!fs::exists(open, ec)) return;
    nlohmann::json events = nlohmann::json::array();
    {
        std::ifstream in(open, std::ios::binary);
        std::string line;
        // A line cut short by a crash is dropped, the rest kept.
        while (std::getline(in, line)) {
            auto e = nlohmann::json::parse(line, nullptr, false);
            if (!e.is_discarded() && e.is_object()) events.push_back(std::move(e));
        }
    }
    open_events_ = 0;
    if (!events.empty()) {
        std::uint64_t next = 1;
        // One above the highest waiting number: with 3 and 7 waiting, the next is 8. An empty
        // queue starts again at 1. Zero padding makes name order equal number order.
        for (const auto& b : waitingBatches()) next = std::max(next, sequenceOf(b) + 1);
        char name[64];
        const std::string id = randomHex(32);
        std::snprintf(name, sizeof name, "batch-%016llu-%s.json", static_cast<unsigned long long>(next), id.c_str());
        const nlohmann::json body{{"batch", id}, {"player", player_}, {"events", std::move(events)}};
        writeWhole(folder_ / name, body.dump());
    }
    // Removed only after the batch is in place; if writeWhole() throws, the events are still in
    // the open file.
    fs::remove(open, ec);
    trim();
}

void BackendAnalyticsClient::trim() {
    auto batches = waitingBatches();
    std::uintmax_t total = 0;
    std::error_code ec;
    for (const auto& b : batches) total += fs::file_size(b, ec);
    // Removes from the oldest on until the total fits. With 300000 bytes against the cap of
    // 262144, dropping two batches of 20000 leaves 260000 and the loop stops.
    for (std::size_t i = 0; total > MAX_QUEUE_BYTES && i < batches.size(); ++i) {
        // Never the one on its way: its answer removes it.
        if (in_flight_ && batches[i] == in_flight_batch_) continue;
        // The total is unsigned; the min keeps it from wrapping below zero.
        total -= std::min(total, fs::file_size(batches[i], ec));
        fs::remove(batches[i], ec);
    }
}

std::vector<fs::path> BackendAnalyticsClient::waitingBatches() const {
    std::vector<fs::path> out;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder_, ec))
        if (entry.is_regular_file() && isBatchFile(entry.path())) out.push_back(entry.path());
    std::sort(out.begin(), out.end());
    return out;
}

void BackendAnalyticsClient::sendIfDue() {
    // The wait after a failure applies here but not in sendNow(), which session start and end call
    // directly.
    if (!in_flight_ && nubo::Clock::now() >= retry_after_) sendNow();
}

void BackendAnalyticsClient::sendNow() {
    if (in_flight_) return;
    const auto batches = waitingBatches();
    if (batches.empty()) return;
    const fs::path batch = batches.front();
    std::string text;
    {
        std::ifstream in(batch, std::ios::binary);
        std::ostringstream all;
        all << in.rdbuf();
        text = all.str();
    }
    auto body = nlohmann::json::parse(text, nullptr, false);
    std::error_code ec;
    if (body.is_discarded() || !body.is_object()) {
        fs::remove(batch, ec);  // damaged on disk: it can never be sent
        return sendNow();
    }
    // Remembered so that trim() can pass over this batch.
    in_flight_batch_ = batch;
    in_flight_ = Query::api(PATH, std::move(body), [this, batch](Query& q) { onAnswer(batch, q); });
}

void BackendAnalyticsClient::onAnswer(const fs::path& batch, Query& query) {
    // Must come first: sendNow() below returns at once while in_flight_ is set.
    in_flight_.reset();
    // Taken, or refused for what it is (it would be refused again): either way it is done.
    // No answer, a full server or too many batches: it waits.
    const int status = query.statusCode;
    // A 400 with a JSON body drops the batch; a 429, a 503 or a 404 without JSON keeps it.
    const bool refused = query.json && status >= 400 && status < 500 && status != 408 && status != 429;
    if (query.succeeded || refused) {
        std::error_code ec;
        fs::remove(batch, ec);
        retry_after_ = 0;
        // Each finished batch starts the next, so a backlog empties without new events.
        sendNow();
    } else {
        // No timer is set: the next attempt comes with a later event or a session start or end.
        retry_after_ = nubo::Clock::now() + RETRY_MS;
    }
}

void BackendAnalyticsClient::startSession(const std::string&) {
    // Set before append(), so that session_start already carries the new id.
    session_ = randomHex(16);
    append({{"type", "session_start"}});
    // Back in the foreground: whatever waited goes now.
    sendNow();
}

void BackendAnalyticsClient::endSession() {
    append({{"type", "session_end"}});
    seal();
    sendNow();
    // Cleared last, because append() would otherwise make up a new id for session_end.
    session_.clear();
}

void BackendAnalyticsClient::logEvent(const std::string& name, const nlohmann::json& parameters) {
    nlohmann::json event{{"type", "event"}, {"name", name}};
    // Null or empty parameters are left out of the event.
    if (parameters.is_object() && !parameters.empty()) event["parameters"] = parameters;
    append(std::move(event));
}

void BackendAnalyticsClient::startTimedEvent(const std::string& name) {
    // Starting the same name again replaces the earlier start time.
    timed_started_[name] = nubo::Clock::now();
    append({{"type", "timed_start"}, {"name", name}});
}

void BackendAnalyticsClient::endTimedEvent(const std::string& name) {
    nlohmann::json event{{"type", "timed_end"}, {"name", name}};
    if (auto it = timed_started_.find(name); it != timed_started_.end()) {
        // A start at 1000 and an end at 61000 give 60000. Without a matching start the event goes
        // out with no duration.
        event["duration_ms"] = static_cast<long long>(nubo::Clock::now() - it->second);
        timed_started_.erase(it);
    }
    append(std::move(event));
    // A run has ended: its events go without waiting for more.
    seal();
    sendIfDue();
}

} // namespace orvane
