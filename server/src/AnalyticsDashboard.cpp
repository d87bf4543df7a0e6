/*
 * Turns a finished AnalyticsReport into one HTML page: a table of totals followed by three SVG
 * charts. The page is written front to back into a single string stream that the section helpers
 * append to, so the order of the calls in html() is the order on the page. The helpers only read
 * the report, and scale bar sizes and rates from its raw counts.
 */
#include "AnalyticsDashboard.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

namespace orvane::server {

namespace {

// Works in one pass over the input, so the ampersands of the entities it writes are not escaped a
// second time. Both kinds of quote are covered because figure() puts the result inside an
// attribute as well as between tags.
std::string escape(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string number(double v, int decimals)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, v);
    return text;
}

// A figure with its name for readers of the page.
std::string figure(const std::string& name, const std::string& value)
{
    // The name is the handle for reading the value back, for example funnel.runs or
    // success_rate.hr.2; changing it breaks whatever looks it up.
    return "<tspan data-figure=\"" + escape(name) + "\">" + escape(value) + "</tspan>";
}

void funnel(std::ostringstream& out, const AnalyticsReport& r)
{
    const std::pair<const char*, std::int64_t> steps[] = {
        {"sessions", r.total.sessions}, {"runs", r.total.runs}, {"gameovers", r.total.gameovers},
        {"careers_clicks", r.total.careers}};
    const char* const labels[] = {"Sessions", "Runs", "Game overs", "Careers clicks"};
    // Starting at 1 keeps the division below defined when every count is zero.
    std::int64_t top = 1;
    for (const auto& step : steps)
        top = std::max(top, step.second);
    const int width = 560, bar = 34, gap = 14, left = 130;
    out << "<section><h2>Funnel</h2><svg id=\"chart-funnel\" class=\"chart\" role=\"img\" width=\"" << width + left + 80
        << "\" height=\"" << 4 * (bar + gap) << "\" viewBox=\"0 0 " << width + left + 80 << ' ' << 4 * (bar + gap) << "\">";
    for (int i = 0; i < 4; ++i) {
        // The largest step fills all 560 units and the others are in proportion: with 200 sessions
        // as the top, 50 runs give 560 * 50 / 200 = 140. The floor of 2 leaves a sliver visible
        // for a count of zero.
        const double w = std::max(2.0, width * static_cast<double>(std::min(steps[i].second, top)) / top);
        const int y = i * (bar + gap);
        out << "<text x=\"0\" y=\"" << y + bar * 0.65 << "\">" << labels[i] << "</text>"
            << "<rect class=\"bar\" x=\"" << left << "\" y=\"" << y << "\" width=\"" << number(w, 1) << "\" height=\""
            << bar << "\" fill=\"#2a7ab9\"/>"
            << "<text x=\"" << left + w + 8 << "\" y=\"" << y + bar * 0.65 << "\">"
            << figure(std::string("funnel.") + steps[i].first, std::to_string(steps[i].second)) << "</text>";
    }
    out << "</svg></section>\n";
}

void successRates(std::ostringstream& out, const AnalyticsReport& r)
{
    std::vector<int> difficulties;
    for (const auto& [d, o] : r.breakdown.byDifficulty)
        if (o[0] > 0)
            difficulties.push_back(d);
    std::vector<std::string> roles;
    // roles() also gives the fixed codes nobody has played; the lookup and the test on plays drop
    // them while its order is kept.
    for (const auto& role : r.roles())
        if (auto it = r.breakdown.byRole.find(role); it != r.breakdown.byRole.end() && it->second[0] > 0)
            roles.push_back(role);
    out << "<section><h2>Success rate per role by difficulty</h2>";
    if (roles.empty()) {
        out << "<p>No mini game played yet.</p></section>\n";
        return;
    }
    // One column a difficulty: a bar as high as the row for 100 %, the rate beside it.
    const int rowH = 22, left = 150, column = 110, barW = 40;
    const int height = 30 + static_cast<int>(roles.size()) * rowH;
    static const char* const colours[] = {"#8fc1e3", "#5a9bd4", "#2a7ab9", "#1b5a8c", "#0e3a5e", "#061f33"};
    out << "<svg id=\"chart-success\" class=\"chart\" role=\"img\" width=\""
        << left + column * static_cast<int>(difficulties.size()) << "\" height=\"" << height << "\">";
    // The legend swatch and the bars of a column share the same x and the same k % 6, so both
    // loops must change together. From the seventh difficulty on the colours repeat.
    for (std::size_t k = 0; k < difficulties.size(); ++k) {
        const int x = left + static_cast<int>(k) * column;
        out << "<rect x=\"" << x << "\" y=\"2\" width=\"" << barW << "\" height=\"8\" fill=\"" << colours[k % 6]
            << "\"/><text x=\"" << x + barW + 4 << "\" y=\"11\" font-size=\"11\">difficulty " << difficulties[k]
            << "</text>";
    }
    for (std::size_t i = 0; i < roles.size(); ++i) {
        const int y = 26 + static_cast<int>(i) * rowH;
        out << "<text x=\"0\" y=\"" << y + 14 << "\">" << escape(roles[i]) << "</text>";
        for (std::size_t k = 0; k < difficulties.size(); ++k) {
            const auto it = r.breakdown.byRoleAndDifficulty.find({roles[i], difficulties[k]});
            // A pair never played is left blank rather than shown as 0 %, which also keeps a zero
            // out of the division below.
            if (it == r.breakdown.byRoleAndDifficulty.end() || it->second[0] == 0)
                continue;
            const double rate = 100.0 * it->second[1] / it->second[0];
            // The bar grows upward from the foot of its grey 18-unit background: 3 successes in 4
            // plays give 75 %, h = 13.5, a top at y + 19 - 13.5 = y + 5.5 and a foot at y + 19. A
            // rate of 0 still draws 1 unit.
            const double h = std::max(1.0, (rowH - 4) * rate / 100.0);
            const int x = left + static_cast<int>(k) * column;
            out << "<rect x=\"" << x << "\" y=\"" << y + 1 << "\" width=\"" << barW << "\" height=\"" << rowH - 4
                << "\" fill=\"#eee\"/><rect class=\"bar\" x=\"" << x << "\" y=\"" << number(y + rowH - 3 - h, 1)
                << "\" width=\"" << barW << "\" height=\"" << number(h, 1) << "\" fill=\"" << colours[k % 6]
                << "\"><title>" << escape(roles[i]) << ", difficulty " << difficulties[k] << ": " << it->second[1]
                << " of " << it->second[0] << "</title></rect><text x=\"" << x + barW + 4 << "\" y=\"" << y + 14
                << "\" font-size=\"11\">"
                << figure("success_rate." + roles[i] + "." + std::to_string(difficulties[k]), number(rate, 1))
                << "%</text>";
        }
    }
    out << "</svg></section>\n";
}

void dailyPlayers(std::ostringstream& out, const AnalyticsReport& r)
{
    out << "<section><h2>Daily players</h2>";
    if (r.days.empty()) {
        out << "<p>No day recorded yet.</p></section>\n";
        return;
    }
    std::int64_t top = 1;
    for (const auto& d : r.days)
        top = std::max(top, d.totals.players);
    // Bars get narrower as days are added, within 6 to 40 units: 10 days give 72, cut to 40; 30
    // days give 24; 200 days give 3, raised to 6. The early return above keeps the divisor from
    // being zero.
    const int height = 180, barW = std::max(6, std::min(40, 720 / static_cast<int>(r.days.size())));
    const int width = static_cast<int>(r.days.size()) * (barW + 4) + 60;
    out << "<svg id=\"chart-players\" class=\"chart\" role=\"img\" width=\"" << width << "\" height=\"" << height + 40
        << "\"><line x1=\"40\" y1=\"" << height << "\" x2=\"" << width << "\" y2=\"" << height
        << "\" stroke=\"#999\"/>";
    int x = 44;
    for (const auto& d : r.days) {
        // Leaves room above the tallest bar for its figure: the busiest day is 160 high, with its
        // top at 20 and the number at 16.
        const double h = std::max(1.0, (height - 20.0) * static_cast<double>(d.totals.players) / top);
        out << "<rect class=\"bar\" x=\"" << x << "\" y=\"" << number(height - h, 1) << "\" width=\"" << barW
            << "\" height=\"" << number(h, 1) << "\" fill=\"#2a7ab9\"><title>" << d.day << "</title></rect>"
            << "<text x=\"" << x << "\" y=\"" << number(height - h - 4, 1) << "\" font-size=\"10\">"
            << figure("players." + d.day, std::to_string(d.totals.players)) << "</text>";
        x += barW + 4;
    }
    // After the loop x is one step past the last bar, so x - 70 puts the last date near the right
    // end, but not left of 44. It sits on a lower line because the two dates can overlap: with one
    // day both start at 44.
    out << "<text x=\"44\" y=\"" << height + 16 << "\" font-size=\"10\">" << escape(r.days.front().day)
        << "</text><text x=\"" << std::max(44, x - 70) << "\" y=\"" << height + 32 << "\" font-size=\"10\">"
        << escape(r.days.back().day) << "</text></svg></section>\n";
}

} // namespace

std::string AnalyticsDashboard::html(const AnalyticsReport& r, const std::string& generatedAt)
{
    std::ostringstream out;
    out << "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>Orvane careers game: analytics</title>"
           "<style>body{font-family:sans-serif;margin:24px;color:#222;background:#fff}h1{font-size:22px}"
           "h2{font-size:17px;margin-top:28px}svg text{font-size:13px;fill:#222}table{border-collapse:collapse}"
           "td,th{padding:3px 10px;border-bottom:1px solid #ddd;text-align:right}th:first-child,td:first-child{text-align:left}"
           "</style></head><body>\n<h1>Analytics</h1><p>Generated "
        << escape(generatedAt) << " UTC.</p>\n";
    out << "<table id=\"totals\"><tr><th>Figure</th><th>Total</th></tr>";
    // The label and the name go out unescaped and must stay literals without special characters;
    // only the value is escaped.
    auto row = [&](const char* label, const std::string& name, const std::string& value) {
        out << "<tr><td>" << label << "</td><td data-figure=\"" << name << "\">" << escape(value) << "</td></tr>";
    };
    row("Sessions", "total.sessions", std::to_string(r.total.sessions));
    row("Players", "total.players", std::to_string(r.total.players));
    row("Runs", "total.runs", std::to_string(r.total.runs));
    row("Average run (s)", "total.average_run_seconds", number(r.total.averageRunSeconds(), 1));
    row("Game overs", "total.gameovers", std::to_string(r.total.gameovers));
    row("Careers clicks", "total.careers_clicks", std::to_string(r.total.careers));
    out << "</table>\n";
    funnel(out, r);
    successRates(out, r);
    dailyPlayers(out, r);
    out << "</body></html>\n";
    return out.str();
}

} // namespace orvane::server
