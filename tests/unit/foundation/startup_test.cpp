// Data-folder choice, supervision and the environment filter of the start-up.
#include "foundation/startup.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "foundation/globals.h"
#include "support/logcapture.h"

namespace velt {
namespace {

// Gives each test its own folder, with the roaming and local data folders redirected into it.
// SetUp() sets both XDG variables again each time, so a variable removed by one test is back for
// the next.
class Startup : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("XDG_DATA_HOME", (dir / "roaming").c_str(), 1);
        setenv("XDG_STATE_HOME", (dir / "local").c_str(), 1);
        std::filesystem::create_directory(dir / "bin");
    }
    testsupport::tempfolder dir;
};

TEST_F(Startup, DataFolderChoice) {
    std::string bin = dir / "bin";
    EXPECT_EQ(startup::choosedatadir(bin, "veltconnect", "", ""), dir / "roaming/veltconnect");
    // The marker file next to the program selects the common folder. Its content does not matter,
    // and the switch tested below overrides it.
    testsupport::writefile(bin + "/usecommonappdata", "");
    EXPECT_EQ(startup::choosedatadir(bin, "veltconnect", "", ""), "/var/lib/veltconnect");
    EXPECT_EQ(startup::choosedatadir(bin, "veltconnect", "-usenormalappdatadir", ""), dir / "roaming/veltconnect");
    // The switch counts inside a longer word too.
    EXPECT_EQ(startup::choosedatadir(bin, "veltconnect", "--no-window x-usenormalappdatadirs", ""),
              dir / "roaming/veltconnect");
    // An explicitly given folder wins even while the marker file is present.
    EXPECT_EQ(startup::choosedatadir(bin, "veltconnect", "", dir / "own"), dir / "own");
    unsetenv("XDG_DATA_HOME");
    // HOME has to go as well, because the XDG default for data files is $HOME/.local/share and
    // could still supply a roaming folder.
    unsetenv("HOME");
    // Without the roaming folder the local one is taken.
    std::remove((bin + "/usecommonappdata").c_str());
    EXPECT_EQ(startup::choosedatadir(bin, "veltconnect", "", ""), dir / "local/veltconnect");
}

TEST_F(Startup, SupervisionStopsOnRunningTimeAndDeadline) {
    testsupport::logcapture cap;
    // These globals are shared by the whole process, so each part sets the ones it depends on.
    running = true;
    restartrequested = false;
    stopdeadline = 0;
    // Exactly at the limit the program keeps running; one second more stops it and asks for a
    // restart. A stopdeadline of 0 means none, as the time 1000 is already past it.
    EXPECT_TRUE(startup::supervise(startup::restartafterseconds, 1000));
    EXPECT_TRUE(running);
    EXPECT_FALSE(startup::supervise(startup::restartafterseconds + 1, 1000));
    EXPECT_FALSE(running);
    EXPECT_TRUE(restartrequested);
    EXPECT_NE(cap.text().find("restart: running time."), std::string::npos);

    running = true;
    restartrequested = false;
    // The deadline second itself still counts as in time: 5000 goes on, 5001 stops. Unlike the
    // running time, a deadline requests no restart.
    stopdeadline = 5000;
    EXPECT_TRUE(startup::supervise(5, 5000));
    EXPECT_FALSE(startup::supervise(5, 5001));
    EXPECT_FALSE(running);
    EXPECT_FALSE(restartrequested);
    // Puts the globals back so that later tests do not start in a stopped state.
    running = true;
    stopdeadline = 0;
}

// The variable name decides, in upper or lower case, and the value is replaced as a whole. Names
// stay readable, and text without "=" passes unchanged.
TEST_F(Startup, SecretsStayOutOfTheLog) {
    EXPECT_EQ(startup::loggableenvironment("PATH=/usr/bin"), "PATH=/usr/bin");
    EXPECT_EQ(startup::loggableenvironment("GITHUB_TOKEN=abc"), "GITHUB_TOKEN=***");
    EXPECT_EQ(startup::loggableenvironment("db_password=x"), "db_password=***");
    EXPECT_EQ(startup::loggableenvironment("noequals"), "noequals");
}

}  // namespace
}  // namespace velt
