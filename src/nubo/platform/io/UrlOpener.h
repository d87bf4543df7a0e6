#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace nubo {

// Opens a web address (or a "mailto:" address) in the system's browser or mail program.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    // True when this machine can open addresses at all.
    virtual bool canOpen() const = 0;
    // Starts opening and returns at once; false when the address was refused or nothing ran.
    virtual bool open(const std::string& url) = 0;

    // The process's opener (the desktop one unless a test or port set another).
    static UrlOpener& current();
    static void setCurrent(std::shared_ptr<UrlOpener> opener);

    // Only http, https and mailto addresses, without control characters or a leading '-',
    // are handed to the system.
    static bool isAcceptable(const std::string& url);

    // Opens with the current opener; when that fails for an acceptable address, tells
    // `on_unopened` (the game shows the address to the player). True when it opened.
    static bool openOrTell(const std::string& url);
    static inline std::function<void(const std::string& url)> on_unopened;
};

// Runs `xdg-open <url>` as a detached process: the address is one argument, never shell text.
class DesktopUrlOpener final : public UrlOpener {
public:
    bool canOpen() const override;
    bool open(const std::string& url) override;
};

// Keeps the addresses; tests read them.
class RecordingUrlOpener final : public UrlOpener {
public:
    explicit RecordingUrlOpener(bool available = true) : available(available) {}
    bool canOpen() const override { return available; }
    bool open(const std::string& url) override {
        if (!available || !isAcceptable(url)) return false;
        opened.push_back(url);
        return true;
    }
    bool available;
    std::vector<std::string> opened;
};

} // namespace nubo
