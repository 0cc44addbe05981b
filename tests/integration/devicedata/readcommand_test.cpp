// `veltconnect read` as a script runs it, against the simulated sampler.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "samplersim_launcher.h"
#include "support/tempfolder.h"

namespace {

namespace fs = std::filesystem;

std::string readall(const fs::path& p) { return velt::testsupport::readfile(p.string()); }

class readcommand : public ::testing::Test {
protected:
    void SetUp() override { program = VELT_PROGRAM; }
    void TearDown() override { sim.stop(); }

    // Runs the program through the shell; returns its exit code.
    int run(const std::string& env, const std::string& args, const std::string& input = "") {
        const std::string in = input.empty() ? "</dev/null" : "<" + (dir / "stdin").string();
        if (!input.empty()) std::ofstream(dir / "stdin") << input;
        // `timeout` ends a program that hangs, so that the test fails with its output instead.
        const std::string cmd = env + " timeout -s ABRT -k 10 200 '" + program + "' read " + args + " --datadir '" + (dir / "data").string() +
                                "' >'" + (dir / "out").string() + "' 2>'" + (dir / "err").string() + "' " + in;
        const int status = std::system(cmd.c_str());
        out = readall(dir / "out");
        err = readall(dir / "err");
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    velt::testsupport::tempfolder folder;  // before the simulator: removed after it stopped
    fs::path dir = folder.path();
    std::string program, out, err;
    samplersim::Launcher sim;
};

TEST_F(readcommand, usbreadlandsinthedevicefolder) {
    ASSERT_TRUE(sim.start({"--no-tcp", "--pty", (dir / "ttyACM0").string()}));
    EXPECT_EQ(run("VELTCONNECT_SERIAL_PORTS='" + sim.pty_link + "'", "usb"), 0) << out << err;
    EXPECT_NE(out.find("new records"), std::string::npos) << out;  // English by default
    EXPECT_EQ(out.find('<'), std::string::npos) << out;  // plain text, no markup
    EXPECT_NE(out.find("read " + sim.serial), std::string::npos) << out;
    const fs::path folder = dir / "data" / ("dev_" + sim.serial);
    EXPECT_EQ(fs::file_size(folder / "regs"), 40000u);
    EXPECT_FALSE(readall(folder / "lastupdated").empty());
}

TEST_F(readcommand, tcppasswordfromstandardinputorenvironment) {
    ASSERT_TRUE(sim.start({"--tcp", "127.0.0.1:0", "--ftp", "127.0.0.1:0", "--password", "s3,cret"}));
    const std::string host = "127.0.0.1:" + std::to_string(sim.tcp_port);
    fs::create_directories(dir / "data");
    std::ofstream(dir / "data" / "settings.xml") << "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n<settings>\r\n  <ftpport>"
                                                 << sim.ftp_port << "</ftpport>\r\n</settings>\r\n";
    EXPECT_EQ(run("", "tcp " + host + " " + sim.user, "s3,cret\n"), 0) << out << err;
    std::string tcpserial = sim.serial;  // over TCP every character but letters and digits reads "_"
    for (char& c : tcpserial)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    EXPECT_TRUE(fs::exists(dir / "data" / ("dev_" + tcpserial) / "regs"));

    EXPECT_EQ(run("VELTCONNECT_PASSWORD=wrong", "tcp " + host + " " + sim.user, "s3,cret\n"), 1) << out << err;
    EXPECT_NE(err.find("failed"), std::string::npos) << err;
    EXPECT_EQ((out + err).find("s3,cret"), std::string::npos);
}

TEST_F(readcommand, badcommandlines) {
    EXPECT_EQ(run("", ""), 2);
    EXPECT_NE(err.find("usage"), std::string::npos);
    EXPECT_EQ(run("", "serial"), 2);
    EXPECT_EQ(run("", "tcp onlyhost"), 2);
    EXPECT_EQ(run("", "usb --timeout x"), 2);
    EXPECT_EQ(run("", "tcp h u"), 2);  // no password at all: standard input is empty
    EXPECT_NE(err.find("password"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir / "data"));  // nothing started
}

}  // namespace
