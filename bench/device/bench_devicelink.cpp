// Full device reads from the simulated sampler, each printed beside its physical bound:
//   TCP: blocks x answer latency / 3 requests in flight;  USB: bytes x 10 bits / 115200 baud.
// The TCP figures time the block reads of a full read (the 100 ms wake-up pause before it is left
// out: it is not part of the bound); the USB figure times a whole reload.
// Usage: bench_devicelink [tcp] [usb]   (both without arguments)
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "device/communicator.h"
#include "foundation/globals.h"
#include "support/simulator.h"
#include "support/tempfolder.h"

namespace {

using velt::communicator;
using velt::testsupport::simulator;

// CPU seconds this process used so far (the simulator runs as a child and is not counted).
double cpuseconds() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double seconds(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

struct tcparea {
    communicator::memory memory;
    std::uint32_t address, length;
};
constexpr tcparea ktcpread[] = {{communicator::memory::registers, 0, 27840},
                                {communicator::memory::data, 65536, 48000},
                                {communicator::memory::data, 524288, 64320}};

bool tcpbench(int latency) {
    simulator sim({"--latency-ms", std::to_string(latency)});
    if (!sim.ready()) return false;
    communicator c;
    if (!c.tcplogin(sim.hostport(), "admin", "sampler", true, false, false)) return false;
    std::size_t blocks = 0;
    std::vector<std::uint8_t> buf(65536);
    auto t0 = std::chrono::steady_clock::now();
    for (const tcparea& a : ktcpread) {
        if (!c.readmemory(a.memory, a.address, a.length, buf)) return false;
        blocks += (a.length + 479) / 480;
    }
    double t = seconds(t0);
    double bound = static_cast<double>(blocks) * latency / 1000.0 / 3.0;
    if (latency == 0)
        std::printf("tcp read, latency 0 ms: %zu blocks in %.3f s (%.0f blocks/s)\n", blocks, t,
                    static_cast<double>(blocks) / t);
    else
        std::printf("tcp read, latency %d ms: %zu blocks in %.3f s, bound %.3f s, ratio %.2f\n",
                    latency, blocks, t, bound, t / bound);
    return true;
}

bool usbbench() {
    velt::testsupport::tempfolder dev;
    const std::string link = dev.path() + "/ttyACM0";
    simulator sim({"--baud", "115200"}, {.tcp = false, .pty = link});
    if (!sim.ready()) return false;
    ::setenv("VELTCONNECT_SERIAL_PORTS", link.c_str(), 1);
    communicator c;
    if (!c.usbconnect()) return false;
    auto t0 = std::chrono::steady_clock::now();
    double cpu0 = cpuseconds();
    if (!c.reload()) return false;
    double t = seconds(t0);
    double cpu = cpuseconds() - cpu0;
    double bytes = static_cast<double>(c.port()->received());
    double bound = bytes * 10.0 / 115200.0;
    std::printf("usb read at 115200 baud: %.0f bytes in %.3f s, bound %.3f s, ratio %.2f (cpu %.2f s)\n",
                bytes, t, bound, t / bound, cpu);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (::access(samplersim::Launcher::executable().c_str(), X_OK) != 0) {
        std::fprintf(stderr, "samplersim not built: %s\n", samplersim::Launcher::executable().c_str());
        return 1;
    }
    velt::testsupport::tempfolder data;
    velt::process().appdatadir = data.path();
    bool tcp = argc < 2, usb = argc < 2;
    for (int i = 1; i < argc; ++i) {
        tcp = tcp || std::string(argv[i]) == "tcp";
        usb = usb || std::string(argv[i]) == "usb";
    }
    bool ok = true;
    if (tcp) ok = tcpbench(0) && tcpbench(5) && tcpbench(20) && ok;
    if (usb) ok = usbbench() && ok;
    if (!ok) std::fprintf(stderr, "a read failed\n");
    return ok ? 0 : 1;
}
