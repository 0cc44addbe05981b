/*
 * Runs the simulator executable as a child process for the lifetime of a `simulator` object. The
 * constructor spawns it with a pipe as its standard output, reads until the word that marks it
 * ready and takes the TCP endpoint from the collected text. The destructor ends the child first
 * and then removes the folder, where the wire log that received() reads back is kept.
 */
#include "integration/device/simulator.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <filesystem>
#include <fstream>
#include <sstream>

extern char** environ;

namespace velt::testpeers {

tempfolder::tempfolder() {
    char tmpl[] = "/tmp/velt-device-XXXXXX";
    if (char* p = ::mkdtemp(tmpl)) path_ = p;
}

tempfolder::~tempfolder() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

std::string simulator::executable() {
    // The environment variable wins and is returned unchecked; the path compiled in counts only if
    // it is executable.
    if (const char* e = std::getenv("SAMPLERSIM")) return e;
#ifdef VELT_SAMPLERSIM
    if (::access(VELT_SAMPLERSIM, X_OK) == 0) return VELT_SAMPLERSIM;
#endif
    return {};
}

simulator::simulator(std::vector<std::string> args, channels ch) {
    std::string exe = executable();
    if (exe.empty()) return;
    char tmpl[] = "/tmp/velt-sim-XXXXXX";
    if (char* p = ::mkdtemp(tmpl)) dir_ = p;
    wirelog_ = dir_ + "/wire.log";
    std::vector<std::string> argv = {exe, "--wire-log", wirelog_};
    if (ch.tcp) {
        argv.push_back("--tcp");
        argv.push_back("127.0.0.1:0");
    } else {
        argv.push_back("--no-tcp");
    }
    if (!ch.pty.empty()) {
        argv.push_back("--pty");
        argv.push_back(ch.pty);
    }
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargv;
    // The pointers lead into the strings of argv, so argv must not change from here until the
    // spawn.
    for (std::string& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);

    int out[2];
    if (::pipe(out) != 0) return;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    if (::posix_spawn(&pid_, exe.c_str(), &fa, nullptr, cargv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&fa);
    ::close(out[1]);

    std::string text;
    char buf[512];
    pollfd p{out[0], POLLIN, 0};
    while (pid_ > 0 && ::poll(&p, 1, 10000) > 0) {
        ssize_t n = ::read(out[0], buf, sizeof buf);
        if (n <= 0) break;
        text.append(buf, static_cast<std::size_t>(n));
        // The search covers all text so far, since one read can end in the middle of the word.
        if (text.find("ready\n") != std::string::npos) {
            ready_ = true;
            break;
        }
    }
    ::close(out[0]);  // the simulator prints nothing after "ready"
    std::istringstream lines(text);
    std::string kind;
    while (lines >> kind) {
        if (kind == "tcp") lines >> host_ >> port_;
        std::getline(lines, kind);
    }
}

simulator::~simulator() {
    // A pid of -1 must not reach kill(), which would signal every process it may.
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        int st = 0;
        ::waitpid(pid_, &st, 0);
    }
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
}

std::vector<std::string> simulator::received() const {
    std::vector<std::string> out;
    std::ifstream f(wirelog_);
    std::string line;
    while (std::getline(f, line)) {
        std::size_t at = line.find(" <= ");
        if (at != std::string::npos) out.push_back(line.substr(at + 4));
    }
    return out;
}

}  // namespace velt::testpeers
