// `veltconnect read tcp` exits only after the FTP synchronisation that follows the device read,
// and a read killed in the middle of it loses no event for the next one.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "integration/ftp/ftpserverprocess.h"
#include "samplersim_launcher.h"

extern char** environ;

namespace velt {
namespace {

namespace fs = std::filesystem;

using event = std::array<int, 7>;  // code, hour, minute, second, three values

// The events of a device log file, "log[n];DD.MM.YYYY;HH:MM:SS;code;v1;v2;v3" a line.
std::vector<event> csvevents(const std::string& text) {
    std::vector<event> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        event e{};
        int d, mo, y;
        if (std::sscanf(line.c_str(), "log[%*d];%d.%d.%d;%d:%d:%d;%d;%d;%d;%d", &d, &mo, &y, &e[1], &e[2], &e[3], &e[0],
                        &e[4], &e[5], &e[6]) == 10)
            out.push_back(e);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// The events of a stored day file: 11 bytes each, code, hour, minute, second, a flag byte,
// then the three values as 16-bit words, low byte first.
std::vector<event> dayfileevents(const std::string& bytes) {
    std::vector<event> out;
    auto u = [&](size_t i) { return int(uint8_t(bytes[i])); };
    for (size_t at = 0; at + 11 <= bytes.size(); at += 11)
        out.push_back({u(at), u(at + 1), u(at + 2), u(at + 3), u(at + 5) | u(at + 6) << 8, u(at + 7) | u(at + 8) << 8,
                       u(at + 9) | u(at + 10) << 8});
    std::sort(out.begin(), out.end());
    return out;
}

std::string readall(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A data folder whose settings name the simulator's FTP port.
void preparedata(const testsupport::tempfolder& dir, const samplersim::Launcher& sim) {
    dir.write("data/settings.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n<settings>\r\n  <ftpport>" +
                                       std::to_string(sim.ftp_port) + "</ftpport>\r\n</settings>\r\n");
}

// Runs `veltconnect read tcp` to its end; returns the exit code (-1 when it did not exit).
int readtcp(const testsupport::tempfolder& dir, const samplersim::Launcher& sim, std::string& out, std::string& err) {
    // `timeout` ends a program that hangs, so that the test fails with its output instead.
    const std::string cmd = "VELTCONNECT_PASSWORD='" + sim.password + "' timeout -s ABRT -k 10 200 '" VELT_PROGRAM
                            "' read tcp 127.0.0.1:" +
                            std::to_string(sim.tcp_port) + " " + sim.user + " --datadir '" + dir.path() +
                            "/data' >'" + dir.path() + "/out' 2>'" + dir.path() + "/err' </dev/null";
    const int status = std::system(cmd.c_str());
    out = dir.read("out");
    err = dir.read("err");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

size_t countfiles(const std::string& folder, const std::string& ending) {
    size_t n = 0;
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(folder, ec))
        if (e.path().filename().string().ends_with(ending)) ++n;
    return n;
}

std::string devicefolder(const testsupport::tempfolder& dir) {
    for (const auto& e : fs::directory_iterator(dir.path() + "/data"))
        if (e.is_directory() && e.path().filename().string().starts_with("dev_")) return e.path().string();
    return {};
}

// Every event of the device's FTP log files is in the day file of its date, once; returns the
// number of log files.
size_t expecteveryevent(const std::string& folder, const samplersim::Launcher& sim) {
    size_t days = 0;
    for (const auto& e : fs::directory_iterator(sim.ftp_root + "/LOG")) {
        const std::string name = e.path().filename().string();  // log_YYYYMMDD.csv
        EXPECT_TRUE(name.ends_with(".csv")) << name;
        const std::string day = name.substr(0, name.size() - 4);
        const std::vector<event> want = csvevents(readall(e.path()));
        EXPECT_FALSE(want.empty()) << name;
        EXPECT_EQ(dayfileevents(readall(folder + "/" + day)), want) << day;
        ++days;
    }
    return days;
}

TEST(readtcp, waitsForTheFtpSynchronisation) {
    testsupport::tempfolder dir;
    samplersim::Launcher sim;
    // A comma in the password reaches the console login and the FTP login unchanged.
    ASSERT_TRUE(sim.start({"--tcp", "127.0.0.1:0", "--ftp", "127.0.0.1:0", "--days", "5", "--today", "2026-03-15",
                           "--password", "Geh,eim42"}))
        << sim.output;
    ASSERT_EQ(sim.password, "Geh,eim42");
    preparedata(dir, sim);
    std::string out, err;
    EXPECT_EQ(readtcp(dir, sim, out, err), 0) << out << err;
    EXPECT_NE(out.find("FTP finished,"), std::string::npos) << out;
    EXPECT_EQ(countfiles(dir.path() + "/data", ".csv"), 5u) << out;
    const std::string folder = devicefolder(dir);
    ASSERT_FALSE(folder.empty()) << out;
    EXPECT_EQ(expecteveryevent(folder, sim), 5u);
}

TEST(readtcp, aReadKilledDuringTheFtpSynchronisationLosesNoEvent) {
    testsupport::tempfolder dir;
    samplersim::Launcher sim;
    ASSERT_TRUE(sim.start({"--tcp", "127.0.0.1:0", "--ftp", "127.0.0.1:0", "--days", "60", "--seed", "7", "--today",
                           "2026-03-31"}))
        << sim.output;
    preparedata(dir, sim);

    // The first read is killed as soon as ten log copies are in its device folder.
    const std::string password = "VELTCONNECT_PASSWORD=" + sim.password;
    std::vector<std::string> args = {VELT_PROGRAM, "read", "tcp", "127.0.0.1:" + std::to_string(sim.tcp_port),
                                     sim.user, "--datadir", dir.path() + "/data"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> env;
    for (char** e = environ; *e; ++e) env.push_back(*e);
    env.push_back(const_cast<char*>(password.c_str()));
    env.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, argv[0], &files, nullptr, argv.data(), env.data()), 0);
    posix_spawn_file_actions_destroy(&files);
    constexpr int looks = 60000;  // one a millisecond: a minute at most
    int status = 0;
    bool ended = false;
    for (int i = 0; i < looks && countfiles(dir.path() + "/data", ".csv") < 10; ++i) {
        if (waitpid(child, &status, WNOHANG) == child) {
            ended = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!ended) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    EXPECT_GE(countfiles(dir.path() + "/data", ".csv"), 10u);

    // The next read completes the folder: every event of every log file is in its day file.
    std::string out, err;
    ASSERT_EQ(readtcp(dir, sim, out, err), 0) << out << err;
    const std::string folder = devicefolder(dir);
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(expecteveryevent(folder, sim), 60u);
    EXPECT_EQ(countfiles(folder, ".csv"), 60u);
    // What the kill left half written is gone.
    size_t temps = 0;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().filename().string().find(".tmp") != std::string::npos) ++temps;
    EXPECT_EQ(temps, 0u);
}

}  // namespace
}  // namespace velt
