/*
 * Checks the configuration text and expands it once, at load, into one JSON string per platform,
 * so that a lookup only hands out a pointer. Loading is all or nothing: the first missing table or
 * non-text value throws before a table is returned.
 */
#include "ConfigurationTable.h"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace orvane::server {

namespace {

// Used both to check names and to decide which tables the file must have, so a name added here
// makes files without its table fail to load.
const char* const PLATFORMS[] = {"web", "ios", "android"};

void replaceAll(std::string& text, const std::string& from, const std::string& to)
{
    // The search resumes behind the inserted text, so a replacement that contains the pattern is
    // not expanded again: "a" to "aa" turns "aba" into "aabaa". The pattern must not be empty,
    // since that would match without end.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

std::string environment(const char* name, const char* fallback)
{
    const char* value = std::getenv(name);
    // A variable that is set but empty counts as unset.
    return value && *value ? value : fallback;
}

} // namespace

bool ConfigurationTable::isPlatform(const std::string& name)
{
    for (const char* p : PLATFORMS) {
        if (name == p)
            return true;
    }
    return false;
}

ConfigurationTable ConfigurationTable::load(const std::string& path, const Placeholders& placeholders)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read configuration file " + path);
    std::ostringstream text;
    text << in.rdbuf();
    try {
        return fromText(text.str(), placeholders);
    } catch (const std::exception& e) {
        // Adds the path to the reason, which fromText does not know.
        throw std::runtime_error("configuration file " + path + ": " + e.what());
    }
}

ConfigurationTable ConfigurationTable::fromText(const std::string& text, const Placeholders& placeholders)
{
    nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object())
        throw std::runtime_error("not a JSON object");
    ConfigurationTable table;
    // Goes by the known platforms, so other top-level keys in the file are ignored.
    for (const char* platform : PLATFORMS) {
        auto it = doc.find(platform);
        if (it == doc.end() || !it->is_object())
            throw std::runtime_error(std::string("no table for platform \"") + platform + "\"");
        nlohmann::json values = nlohmann::json::object();
        for (auto& [key, value] : it->items()) {
            if (!value.is_string())
                throw std::runtime_error(std::string("value of \"") + key + "\" for \"" + platform + "\" is not text");
            std::string expanded = value.get<std::string>();
            replaceAll(expanded, "{careers_site}", placeholders.careersSite);
            replaceAll(expanded, "{game_url}", placeholders.gameUrl);
            values[key] = expanded;
        }
        table.replies_[platform] = values.dump();
    }
    return table;
}

std::string ConfigurationTable::defaultPath(const std::string& executablePath)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    // Resolves links, so the search starts beside the real executable. The error_code form does
    // not throw; on failure the path is empty and the candidates become relative to the working
    // directory.
    const fs::path exe = fs::weakly_canonical(fs::path(executablePath), ec);
    const fs::path dir = exe.parent_path();
    // An installed server carries the file beside it or in the game's baked assets.
    for (const fs::path& candidate : {dir / "default_configuration.json",
                                      dir / ".." / "game" / "config" / "default_configuration.json"}) {
        if (fs::exists(candidate, ec))
            return candidate.string();
    }
#ifdef ORVANE_SOURCE_CONFIGURATION
    // Returned without checking that it exists; load reports a missing file.
    return ORVANE_SOURCE_CONFIGURATION;
#else
    return (dir / "default_configuration.json").string();
#endif
}

ConfigurationTable::Placeholders ConfigurationTable::placeholdersFromEnvironment()
{
    return {environment("ORVANE_CAREERS_SITE", "https://careers.orvane.example"),
            environment("ORVANE_GAME_URL", "https://play.orvane.example")};
}

const std::string* ConfigurationTable::reply(const std::string& platform) const
{
    // The pointer leads into the map, so it is valid only while this table lives.
    auto it = replies_.find(platform);
    return it == replies_.end() ? nullptr : &it->second;
}

} // namespace orvane::server
