/*
 * Takes a non-blocking exclusive flock on a side file for the object's lifetime, and probes the
 * same file with a shared one.
 */
#include "DatabaseLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace orvane::server {

DatabaseLock::DatabaseLock(const std::string& databasePath)
{
    fd_ = ::open((databasePath + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

DatabaseLock::~DatabaseLock()
{
    if (fd_ >= 0)
        ::close(fd_);
}

bool DatabaseLock::inUse(const std::string& databasePath)
{
    const int fd = ::open((databasePath + ".lock").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // A holder's exclusive lock refuses this shared request, while several probes at once do not
    // refuse each other.
    const bool busy = ::flock(fd, LOCK_SH | LOCK_NB) != 0;
    ::close(fd);
    return busy;
}

} // namespace orvane::server
