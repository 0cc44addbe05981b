// The memory a device read takes against hostile peers: each form runs in a child process of its
// own, whose peak resident size (getrusage) is printed with what the read ended with. Run
// build/release/bench/device/bench_hostilepeers [runs]; the FTP forms need VELT_SOURCE_DIR (the
// source tree, for tests/integration/ftp/ftpserver.py) and Debian's python3-pyftpdlib.
//
//   ftp RETR, 300 MB answer      a file whose transfer sends 300 MB
//   ftp LIST, 300 MB listing     a listing that goes on for 300 MB
//   console, 300 MB line         a console line that does not end for 300 MB
//
// The peers stop after 300 MB, so that a build without bounds ends too (and shows what it took).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "device/tcpclient.h"
#include "ftp/ftpclient.h"
#include "integration/device/hostileconsole.h"
#include "integration/ftp/ftpserverprocess.h"

namespace {

using namespace velt;

constexpr long hostilebytes = 300L * 1000 * 1000;
const std::string hostiletext = std::to_string(hostilebytes);

// What one form ended with, for the line of its run.
using formfn = std::function<std::string()>;

std::string ftpform(const std::vector<std::string>& switches, bool listing) {
    testsupport::tempfolder root;
    root.write("big.bin", "x");
    root.write("LOG/log_20260305.csv", "x");
    std::vector<std::string> options = switches;
    options.insert(options.end(), {"--endless-bytes", hostiletext});
    velt::testing::ftpserverprocess server(root.path(), options);
    if (!server.port) return "no FTP server (VELT_SOURCE_DIR, python3-pyftpdlib?)";
    ftpclient client;
    client.port = server.port;
    if (!client.connect("127.0.0.1", velt::testing::ftpserverprocess::user, velt::testing::ftpserverprocess::password))
        return "login failed";
    auto got = listing ? client.list(20000, "LOG") : client.retrieve("big.bin", 20000, "/");
    return got ? "took " + std::to_string(got->size()) + " bytes" : "refused";
}

std::string consoleform() {
    testpeers::hostileconsole device(testpeers::hostileconsole::kind::endlessline, hostilebytes);
    tcpclient c;
    if (!c.connect("127.0.0.1", std::uint32_t(device.port()), true)) return "no connection";
    c.maxline = 5000;  // as after the console login
    std::string line;
    while (c.connected) {
        c.wait(10);
        c.poll();
        while (c.getline(line, 9999)) {
        }
    }
    return "dropped after " + std::to_string(device.sent() / 1000) + " kB sent";
}

struct result {
    double mb = 0;
    double seconds = 0;
    std::string ended;
};

// Runs the form in a child; its peak resident size in MB.
result inchild(const formfn& form) {
    int out[2];
    if (pipe(out) != 0) return {};
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        close(out[0]);
        const std::string ended = form();
        rusage ru {};
        getrusage(RUSAGE_SELF, &ru);
        const std::string report = std::to_string(ru.ru_maxrss) + " " + ended;
        (void)!write(out[1], report.data(), report.size());
        _exit(0);
    }
    close(out[1]);
    std::string report;
    char buf[256];
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) report.append(buf, size_t(n));
    close(out[0]);
    waitpid(pid, nullptr, 0);
    result r;
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const size_t space = report.find(' ');
    r.mb = std::atof(report.substr(0, space).c_str()) / 1024.0;
    r.ended = space == std::string::npos ? "no report" : report.substr(space + 1);
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const struct {
        const char* name;
        formfn run;
    } forms[] = {
        {"ftp RETR, 300 MB answer", [] { return ftpform({"--endless", "big.bin"}, false); }},
        {"ftp LIST, 300 MB listing", [] { return ftpform({"--endlesslist"}, true); }},
        {"console, 300 MB line", consoleform},
    };
    std::printf("peak resident size of a child process per form, %d runs (median, min..max)\n", runs);
    for (const auto& f : forms) {
        std::vector<double> mb, seconds;
        std::string ended;
        for (int i = 0; i < runs; ++i) {
            const result r = inchild(f.run);
            mb.push_back(r.mb);
            seconds.push_back(r.seconds);
            ended = r.ended;
        }
        std::sort(mb.begin(), mb.end());
        std::sort(seconds.begin(), seconds.end());
        std::printf("%-26s %7.1f MB (%.1f..%.1f)  %5.2f s  %s\n", f.name, mb[mb.size() / 2], mb.front(), mb.back(),
                    seconds[seconds.size() / 2], ended.c_str());
    }
    return 0;
}
