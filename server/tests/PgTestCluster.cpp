/*
 * Runs a private PostgreSQL server by shelling out to initdb and pg_ctl, and creates and drops
 * databases on it through libpq. Construction goes from folder to data directory to port to server
 * start; a step that fails returns early and leaves running_ false, which shared() turns into
 * null. The shell commands pass through runAsOwner, which drops root where needed and collects
 * their output in commands.log. Tests take an address from createDatabase and hand the same
 * address back to dropDatabase.
 */
#include "PgTestCluster.h"

#include <libpq-fe.h>

#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <stdexcept>

namespace {

// Picks the version folder with the highest name, compared as text (16 beats 15), that holds both
// tools. With the error code passed in, a missing parent folder gives an empty loop and so an
// empty path instead of an exception.
std::filesystem::path findBinaries()
{
    std::filesystem::path best;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/usr/lib/postgresql", ec)) {
        const auto bin = entry.path() / "bin";
        if (std::filesystem::exists(bin / "initdb") && std::filesystem::exists(bin / "pg_ctl") &&
            (best.empty() || entry.path().filename().string() > best.parent_path().filename().string()))
            best = bin;
    }
    return best;
}

// The zeroed address asks for port 0, so the kernel picks a free port and getsockname reads it
// back. The socket is closed so that PostgreSQL can bind that port itself.
std::uint16_t freePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
    ::close(fd);
    return ntohs(a.sin_port);
}

bool isRoot() { return ::geteuid() == 0; }

} // namespace

std::string PgTestCluster::unavailableReason()
{
    if (findBinaries().empty())
        return "PostgreSQL server binaries (initdb, pg_ctl) are not installed; scripts/setup installs them";
    if (isRoot() && (!std::filesystem::exists("/usr/sbin/runuser") || !::getpwnam("nobody")))
        return "running as root without runuser or the user nobody to run PostgreSQL as";
    return {};
}

PgTestCluster* PgTestCluster::shared()
{
    // Being static, the cluster is destroyed at process exit, and its destructor stops the server
    // and removes the folder.
    static std::unique_ptr<PgTestCluster> cluster;
    static bool tried = false;
    if (!tried) {
        // Set before the attempt, so a failed start is not repeated for each test that asks.
        tried = true;
        if (unavailableReason().empty())
            cluster = std::make_unique<PgTestCluster>();
    }
    return cluster && cluster->running() ? cluster.get() : nullptr;
}

// Returns the status from std::system, where 0 means success. The calling shell opens the log, so
// under root the log is written as root even though the command runs as nobody.
int PgTestCluster::runAsOwner(const std::string& command) const
{
    // The paths are ours (a temporary folder and the Debian binaries), never outside input.
    const std::string line = (isRoot() ? "/usr/sbin/runuser -u nobody -- " : "") + command + " >>" +
                             (dir_ / "commands.log").string() + " 2>&1";
    return std::system(line.c_str());
}

PgTestCluster::PgTestCluster()
{
    bin_ = findBinaries();
    std::random_device rd;
    dir_ = std::filesystem::temp_directory_path() / ("orvane-pg-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(dir_);
    if (isRoot()) {
        // Relies on unavailableReason() having been checked first: without a user nobody this
        // pointer is null. Ownership must change before initdb, which runs as that user and writes
        // into the folder.
        const passwd* nobody = ::getpwnam("nobody");
        if (::chown(dir_.c_str(), nobody->pw_uid, nobody->pw_gid) != 0)
            return;
    }
    // Trust authentication asks for no password, which is why url() carries none.
    if (runAsOwner((bin_ / "initdb").string() + " -D " + (dir_ / "data").string() +
                   " -A trust -U orvane -E UTF8 --no-sync --no-instructions") != 0)
        return;
    port_ = freePort();
    start();
}

PgTestCluster::~PgTestCluster()
{
    // Immediate mode skips the shutdown checkpoint, which is wasted on data about to be deleted.
    stop("immediate");
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

void PgTestCluster::start()
{
    // The Unix socket goes into the cluster's own folder, which its owner can write to. With
    // wal_level=minimal, PostgreSQL refuses to start unless max_wal_senders is 0, so these two
    // settings belong together.
    const std::string options = "-p " + std::to_string(port_) + " -k " + dir_.string() +
                                " -c listen_addresses=127.0.0.1 -c max_connections=200 -c fsync=on"
                                " -c shared_buffers=32MB -c wal_level=minimal -c max_wal_senders=0"
                                " -c min_wal_size=32MB -c max_wal_size=64MB";
    // -w waits up to 30 seconds until the server is ready, so a result of 0 means that tests can
    // connect.
    running_ = runAsOwner((bin_ / "pg_ctl").string() + " -D " + (dir_ / "data").string() + " -l " +
                          (dir_ / "server.log").string() + " -w -t 30 -o '" + options + "' start") == 0;
}

void PgTestCluster::stop(const char* mode)
{
    if (!running_)
        return;
    runAsOwner((bin_ / "pg_ctl").string() + " -D " + (dir_ / "data").string() + " -w -t 30 -m " + mode + " stop");
    running_ = false;
}

std::string PgTestCluster::url(const std::string& database) const
{
    return "postgresql://orvane@127.0.0.1:" + std::to_string(port_) + "/" + database + "?connect_timeout=2";
}

std::string PgTestCluster::createDatabase()
{
    const std::string name = "board" + std::to_string(++databases_);
    PGconn* c = PQconnectdb(url("postgres").c_str());
    if (PQstatus(c) != CONNECTION_OK) {
        // Copied before PQfinish, which frees the connection along with its message.
        std::string message = PQerrorMessage(c);
        PQfinish(c);
        throw std::runtime_error("cannot reach the test cluster: " + message);
    }
    PGresult* r = PQexec(c, ("CREATE DATABASE " + name).c_str());
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    std::string message = PQerrorMessage(c);
    PQclear(r);
    PQfinish(c);
    if (!ok)
        throw std::runtime_error("cannot create a test database: " + message);
    return url(name);
}

void PgTestCluster::dropDatabase(const std::string& url)
{
    const auto slash = url.rfind('/');
    const auto query = url.find('?', slash);
    // For ".../board3?connect_timeout=2" this gives "board3"; without a query, npos as the length
    // takes the rest of the address.
    const std::string name = url.substr(slash + 1, query == std::string::npos ? query : query - slash - 1);
    // A name without the prefix used by createDatabase is left alone, which protects the postgres
    // database.
    if (name.rfind("board", 0) != 0)
        return;
    PGconn* c = PQconnectdb(this->url("postgres").c_str());
    // FORCE ends sessions that are still connected, which would otherwise make the drop fail. A
    // failed connection or drop is ignored, as this is cleanup.
    if (PQstatus(c) == CONNECTION_OK)
        PQclear(PQexec(c, ("DROP DATABASE IF EXISTS " + name + " WITH (FORCE)").c_str()));
    PQfinish(c);
}
