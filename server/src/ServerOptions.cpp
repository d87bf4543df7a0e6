/*
 * Turns the arguments of orvane-server into a ServerOptions, and holds the help text and the
 * fallback path of the database. parse walks the arguments once: it splits off an inline value,
 * settles the plain switches, then finds a value for the other options and checks it where a form
 * is required. The first wrong argument ends the walk with false and a message in error, and out
 * then keeps what earlier arguments set. Help and version are only flagged, so acting on them is
 * left to the caller.
 */
#include "ServerOptions.h"

#include <boost/asio/ip/address.hpp>

#include <charconv>
#include <cstdlib>

namespace orvane::server {

namespace {

// True when the whole text is one decimal number from low to high, both included. from_chars
// accepts no leading space or plus sign and stops at the first foreign character, so "80x" leaves
// ptr short of end and fails, as does an empty text. out may already hold the number when the
// range check fails, so use it only after true.
bool parseNumber(const std::string& text, long long low, long long high, long long& out)
{
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && ptr == end && out >= low && out <= high;
}

} // namespace

// The defaults and accepted values are repeated here by hand, so a change to them in the struct or
// in parse needs the same change in this text.
std::string ServerOptions::usage()
{
    return "usage: orvane-server [options]\n"
           "  --listen ADDR      address to listen on (default 127.0.0.1)\n"
           "  --port N           port, 0 picks a free one (default 8787)\n"
           "  --base PATH        path the endpoints sit under (default /api/)\n"
           "  --db FILE|URL      SQLite database file (default: orvane/server.sqlite in the user's data\n"
           "                     directory), or a postgresql:// address shared by several servers\n"
           "  --config FILE      configuration to serve (default: the game's built-in configuration)\n"
           "  --divisor N        score signature divisor, the same as the game's (default 3)\n"
           "  --threads N        worker threads (default: one per processor)\n"
           "  --log-level LEVEL  error, warn, info or debug (default info)\n"
           "  --settings FILE    JSON settings: limits, trusted proxies, tickets (read again on SIGHUP)\n"
           "  --require-ticket   refuse a raised best score without a run ticket\n"
           "  --trusted-proxy A  believe X-Forwarded-For from this peer address (repeatable)\n"
           "  --access-log FILE  one line per request to FILE, or - for stderr\n"
           "  --web-root DIR     serve the web game from DIR on every path outside the API\n"
           "                     (default: ORVANE_WEB_ROOT; none without it)\n"
           "  --fresh            start a new board in a database file that exists but is empty\n"
           "  --version          show the version\n"
           "  --help             show this text\n"
           "\n"
           "operator commands (run beside a running server; changes reach it within a second):\n"
           "  orvane-server check DB                  integrity check\n"
           "  orvane-server list DB [OFFSET [COUNT]]  entries, best first\n"
           "  orvane-server search DB TEXT            entries by initials or identity prefix\n"
           "  orvane-server remove-entry DB IDENTITY  take an entry off the board\n"
           "  orvane-server remove-identity DB IDENTITY  delete the identity and its entry\n"
           "  orvane-server ban DB IDENTITY           take the entry off and refuse its submits\n"
           "  orvane-server unban DB IDENTITY\n"
           "  orvane-server backup DB FILE            online copy into a new file\n"
           "  orvane-server restore DB FILE           replace DB with a checked backup (server stopped)\n"
           "  orvane-server report DB [--csv] [--days N]  the analytics, per day and in total\n";
}

// Tries XDG_DATA_HOME, then .local/share under HOME, then the working directory. A variable that
// is set but empty counts as unset, or the path would start at the root of the file system. Only
// the text is built; no folder is created here.
std::string ServerOptions::defaultDatabasePath()
{
    const char* xdg = std::getenv("XDG_DATA_HOME");
    std::string dir;
    if (xdg && *xdg)
        dir = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home)
        dir = std::string(home) + "/.local/share";
    else
        dir = ".";
    return dir + "/orvane/server.sqlite";
}

// When an option is given twice the later value replaces the earlier one, except for
// --trusted-proxy, which adds to the list.
bool ServerOptions::parse(const std::vector<std::string>& args, ServerOptions& out, std::string& error)
{
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::string value;
        bool hasValue = false;
        // Only names that start with two dashes are split, and at the first equals sign: --db=a=b
        // gives the name --db and the value a=b.
        if (const auto eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
            hasValue = true;
        }
        if (name == "--help" || name == "-h") {
            out.help = true;
            continue;
        }
        if (name == "--version") {
            out.version = true;
            continue;
        }
        if (name == "--fresh") {
            out.fresh = true;
            continue;
        }
        if (name == "--require-ticket") {
            out.requireTicket = true;
            continue;
        }
        // A name listed here needs a branch below too: without one its value would be taken and
        // dropped silently, and a branch whose name is not listed is never reached.
        static const char* const withValue[] = {"--listen", "--port", "--base", "--db", "--config",
                                               "--divisor", "--threads", "--log-level", "--settings",
                                               "--access-log", "--trusted-proxy", "--web-root"};
        bool known = false;
        for (const char* n : withValue)
            known = known || name == n;
        if (!known) {
            error = "unknown option " + name;
            return false;
        }
        // Without an inline value the next argument is taken as it stands, even if it starts with
        // a dash, which is what lets "--access-log -" work. Moving i on keeps that argument from
        // being read as an option of its own.
        if (!hasValue) {
            if (i + 1 >= args.size()) {
                error = name + " needs a value";
                return false;
            }
            value = args[++i];
        }
        long long number = 0;
        if (name == "--listen") {
            out.listen = value;
        } else if (name == "--port") {
            if (!parseNumber(value, 0, 65535, number)) {
                error = "--port must be a number from 0 to 65535";
                return false;
            }
            out.port = static_cast<std::uint16_t>(number);
        } else if (name == "--base") {
            // Keeps a slash at both ends: "api" becomes "/api/" and an empty value becomes "/".
            // The empty test must come first, because front() and back() need at least one
            // character.
            if (value.empty() || value.front() != '/')
                value.insert(value.begin(), '/');
            if (value.back() != '/')
                value.push_back('/');
            out.base = value;
        } else if (name == "--db") {
            out.db = value;
        } else if (name == "--config") {
            out.config = value;
        } else if (name == "--divisor") {
            // 0 divides by zero and 1 never ends the quotient chain.
            if (!parseNumber(value, 2, 1'000'000, number)) {
                error = "--divisor must be a whole number of at least 2";
                return false;
            }
            out.divisor = static_cast<int>(number);
        } else if (name == "--threads") {
            // 0 is refused because it is the stored default that means one per processor; leaving
            // the option out is the way to get that.
            if (!parseNumber(value, 1, 256, number)) {
                error = "--threads must be a number from 1 to 256";
                return false;
            }
            out.threads = static_cast<int>(number);
        } else if (name == "--settings") {
            out.settings = value;
        } else if (name == "--access-log") {
            out.accessLog = value;
        } else if (name == "--web-root") {
            // An empty webRoot means falling back to ORVANE_WEB_ROOT, so an empty value is refused
            // instead of being taken for that.
            if (value.empty()) {
                error = "--web-root needs a folder";
                return false;
            }
            out.webRoot = value;
        } else if (name == "--trusted-proxy") {
            boost::system::error_code ec;
            boost::asio::ip::make_address(value, ec);
            if (ec) {
                error = "--trusted-proxy must be an IP address";
                return false;
            }
            out.trustedProxies.push_back(value);
        } else if (name == "--log-level") {
            if (!ServerLog::parseLevel(value, out.logLevel)) {
                error = "--log-level must be error, warn, info or debug";
                return false;
            }
        }
    }
    return true;
}

} // namespace orvane::server
