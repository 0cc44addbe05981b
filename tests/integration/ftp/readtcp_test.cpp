// `veltconnect read tcp` exits only after the FTP synchronisation that follows the device read.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "integration/ftp/ftpserverprocess.h"
#include "samplersim_launcher.h"

namespace velt {
namespace {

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

TEST(readtcp, waitsForTheFtpSynchronisation) {
    testsupport::tempfolder dir;
    samplersim::Launcher sim;
    // A comma in the password reaches the console login and the FTP login unchanged.
    ASSERT_TRUE(sim.start({"--tcp", "127.0.0.1:0", "--ftp", "127.0.0.1:0", "--days", "5", "--today", "2026-03-15",
                           "--password", "Geh,eim42"}))
        << sim.output;
    ASSERT_EQ(sim.password, "Geh,eim42");
    dir.write("data/settings.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n<settings>\r\n  <ftpport>" +
                                       std::to_string(sim.ftp_port) + "</ftpport>\r\n</settings>\r\n");
    // `timeout` ends a program that hangs, so that the test fails with its output instead.
    const std::string cmd = "VELTCONNECT_PASSWORD='" + sim.password + "' timeout -s ABRT -k 10 200 '" VELT_PROGRAM
                            "' read tcp 127.0.0.1:" +
                            std::to_string(sim.tcp_port) + " " + sim.user + " --datadir '" + dir.path() +
                            "/data' >'" + dir.path() + "/out' 2>'" + dir.path() + "/err' </dev/null";
    int status = std::system(cmd.c_str());
    std::string out = dir.read("out"), err = dir.read("err");
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << out << err;
    EXPECT_NE(out.find("FTP finished,"), std::string::npos) << out;

    size_t copies = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path() + "/data"))
        if (e.path().filename().string().ends_with(".csv")) ++copies;
    EXPECT_EQ(copies, 5u) << out;

    // Every event of the device's FTP log files is in the day file of its date, once.
    std::string folder;
    for (const auto& e : std::filesystem::directory_iterator(dir.path() + "/data"))
        if (e.is_directory() && e.path().filename().string().starts_with("dev_")) folder = e.path().string();
    ASSERT_FALSE(folder.empty()) << out;
    size_t days = 0;
    for (const auto& e : std::filesystem::directory_iterator(sim.ftp_root + "/LOG")) {
        const std::string name = e.path().filename().string();  // log_YYYYMMDD.csv
        ASSERT_TRUE(name.ends_with(".csv")) << name;
        const std::string day = name.substr(0, name.size() - 4);
        std::ifstream csv(e.path(), std::ios::binary), stored(folder + "/" + day, std::ios::binary);
        const std::vector<event> want = csvevents(std::string(std::istreambuf_iterator<char>(csv), {}));
        ASSERT_FALSE(want.empty()) << name;
        EXPECT_EQ(dayfileevents(std::string(std::istreambuf_iterator<char>(stored), {})), want) << day;
        ++days;
    }
    EXPECT_EQ(days, 5u);
}

}  // namespace
}  // namespace velt
