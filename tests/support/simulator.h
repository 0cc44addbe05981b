// The simulated sampler (tools/samplersim) for a test, in a folder of its own with its wire
// log; stopped and removed when the object goes. Link the test with samplersim_launcher.
//
//   testsupport::simulator sim({"--latency-ms", "5"}, {.pty = dir / "ttyACM0"});
//   c.connect(tcp, sim.hostport(), "admin", "sampler");
#pragma once

#include <fstream>
#include <string>
#include <vector>

#include "samplersim_launcher.h"
#include "support/tempfolder.h"

namespace velt::testsupport {

class simulator {
public:
    struct channels {
        bool tcp = true;
        std::string pty;  // symlink path for the pseudo-terminal; empty: none
    };

    explicit simulator(std::vector<std::string> args = {}) : simulator(std::move(args), channels{true, {}}) {}
    simulator(std::vector<std::string> args, channels ch) : wirelog_(dir_ / "wire.log") {
        std::vector<std::string> all = {"--wire-log", wirelog_};
        if (ch.tcp) all.insert(all.end(), {"--tcp", "127.0.0.1:0"});
        else all.push_back("--no-tcp");
        if (!ch.pty.empty()) all.insert(all.end(), {"--pty", ch.pty});
        all.insert(all.end(), args.begin(), args.end());
        ready_ = launcher_.start(all);
    }
    simulator(const simulator&) = delete;
    simulator& operator=(const simulator&) = delete;

    bool ready() const { return ready_; }
    std::string hostport() const { return launcher_.tcp_host + ":" + std::to_string(launcher_.tcp_port); }
    const std::string& folder() const { return dir_.path(); }
    const std::string& wirelogpath() const { return wirelog_; }
    samplersim::Launcher& launcher() { return launcher_; }

    // The wire log's lines received by the device (its "<=" entries), without time stamps.
    std::vector<std::string> received() const {
        std::vector<std::string> out;
        std::ifstream f(wirelog_);
        for (std::string line; std::getline(f, line);) {
            size_t at = line.find(" <= ");
            if (at != std::string::npos) out.push_back(line.substr(at + 4));
        }
        return out;
    }

private:
    tempfolder dir_;  // first: the simulator stops (launcher_ goes first) before its folder goes
    std::string wirelog_;
    samplersim::Launcher launcher_;
    bool ready_ = false;
};

}  // namespace velt::testsupport
