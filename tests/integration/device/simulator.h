// Starts tools/samplersim for a test and reads the endpoints it prints; stops it on destruction.
//
//   testpeers::simulator sim({"--latency-ms", "5"}, {.pty = true});
//   c.connect({"tcp", sim.hostport(), "admin", "sampler"});
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace velt::testpeers {

class simulator {
public:
    struct channels {
        bool tcp = true;
        std::string pty;  // symlink path for the pseudo-terminal, empty: none
    };

    simulator(std::vector<std::string> args, channels ch);
    simulator(std::vector<std::string> args = {}) : simulator(std::move(args), channels{}) {}
    ~simulator();
    simulator(const simulator&) = delete;
    simulator& operator=(const simulator&) = delete;

    bool ready() const { return ready_; }
    std::string hostport() const { return host_ + ":" + std::to_string(port_); }
    const std::string& wirelogpath() const { return wirelog_; }
    // The wire log's lines received by the device (the "<=" entries), without time stamps.
    std::vector<std::string> received() const;
    const std::string& folder() const { return dir_; }

    // Where the simulator executable is (empty when it was not built).
    static std::string executable();

private:
    pid_t pid_ = -1;
    bool ready_ = false;
    std::string host_;
    int port_ = 0;
    std::string dir_, wirelog_;
};

// A fresh temporary folder, removed with everything in it when the object goes.
class tempfolder {
public:
    tempfolder();
    ~tempfolder();
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

}  // namespace velt::testpeers
