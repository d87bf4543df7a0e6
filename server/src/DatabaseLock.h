#pragma once

#include <string>

namespace orvane::server {

// An exclusive lock on DB.lock for as long as a server uses the database: a second server on
// the same file is refused, and operator commands can tell whether one is running. The kernel
// drops the lock when the process ends, however it ends.
class DatabaseLock {
public:
    explicit DatabaseLock(const std::string& databasePath);
    ~DatabaseLock();
    DatabaseLock(const DatabaseLock&) = delete;
    DatabaseLock& operator=(const DatabaseLock&) = delete;

    bool held() const { return fd_ >= 0; }
    static bool inUse(const std::string& databasePath);

private:
    int fd_ = -1;
};

} // namespace orvane::server
