/*
 * Checks web and mail addresses and passes accepted ones to xdg-open in a separate process. The
 * opener in use sits in one process-wide slot; openOrTell goes through it and turns to the
 * on_unopened callback when an acceptable address did not open.
 */
#include "nubo/platform/io/UrlOpener.h"

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "nubo/platform/host/DiagnosticOutput.h"

namespace nubo {

namespace {
std::shared_ptr<UrlOpener>& slot() {
    static std::shared_ptr<UrlOpener> opener = std::make_shared<DesktopUrlOpener>();
    return opener;
}

bool onPath(const char* program) {
    const char* path = std::getenv("PATH");
    if (!path) return false;
    std::stringstream dirs(path);
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        if (dir.empty()) continue;
        std::filesystem::path candidate = std::filesystem::path(dir) / program;
        if (access(candidate.c_str(), X_OK) == 0) return true;
    }
    return false;
}
} // namespace

UrlOpener& UrlOpener::current() { return *slot(); }

void UrlOpener::setCurrent(std::shared_ptr<UrlOpener> opener) {
    // Null brings back the desktop opener, so the slot is not left empty for current() to
    // dereference.
    slot() = opener ? std::move(opener) : std::make_shared<DesktopUrlOpener>();
}

bool UrlOpener::isAcceptable(const std::string& url) {
    if (url.empty() || url.front() == '-') return false;
    // Unsigned, because UTF-8 bytes above 0x7f could be negative as plain char and be refused as
    // control characters.
    for (unsigned char c : url) {
        if (c < 0x20 || c == 0x7f) return false;
    }
    auto startsWith = [&](const char* prefix) { return url.rfind(prefix, 0) == 0; };
    return startsWith("http://") || startsWith("https://") || startsWith("mailto:");
}

bool UrlOpener::openOrTell(const std::string& url) {
    if (current().open(url)) return true;
    if (isAcceptable(url) && on_unopened) on_unopened(url);
    return false;
}

bool DesktopUrlOpener::canOpen() const { return onPath("xdg-open"); }

bool DesktopUrlOpener::open(const std::string& url) {
    if (!isAcceptable(url)) {
        logLine("refused to open an address that is not http, https or mailto");
        return false;
    }
    if (!canOpen()) return false;
    // Everything the child needs is built before fork: after it only exec-safe calls happen.
    std::string program = "xdg-open";
    std::string argument = url;
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        // A grandchild runs the opener so no zombie is left behind and the game never waits.
        pid_t grandchild = fork();
        if (grandchild == 0) {
            setsid();
            execvp(argv[0], argv);
            // Reached only if exec fails; _exit skips the exit handlers and stream buffers copied
            // from the game.
            _exit(127);
        }
        _exit(grandchild < 0 ? 1 : 0);
    }
    int status = 0;
    // The child exits right after its own fork, so this wait is short; a signal merely restarts
    // it.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace nubo
