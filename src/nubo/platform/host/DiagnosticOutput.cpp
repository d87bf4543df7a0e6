/*
 * Keeps one process-wide destination for single diagnostic lines, stderr until another is set.
 */
#include "nubo/platform/host/DiagnosticOutput.h"

#include <cstdio>

namespace nubo {

namespace {
std::shared_ptr<DiagnosticOutput>& slot() {
    static std::shared_ptr<DiagnosticOutput> out = std::make_shared<StderrOutput>();
    return out;
}
} // namespace

DiagnosticOutput& DiagnosticOutput::current() { return *slot(); }

void DiagnosticOutput::setCurrent(std::shared_ptr<DiagnosticOutput> out) {
    // Null puts stderr back, so the slot never holds a null pointer and current() can dereference
    // it unchecked.
    slot() = out ? std::move(out) : std::make_shared<StderrOutput>();
}

void StderrOutput::writeLine(std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
}

void logLine(std::string_view line) { DiagnosticOutput::current().writeLine(line); }

} // namespace nubo
