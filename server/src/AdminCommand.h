#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace orvane::server {

class Storage;

// The operator's subcommands of orvane-server (check, list, search, remove-entry,
// remove-identity, ban, unban, backup, restore, report). Changes to the board are logged in the
// database; a running server applies them within its watch interval, and the command waits
// until it has.
class AdminCommand {
public:
    static bool isCommand(const std::string& word);
    // Exit status: 0 done, 1 failed or nothing found, 2 wrong usage.
    static int run(const std::vector<std::string>& args, std::FILE* out, std::FILE* err);

private:
    static int report(Storage& storage, const std::vector<std::string>& args, std::FILE* out, std::FILE* err);
    static int runShared(const std::vector<std::string>& args, std::FILE* out, std::FILE* err);
};

} // namespace orvane::server
