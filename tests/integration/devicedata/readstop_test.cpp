// `veltconnect read tcp --timeout S` against devices that never let the read finish: it gives up
// with its reason and exit code 1, and ends through the shutdown that waits for every thread
// (the sanitizer builds run the same program and fail the test on any report of theirs).
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "integration/device/hostileconsole.h"
#include "support/tempfolder.h"

namespace velt {
namespace {

namespace fs = std::filesystem;
using testpeers::hostileconsole;

struct outcome {
    int status = -1;  // from system()
    std::string err, log;
};

outcome readwithin(const testsupport::tempfolder& dir, const std::string& host, int seconds) {
    fs::create_directories(dir / "data");
    std::ofstream(dir / "data/logging").close();
    // `timeout` ends a program that hangs, so that the test fails with its output instead.
    const std::string cmd = "VELTCONNECT_PASSWORD=pw timeout -s ABRT -k 10 120 '" VELT_PROGRAM "' read tcp " + host +
                            " admin --timeout " + std::to_string(seconds) + " --datadir '" + (dir / "data") +
                            "' >'" + (dir / "out") + "' 2>'" + (dir / "err") + "' </dev/null";
    outcome o;
    o.status = std::system(cmd.c_str());
    o.err = dir.read("err");
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir / "data/log", ec)) o.log += testsupport::readfile(e.path().string());
    return o;
}

TEST(readstop, givesUpWithItsReasonAndEndsEveryThread) {
    const struct {
        hostileconsole::kind kind;
        const char* what;
    } devices[] = {
        {hostileconsole::kind::silent, "silent"},
        {hostileconsole::kind::junklines, "streaming junk lines"},
        {hostileconsole::kind::endlessline, "streaming a line without end"},
        {hostileconsole::kind::drops, "dropping every session, mid-reconnect at the stop"},
    };
    for (const auto& d : devices) {
        hostileconsole device(d.kind);
        testsupport::tempfolder dir;
        const outcome o = readwithin(dir, device.hostport(), 1);
        ASSERT_TRUE(WIFEXITED(o.status)) << d.what << ": ended by a signal\n" << o.err;
        EXPECT_EQ(WEXITSTATUS(o.status), 1) << d.what << "\n" << o.err;
        EXPECT_NE(o.err.find("veltconnect read: no answer within 1 s"), std::string::npos) << d.what << "\n" << o.err;
        EXPECT_GT(device.sessions(), 0) << d.what;
        EXPECT_NE(o.log.find("main 0001 all threads finished"), std::string::npos) << d.what;
        EXPECT_EQ(o.log.find("could not terminate"), std::string::npos) << d.what;
        // Only the device link's threads: a read updates no firmware and sweeps no old files.
        for (const char* thread : {"communicatorthread exit", "datamanagerthread exit", "ftpthread exit"})
            EXPECT_NE(o.log.find(thread), std::string::npos) << d.what << ": " << thread;
        for (const char* thread : {"updaterthread", "deloldfilesthread"})
            EXPECT_EQ(o.log.find(thread), std::string::npos) << d.what << ": " << thread;
    }
}

}  // namespace
}  // namespace velt
