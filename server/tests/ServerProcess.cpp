/*
 * Starts the server binary as a child with its stdout and stderr on two pipes, and lets a test
 * read them, signal the child and collect its exit status. waitForPort and allOutput both gather
 * stdout in output_, so neither loses what the other has read, while errors hands out stderr once
 * and keeps nothing. Once wait has collected the child, reaped_ stops kill and the destructor from
 * signalling a pid that the system may have given to another process.
 */
#include "ServerProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

ServerProcess::ServerProcess(std::vector<std::string> args)
{
    int out[2];
    int err[2];
    if (::pipe(out) != 0 || ::pipe(err) != 0)
        return;
    pid_ = ::fork();
    if (pid_ == 0) {
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        ::close(out[0]);
        ::close(err[0]);
        std::vector<char*> argv;
        std::string bin = ORVANE_SERVER_BIN;
        argv.push_back(bin.data());
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(bin.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    out_ = out[0];
    err_ = err[0];
    ::fcntl(err_, F_SETFL, O_NONBLOCK);
}

ServerProcess::~ServerProcess()
{
    if (pid_ > 0 && !reaped_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0)
        ::close(out_);
    if (err_ >= 0)
        ::close(err_);
}

std::uint16_t ServerProcess::waitForPort(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (const auto nl = output_.find('\n'); nl != std::string::npos) {
            const auto colon = output_.rfind(':', nl);
            if (output_.rfind("listening ", 0) == 0 && colon != std::string::npos)
                return static_cast<std::uint16_t>(std::stoi(output_.substr(colon + 1, nl - colon - 1)));
            return 0;
        }
        pollfd p{out_, POLLIN, 0};
        if (::poll(&p, 1, 50) > 0) {
            char buffer[256];
            const auto n = ::read(out_, buffer, sizeof buffer);
            if (n <= 0)
                return 0;
            output_.append(buffer, static_cast<std::size_t>(n));
        }
    }
    return 0;
}

void ServerProcess::kill(int signal)
{
    if (pid_ > 0 && !reaped_)
        ::kill(pid_, signal);
}

int ServerProcess::wait(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            reaped_ = true;
            // A child ended by a signal gives 128 plus its number, as shells do: SIGKILL is 9, so
            // 137.
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
}

std::string ServerProcess::errors()
{
    std::string text;
    char buffer[1024];
    // The pipe does not block, so the loop also ends when nothing is waiting. A running server can
    // be asked again and again, and each call returns only the newer text.
    for (ssize_t n; (n = ::read(err_, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    return text;
}

std::string ServerProcess::allOutput()
{
    char buffer[4096];
    for (;;) {
        pollfd p{out_, POLLIN, 0};
        if (::poll(&p, 1, 2000) <= 0)
            break;
        const auto n = ::read(out_, buffer, sizeof buffer);
        if (n <= 0)
            break;
        output_.append(buffer, static_cast<std::size_t>(n));
    }
    return output_;
}
