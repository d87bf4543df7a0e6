#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

// orvane-server as a child process on 127.0.0.1 with an ephemeral port.
class ServerProcess {
public:
    explicit ServerProcess(std::vector<std::string> args);
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // Waits for the "listening ADDR:PORT" line; 0 when it did not come in time.
    std::uint16_t waitForPort(std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));
    void kill(int signal);
    // Exit status, or -1 when it did not end in time.
    int wait(std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));
    std::string output() const { return output_; }
    // Everything on stdout so far, once the process has ended or closed it.
    std::string allOutput();
    std::string errors();

private:
    int pid_ = -1;
    int out_ = -1;
    int err_ = -1;
    std::string output_;
    bool reaped_ = false;
};
