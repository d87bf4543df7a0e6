#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace nubo {

// Where single diagnostic lines go (stderr by default; tests capture them).
class DiagnosticOutput {
public:
    virtual ~DiagnosticOutput() = default;
    virtual void writeLine(std::string_view line) = 0;

    static DiagnosticOutput& current();
    static void setCurrent(std::shared_ptr<DiagnosticOutput> out);
};

class StderrOutput final : public DiagnosticOutput {
public:
    void writeLine(std::string_view line) override;
};

// Keeps every line; tests assert on them.
class RecordingOutput final : public DiagnosticOutput {
public:
    void writeLine(std::string_view line) override { lines.emplace_back(line); }
    std::vector<std::string> lines;
};

// Shorthand used across the toolkit for one diagnostic line.
void logLine(std::string_view line);

} // namespace nubo
