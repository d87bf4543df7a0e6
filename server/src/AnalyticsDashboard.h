#pragma once

#include "AnalyticsReport.h"

#include <string>

namespace orvane::server {

// The operator's page of the analytics: one self-contained HTML document with inline SVG
// charts (no scripts, no outside requests). Each figure shown carries data-figure="NAME" so
// that it can be read back from the page.
class AnalyticsDashboard {
public:
    static std::string html(const AnalyticsReport& report, const std::string& generatedAt);
};

} // namespace orvane::server
