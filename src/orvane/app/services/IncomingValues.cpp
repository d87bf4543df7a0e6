/*
 * Turns JSON from outside into plain values the game can hold. Each reader checks the kind of a
 * value before its range or length; what cannot be used is logged through refuse and comes back
 * empty, so the caller picks the default. leaderboardReply builds a new object from such readers,
 * so members it does not name are left behind. Nothing is kept between calls.
 */
#include "orvane/app/services/IncomingValues.h"

#include <cctype>
#include <cmath>

#include "orvane/app/services/AppEnvironment.h"

namespace orvane {

namespace {
void refuse(std::string_view what, std::string_view why) {
    AppEnvironment::debug_log(std::string(what) + " ignored: " + std::string(why));
}

// Whole numbers from any JSON number without undefined conversions.
std::optional<long double> numeric(const nlohmann::json& v) {
    // Tested before the signed case because is_number_integer also holds for unsigned numbers, and
    // one above the long long range would not survive that conversion.
    if (v.is_number_unsigned()) return static_cast<long double>(v.get<unsigned long long>());
    if (v.is_number_integer()) return static_cast<long double>(v.get<long long>());
    if (v.is_number_float()) {
        const double d = v.get<double>();
        // A NaN compares false with both bounds, so it would pass the callers' range checks and
        // reach the integer cast.
        if (!std::isfinite(d)) return std::nullopt;
        return std::trunc(static_cast<long double>(d));
    }
    return std::nullopt;
}
} // namespace

std::optional<long long> IncomingValues::score(const nlohmann::json& v, std::string_view what) {
    auto n = numeric(v);
    // The range is checked after the cut and before the cast: 10000000.9 has become 10000000 and
    // passes, 10000001 is refused.
    if (!n || *n < 0 || *n > MAX_SCORE) {
        refuse(what, "not a score from 0 to 10000000");
        return std::nullopt;
    }
    return static_cast<long long>(*n);
}

std::optional<int> IncomingValues::wholeNumber(const nlohmann::json& v, int lo, int hi, std::string_view what) {
    auto n = numeric(v);
    if (!n || *n < lo || *n > hi) {
        refuse(what, "not a whole number from " + std::to_string(lo) + " to " + std::to_string(hi));
        return std::nullopt;
    }
    return static_cast<int>(*n);
}

std::optional<std::string> IncomingValues::initials(const nlohmann::json& v, std::string_view what) {
    if (!v.is_string()) {
        refuse(what, "not text");
        return std::nullopt;
    }
    std::string out;
    for (unsigned char c : v.get_ref<const std::string&>()) {
        if (out.size() == INITIALS_LENGTH) break;
        // "a-b7c" gives "AB7". The 0x80 test drops the bytes of multi-byte characters whatever the
        // locale says of them.
        if (std::isalnum(c) && c < 0x80) out += static_cast<char>(std::toupper(c));
    }
    if (out.empty()) {
        refuse(what, "no letters or digits");
        return std::nullopt;
    }
    return out;
}

std::string IncomingValues::cutToCharacters(const std::string& text, std::size_t max) {
    if (text.size() <= max) return text;
    // text[max] exists because the text is longer than max, and it is the first byte left out.
    // With "aé" (3 bytes) and max 2 it is a continuation byte, so the end moves back to 1 and "a"
    // is left.
    std::size_t end = max;
    // Back off continuation bytes so a character is never split.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

std::optional<std::string> IncomingValues::text(const nlohmann::json& v, std::size_t max, std::string_view what) {
    if (!v.is_string()) {
        refuse(what, "not text");
        return std::nullopt;
    }
    const auto& s = v.get_ref<const std::string&>();
    if (s.size() > max) {
        // Unlike the other refusals, text over the limit is logged but still returned, shortened.
        refuse(what, "longer than " + std::to_string(max) + " bytes, cut");
        return cutToCharacters(s, max);
    }
    return s;
}

std::optional<std::string> IncomingValues::identity(const nlohmann::json& v, std::string_view what) {
    bool ok = v.is_string() && v.get_ref<const std::string&>().size() == IDENTITY_LENGTH;
    if (ok) {
        for (char c : v.get_ref<const std::string&>()) {
            if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) ok = false;
        }
    }
    if (!ok) {
        refuse(what, "not an identity");
        return std::nullopt;
    }
    return v.get<std::string>();
}

std::optional<bool> IncomingValues::flag(const nlohmann::json& v, std::string_view what) {
    if (!v.is_boolean()) {
        refuse(what, "not true or false");
        return std::nullopt;
    }
    return v.get<bool>();
}

std::optional<nlohmann::json> IncomingValues::leaderboardReply(const nlohmann::json& reply) {
    if (!reply.is_object()) return std::nullopt;
    nlohmann::json out = nlohmann::json::object();
    nlohmann::json top = nlohmann::json::array();
    if (auto it = reply.find("top_scores"); it != reply.end() && it->is_array()) {
        for (const auto& entry : *it) {
            // Counts accepted entries, so unusable ones take up no place.
            if (top.size() == MAX_TOP_SCORES) break;
            if (!entry.is_object()) continue;
            // A missing member reads as null, which the reader refuses; an entry needs both parts
            // to be kept.
            auto s = score(entry.value("score", nlohmann::json()), "leaderboard score");
            auto i = initials(entry.value("initials", nlohmann::json()), "leaderboard initials");
            if (s && i) top.push_back({{"score", *s}, {"initials", *i}});
        }
    }
    out["top_scores"] = std::move(top);
    if (auto it = reply.find("user_score"); it != reply.end() && it->is_object()) {
        nlohmann::json user = nlohmann::json::object();
        // A bad field is dropped alone, so user_score can come out as an empty object.
        if (it->contains("best_score")) {
            if (auto s = score((*it)["best_score"], "best score")) user["best_score"] = *s;
        }
        if (it->contains("message")) {
            if (auto m = text((*it)["message"], MAX_MESSAGE, "standing message")) user["message"] = *m;
        }
        out["user_score"] = std::move(user);
    }
    return out;
}

} // namespace orvane
