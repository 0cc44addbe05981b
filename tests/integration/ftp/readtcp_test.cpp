// `veltconnect read tcp` exits only after the FTP synchronisation that follows the device read.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "integration/ftp/ftpserverprocess.h"
#include "samplersim_launcher.h"

namespace velt {
namespace {

TEST(readtcp, waitsForTheFtpSynchronisation) {
    testing::tempfolder dir;
    samplersim::Launcher sim;
    // A comma in the password reaches the console login and the FTP login unchanged.
    ASSERT_TRUE(sim.start({"--tcp", "127.0.0.1:0", "--ftp", "127.0.0.1:0", "--days", "5", "--password", "Geh,eim42"}))
        << sim.output;
    ASSERT_EQ(sim.password, "Geh,eim42");
    dir.write("data/settings.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n<settings>\r\n  <ftpport>" +
                                       std::to_string(sim.ftp_port) + "</ftpport>\r\n</settings>\r\n");
    const std::string cmd = "VELTCONNECT_PASSWORD='" + sim.password + "' '" VELT_PROGRAM "' read tcp 127.0.0.1:" +
                            std::to_string(sim.tcp_port) + " " + sim.user + " --datadir '" + dir.path +
                            "/data' >'" + dir.path + "/out' 2>'" + dir.path + "/err' </dev/null";
    int status = std::system(cmd.c_str());
    std::string out = dir.read("out"), err = dir.read("err");
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << out << err;
    EXPECT_NE(out.find("FTP beendet,"), std::string::npos) << out;

    size_t copies = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path + "/data"))
        if (e.path().filename().string().ends_with(".csv")) ++copies;
    EXPECT_EQ(copies, 5u) << out;
}

}  // namespace
}  // namespace velt
