// A real FTP server for the tests: tests/integration/ftp/ftpserver.py (pyftpdlib) serving a
// temporary folder on a free port of 127.0.0.1, stopped when the object goes.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/tempfolder.h"

namespace velt::testing {

// The constructor starts the Python server as a child and blocks until it has printed "port N" on
// its standard output, or has ended. If anything fails on the way, port stays 0, which callers
// must check before they connect.
class ftpserverprocess {
public:
    static constexpr const char* user = "admin";
    static constexpr const char* password = "s3cret";

    explicit ftpserverprocess(const std::string& root, const std::vector<std::string>& options = {}) {
        const char* source = std::getenv("VELT_SOURCE_DIR");
        std::string script = std::string(source ? source : ".") + "/tests/integration/ftp/ftpserver.py";
        std::vector<std::string> args = {"/usr/bin/python3", script, "--root", root, "--user", user,
                                         "--password", password};
        // Options come after the defaults, so a test can pass --password again with another value.
        args.insert(args.end(), options.begin(), options.end());
        int out[2];
        if (pipe(out) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], 1);
            close(out[0]);
            close(out[1]);
            std::vector<char*> argv;
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        // With this end left open in the parent, a child that dies before printing would never
        // give end of file, and fscanf would hang.
        close(out[1]);
        FILE* f = fdopen(out[0], "r");
        unsigned p = 0;
        if (f && std::fscanf(f, "port %u", &p) == 1) port = static_cast<uint16_t>(p);
        if (f) std::fclose(f);
    }
    ~ftpserverprocess() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            // Waiting reaps the child, so the server has ended once the destructor returns.
            waitpid(pid_, nullptr, 0);
        }
    }
    // A copy would signal and wait for the same pid a second time.
    ftpserverprocess(const ftpserverprocess&) = delete;
    ftpserverprocess& operator=(const ftpserverprocess&) = delete;

    uint16_t port = 0;

private:
    pid_t pid_ = -1;
};

}  // namespace velt::testing
