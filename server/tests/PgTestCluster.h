#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

// A throwaway PostgreSQL server for tests: initdb in a temporary folder, listening on a free
// port of 127.0.0.1 only, stopped and removed at the end. initdb and pg_ctl refuse to run as
// root, so under root they run as the user nobody, who owns the folder.
class PgTestCluster {
public:
    // Why a cluster cannot run here (no PostgreSQL binaries, no way to drop root), or empty.
    static std::string unavailableReason();
    // One cluster for the whole test process, started on first use; null when unavailable.
    static PgTestCluster* shared();

    PgTestCluster();
    ~PgTestCluster();
    PgTestCluster(const PgTestCluster&) = delete;
    PgTestCluster& operator=(const PgTestCluster&) = delete;

    bool running() const { return running_; }
    std::uint16_t port() const { return port_; }
    // A new empty database, and its address for --db.
    std::string createDatabase();
    // Drops a database made by createDatabase, given its address; each one holds a copy of the
    // template, and a whole suite's worth fills a small disk.
    void dropDatabase(const std::string& url);
    std::string url(const std::string& database) const;

    // Fast stop (connections cut, as in a restart or failover) and start on the same port.
    void stop(const char* mode = "fast");
    void start();

private:
    int runAsOwner(const std::string& command) const;

    std::filesystem::path dir_;
    std::filesystem::path bin_;
    std::uint16_t port_ = 0;
    bool running_ = false;
    int databases_ = 0;
};
