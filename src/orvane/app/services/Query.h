#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "nubo/platform/io/HttpTransport.h"

namespace orvane {

// One request to the game's backend and its outcome. The owner is called back exactly once,
// from Query::pollAll() (called once per frame by the app), unless the query is cancelled.
class Query : public std::enable_shared_from_this<Query> {
public:
    using Callback = std::function<void(Query&)>;

    // API_URL + path: a POST with the JSON of `variables` when given (even {}), else a GET.
    static std::shared_ptr<Query> api(const std::string& path, std::optional<nlohmann::json> variables,
                                      Callback onComplete);
    // A ready request; the transfer starts at once.
    static std::shared_ptr<Query> send(nubo::HttpRequest request, Callback onComplete);

    // The base URL of the backend (the setting API_URL), ending in "/".
    static std::string API_URL();
    // Transport events go to the debug log when on (the request log setting).
    static bool debug();

    // The transport every query uses; null restores the libcurl one.
    static void setTransport(std::shared_ptr<nubo::HttpTransport> transport);
    static nubo::HttpTransport& transport();
    // Drives every transfer; the app calls it once per frame.
    static void pollAll();

    void cancel();

    nubo::HttpRequest request;
    std::optional<std::string> data;
    std::optional<nlohmann::json> json;
    int statusCode = 0;
    bool complete = false;
    bool cancelled = false;
    bool succeeded = false;

    Query(nubo::HttpRequest req, Callback onComplete);

private:
    void begin();
    void onStatus(int status);
    void onIoError(const std::string& description);
    void onSecurityError();
    void onReply(const std::string& body);
    void signal();

    Callback onComplete_;
    nubo::HttpTransport::TransferId connection_ = 0;
    bool hasSignalled_ = false;
};

} // namespace orvane
