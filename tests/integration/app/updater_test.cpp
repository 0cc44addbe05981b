// The firmware update's first phases against a stand-in download tool: a script named like the
// platform's tool, put first on PATH, that prints scripted lines with pauses.
#include "app/updater.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "device/firmwaretexts.h"
#include "foundation/globals.h"
#include "foundation/settings.h"
#include "foundation/statusmessages.h"
#include "foundation/workers.h"
#include "platform/dfutool.h"
#include "support/tempfolder.h"

namespace {

namespace fs = std::filesystem;
using clk = std::chrono::steady_clock;
using namespace velt;

void writefile(const std::string& path, const std::string& text, bool executable = false) {
    std::ofstream(path, std::ios::binary) << text;
    if (executable) ::chmod(path.c_str(), 0755);
}

// A firmware folder that passes the checks: an image over 100000 bytes beginning "DfuSe".
void firmwarefolder(const std::string& dir) {
    fs::create_directories(dir);
    writefile(dir + "/SK4_V313.dfu", "DfuSe" + std::string(120000, '\x01'));
    writefile(dir + "/Startwerte.txt", "a=1\r\n");
}

// Scenario scripts: the listing ("-l") and the download ("-D") of the stand-in tool.
struct scenario {
    const char* listing;   // shell text run for "-l"; $N is the number of listings so far
    const char* download;  // shell text run for "-D"
};

class UpdaterTest : public ::testing::Test {
protected:
    void SetUp() override {
        updater::reset();
        statusmessages().clear();
        process().appdatadir = data.path();
        settings::reset();
        settings::load(data / "settings.xml");
        firmwarefolder(data / "fw");
        fs::create_directories(data / "bin");
        oldpath = std::getenv("PATH") ? std::getenv("PATH") : "";
        ::setenv("PATH", (data.path() + "/bin:" + oldpath).c_str(), 1);
        ::setenv("VELTCONNECT_TEST_UPDATE_DEADLINES", "4000,4000,3000", 1);
    }
    void TearDown() override {
        updater::reset();
        ::setenv("PATH", oldpath.c_str(), 1);
        ::unsetenv("VELTCONNECT_TEST_UPDATE_DEADLINES");
        while (workers::communicator().queue().take()) {
        }
    }

    void tool(const scenario& s) {
        const std::string counter = data / "listings";
        std::string script = "#!/bin/sh\n"
                             "case \" $* \" in\n"
                             "  *' -l '*) N=$(cat '" + counter + "' 2>/dev/null || echo 0); N=$((N+1)); echo $N > '" +
                             counter + "'\n    echo 'dfu-util 0.11'; echo; " + s.listing + "\n    ;;\n"
                             "  *' -D '*) " + s.download + "\n    ;;\n"
                             "esac\n";
        writefile(data / ("bin/" + platform::firmwaretool().program), script, true);
    }

    // Steps the update every 100 ms until its phase leaves `from` (bounded).
    int32_t stepwhile(int32_t from, std::chrono::seconds limit = std::chrono::seconds(30)) {
        auto until = clk::now() + limit;
        while (clk::now() < until) {
            updater::step();
            if (updater::currentphase() != from) return updater::currentphase();
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return updater::currentphase();
    }

    void start() {
        ASSERT_TRUE(updater::choosefolder(data / "fw"));
        ASSERT_TRUE(updater::requestgo());
        updater::step();
        ASSERT_EQ(updater::currentphase(), updater::waiting);
    }

    std::string statuses() {
        std::string all;
        for (const std::string& l : statusmessages().lines()) all += l + "\n";
        return all;
    }

    testsupport::tempfolder data;
    std::string oldpath;
};

constexpr const char* found = "echo 'Found DFU: [0483:df11] ver=2200, devnum=7, cfg=1, intf=0, path=\"1-2\", alt=0, "
                              "name=\"@Internal Flash  /0x08000000/04*016Kg,01*064Kg,07*128Kg\", serial=\"3276\"'";

TEST_F(UpdaterTest, DeviceAppearsThenTheDownloadSucceedsAndTheTextPhaseEndsByTheCommunicatorsResult) {
    // The device shows up in the third listing (about 2-3 s after the start).
    std::string listing = std::string("[ $N -ge 3 ] && ") + found;
    tool({listing.c_str(), "echo 'Opening DFU capable USB device...'; sleep 0.3; "
                           "echo 'Download\t[=========                ]  36%'; sleep 0.3; "
                           "echo 'File downloaded successfully'; echo 'Submitting leave request...'"});
    start();
    EXPECT_TRUE(fs::exists(data / "firmware.dfu"));
    EXPECT_EQ(stepwhile(updater::waiting), updater::writing);
    EXPECT_NE(updater::technicallog().find("|Gerät gefunden:| Found DFU: [0483:df11]"), std::string::npos);
    EXPECT_EQ(stepwhile(updater::writing), updater::sendingtexts);
    EXPECT_NE(statuses().find("|Firmwareupdate Phase 1 ok.|"), std::string::npos);
    auto posted = workers::communicator().queue().take();
    ASSERT_TRUE(posted);
    EXPECT_EQ(posted->logline(), "uploadfirmwaretextfiles");
    EXPECT_FALSE(updater::requestgo());  // a second start while it runs is ignored

    firmwaretexts::result = firmwaretexts::consoleopen;
    updater::step();
    EXPECT_NE(updater::infotext().find("|Dateien werden &uuml;bertragen."), std::string::npos);
    EXPECT_EQ(firmwaretexts::result, firmwaretexts::shown);
    firmwaretexts::result = firmwaretexts::sent;
    updater::step();
    EXPECT_EQ(updater::currentphase(), updater::idle);
    EXPECT_NE(updater::infotext().find("|Update erfolgreich.|"), std::string::npos);
    EXPECT_NE(statuses().find("<b>|Update ok.|</b>"), std::string::npos);
}

TEST_F(UpdaterTest, DeviceNeverAppearsEndsWithTheTimeoutTextsAndOneCountdownLine) {
    tool({"true", "true"});
    start();
    EXPECT_EQ(stepwhile(updater::waiting), updater::idle);
    EXPECT_NE(updater::infotext().find("|Timeout, abgebrochen.|"), std::string::npos);
    const std::string s = statuses();
    EXPECT_NE(s.find("|Timeout, Update abgebrochen.|"), std::string::npos);
    EXPECT_EQ(s.find(": warte auf"), std::string::npos);  // the countdown line went with the timeout
    std::ifstream c(data / "listings");
    int listings = 0;
    c >> listings;
    EXPECT_GE(listings, 2);  // the listing was asked again while waiting
}

TEST_F(UpdaterTest, AnErrorLineDuringTheDownloadFailsAtOnce) {
    tool({found, "echo 'Opening DFU capable USB device...'; echo 'dfu-util: Cannot open DFU device 0483:df11' >&2; "
                 "sleep 30"});
    start();
    ASSERT_EQ(stepwhile(updater::waiting), updater::writing);
    EXPECT_EQ(stepwhile(updater::writing), updater::idle);
    // Ended by the error line: the 4 s deadline would have ended it with the timeout's texts.
    EXPECT_NE(updater::infotext().find("|Update fehlgeschlagen, nochmal versuchen.|"), std::string::npos);
    EXPECT_EQ(statuses().find("|Timeout"), std::string::npos);
    EXPECT_NE(updater::technicallog().find("Cannot open DFU device"), std::string::npos);
}

TEST_F(UpdaterTest, AFoundLineInTwoChunksAndATalkativeStandardError) {
    tool({"head -c 50000 /dev/zero | tr '\\0' 'x' >&2; printf 'Found DFU: [04'; sleep 0.5; "
          "printf '83:df11] ver=2200, devnum=7\\n'",
          "echo 'Download done.'"});
    start();
    EXPECT_EQ(stepwhile(updater::waiting), updater::writing);
    EXPECT_EQ(stepwhile(updater::writing), updater::sendingtexts);
}

TEST_F(UpdaterTest, TheTextPhaseFailsWhenNoResultComesAndAToolThatEndsSilentlyFails) {
    tool({found, "true"});
    start();
    ASSERT_EQ(stepwhile(updater::waiting), updater::writing);
    EXPECT_EQ(stepwhile(updater::writing), updater::idle);  // ended without its success line
    EXPECT_NE(statuses().find("<b>|Update fehlgeschlagen.|</b>"), std::string::npos);

    tool({found, "echo 'File downloaded successfully'"});
    start();
    ASSERT_EQ(stepwhile(updater::waiting), updater::writing);
    ASSERT_EQ(stepwhile(updater::writing), updater::sendingtexts);
    EXPECT_EQ(stepwhile(updater::sendingtexts), updater::idle);  // the shortened 3 s
}

// The download tool gets a whole copy of the image or none: a copy that cannot be made stops
// the update before the tool is started, and says why.
TEST_F(UpdaterTest, AnImageThatCannotBeCopiedStopsTheUpdate) {
    tool({found, "echo 'File downloaded successfully'"});
    fs::create_directories(data / "firmware.dfu");  // the copy cannot replace a folder
    ASSERT_TRUE(updater::choosefolder(data / "fw"));
    ASSERT_TRUE(updater::requestgo());
    updater::step();
    EXPECT_EQ(updater::currentphase(), updater::idle);
    EXPECT_NE(statuses().find("|Firmware-Abbild nicht kopiert:| SK4_V313.dfu"), std::string::npos) << statuses();
    EXPECT_NE(statuses().find("<b>|Update fehlgeschlagen.|</b>"), std::string::npos);
    EXPECT_NE(updater::infotext().find("|Update fehlgeschlagen, nochmal versuchen.|"), std::string::npos);
    EXPECT_FALSE(fs::exists(data / "listings"));  // the tool never ran

    fs::remove(data / "firmware.dfu");
    start();
    EXPECT_EQ(fs::file_size(data / "firmware.dfu"), 120005u);
}

TEST_F(UpdaterTest, FolderChecks) {
    struct row {
        const char* name;
        std::string first;  // content of the first image (A.dfu); the folder also has b.dfu, valid
        bool startwerte;
        bool accepted;
    };
    const std::string good = "DfuSe" + std::string(120000, '\x02');
    const row rows[] = {
        {"valid", good, true, true},
        {"first image too small", "DfuSe" + std::string(99995, '\x02'), true, false},
        {"first image without signature", "DfuSx" + std::string(120000, '\x02'), true, false},
        {"no Startwerte.txt", good, false, false},
    };
    for (const row& r : rows) {
        const std::string dir = data / (std::string("case_") + std::to_string(&r - rows));
        fs::create_directories(dir);
        writefile(dir + "/A.dfu", r.first);
        writefile(dir + "/b.dfu", good);
        if (r.startwerte) writefile(dir + "/Startwerte.txt", "x");
        settings::settext("firmwareupdate", "");
        EXPECT_EQ(updater::choosefolder(dir).has_value(), r.accepted) << r.name;
        EXPECT_EQ(updater::imageinfo().find("A.dfu") == 0, r.accepted) << r.name;
    }
    // An emptied folder at start: the invalid texts, and the stored choice is erased.
    ASSERT_TRUE(updater::choosefolder(data / "fw"));
    fs::remove(data / "fw/SK4_V313.dfu");
    ASSERT_TRUE(updater::requestgo());
    updater::step();
    EXPECT_EQ(updater::currentphase(), updater::idle);
    EXPECT_NE(updater::infotext().find("|Verzeichnis ung&uuml;ltig!|"), std::string::npos);
    EXPECT_EQ(updater::imageinfo(), "");
}

}  // namespace
