#pragma once
// Starts tools/samplersim as a child process for a test and reads the endpoints it
// prints. Link the test with the CMake target samplersim_launcher.
//
//   samplersim::Launcher sim;
//   ASSERT_TRUE(sim.start({"--tcp", "127.0.0.1:0", "--pty", dir + "/ttyACM0"}));
//   connect to 127.0.0.1:sim.tcp_port ...
//
// The destructor stops the simulator (SIGTERM) and waits for it.
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace samplersim {

class Launcher {
public:
    std::string tcp_host;
    int tcp_port = 0;
    std::string pty_link, pty_device;
    std::string ftp_host, ftp_root;
    int ftp_port = 0;
    std::string serial, user, password;
    std::string output;  // everything printed up to "ready"

    Launcher() = default;
    Launcher(const Launcher&) = delete;
    Launcher& operator=(const Launcher&) = delete;
    ~Launcher() { stop(); }

    static std::string executable() {
        const char* env = std::getenv("SAMPLERSIM");
        return env && *env ? env : SAMPLERSIM_EXECUTABLE;
    }

    // Starts samplersim with the given arguments; true once it has printed "ready".
    bool start(const std::vector<std::string>& args, int timeout_ms = 20000) {
        int p[2];
        if (pipe(p) != 0) return false;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, p[1], 1);
        posix_spawn_file_actions_addclose(&fa, p[0]);
        std::string exe = executable();
        std::vector<char*> argv{exe.data()};
        std::vector<std::string> copy = args;
        for (auto& a : copy) argv.push_back(a.data());
        argv.push_back(nullptr);
        int rc = posix_spawn(&pid_, exe.c_str(), &fa, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&fa);
        close(p[1]);
        if (rc != 0) {
            close(p[0]);
            pid_ = -1;
            return false;
        }
        out_fd_ = p[0];
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd f{out_fd_, POLLIN, 0};
            if (poll(&f, 1, 50) <= 0) continue;
            char buf[1024];
            ssize_t n = read(out_fd_, buf, sizeof buf);
            if (n <= 0) return false;
            output.append(buf, size_t(n));
            if (output.find("\nready\n") != std::string::npos || output.rfind("ready\n", 0) == 0) {
                parse();
                return true;
            }
        }
        return false;
    }

    // Stops the simulator; returns its exit status (or -1).
    int stop() {
        int status = -1;
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, &status, 0);
            pid_ = -1;
        }
        if (out_fd_ >= 0) close(out_fd_);
        out_fd_ = -1;
        return status;
    }

    pid_t pid() const { return pid_; }

private:
    void parse() {
        std::istringstream in(output);
        for (std::string line; std::getline(in, line);) {
            std::istringstream l(line);
            std::string key;
            l >> key;
            if (key == "tcp") l >> tcp_host >> tcp_port;
            else if (key == "pty") l >> pty_link >> pty_device;
            else if (key == "ftp") l >> ftp_host >> ftp_port >> ftp_root;
            else if (key == "serial") l >> serial;
            else if (key == "user") l >> user >> password;
        }
    }

    pid_t pid_ = -1;
    int out_fd_ = -1;
};

}  // namespace samplersim
