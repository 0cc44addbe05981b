// The firmware's text tables sent to the simulated sampler over its pseudo-terminal: what lands
// in the device's SYS folder is exactly what the dialogue should send.
#include "device/firmwaretexts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "foundation/globals.h"
#include "foundation/settings.h"
#include "foundation/statusmessages.h"
#include "samplersim_launcher.h"
#include "support/tempfolder.h"

namespace {

namespace fs = std::filesystem;
using namespace velt;

// The temporary stream is closed at the end of the statement, so the file is complete before the
// next one runs; binary mode keeps the line ends as given.
void writefile(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// A file that can't be opened reads as an empty string, so a missing upload shows up as a failed
// comparison.
std::string readfile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

class FirmwareTexts : public ::testing::Test {
protected:
    void SetUp() override {
        process().appdatadir = data.path();
        settings::reset();
        settings::load(data / "settings.xml");
        settings::settext("servicepass2", "4711");
        fs::create_directories(data / "fw");
        settings::settext("firmwarefolder", data / "fw");
        statusmessages().clear();
        // result is global: set to running here, it can't carry over the outcome of the case
        // before.
        firmwaretexts::result = firmwaretexts::running;
        // Short waits where the device never answers; the dialogue's own cycles stay.
        ::setenv("VELTCONNECT_TEST_TEXTS_TIMING", "3000,200,100,1500", 1);
    }
    void TearDown() override {
        ::unsetenv("VELTCONNECT_SERIAL_PORTS");
        ::unsetenv("VELTCONNECT_TEST_TEXTS_TIMING");
    }

    // Port 0 lets the system pick a free FTP port. The variable is set after the start because it
    // takes the link's path from the running simulator. What the device receives lands under
    // data/device, where received() looks in SYS.
    bool startsim(std::vector<std::string> extra = {}) {
        std::vector<std::string> args {"--no-tcp", "--pty", data / "ttyACM0", "--ftp", "127.0.0.1:0",
                                       "--ftp-root", data / "device"};
        args.insert(args.end(), extra.begin(), extra.end());
        if (!sim.start(args)) return false;
        ::setenv("VELTCONNECT_SERIAL_PORTS", sim.pty_link.c_str(), 1);
        return true;
    }
    std::string received(const std::string& name) { return readfile(data / ("device/SYS/" + name)); }
    std::string statuses() {
        std::string all;
        for (const std::string& l : statusmessages().lines()) all += l + "\n";
        return all;
    }

    testsupport::tempfolder data;
    samplersim::Launcher sim;
};

TEST_F(FirmwareTexts, SendsMenusLanguageTablesImpulseTableAndStartValuesByTheirDialogues) {
    ASSERT_TRUE(startsim());
    writefile(data / "fw/menu10.txt", "// header only\r\nHauptmenu //c\r\n\r\nPunkt 2\r\n   // indented comment\r\n");
    writefile(data / "fw/lang_db_01.txt", "Sprache eins\r\n");
    writefile(data / "fw/lang_db_02.txt", "Sprache zwei // note\n");
    writefile(data / "fw/Impulstabelle.txt", "1;100\r\n\r\n// kept\r\n2;200\r\n");
    writefile(data / "fw/Startwerte.txt", "a=1\r\nb=2\r\n");
    std::vector<std::string> techlog;
    firmwaretexts::setlogsink([&](const std::string& l) { techlog.push_back(l); });

    firmwaretexts::upload();
    // The sink holds a reference to the local techlog, so it is taken out before the case ends.
    firmwaretexts::setlogsink({});

    EXPECT_EQ(firmwaretexts::result, firmwaretexts::sent);
    // Text from the slashes to the line's end is cut and lines left empty are dropped, but blanks
    // before the slashes stay: Hauptmenu keeps its space, and the indented comment becomes a line
    // of three blanks.
    EXPECT_EQ(received("menu10.txt"), "Hauptmenu \r\nPunkt 2\r\n   \r\n");
    EXPECT_EQ(received("menu01.txt"), "Sprache eins\r\n");
    // The source line ends in a bare line feed; the device gets carriage return and line feed.
    EXPECT_EQ(received("menu02.txt"), "Sprache zwei \r\n");
    // Unlike the menus, the impulse table goes out byte for byte, with its comment and its empty
    // line.
    EXPECT_EQ(received("Impulstabelle.txt"), "1;100\r\n\r\n// kept\r\n2;200\r\n");
    EXPECT_EQ(received("Startwerte.txt"), "a=1\r\nb=2\r\n");
    const std::string s = statuses();
    for (const char* t : {"|Menu| 10 |&uuml;bertragen|", "|Menu| 1 |&uuml;bertragen|", "|Menu| 2 |&uuml;bertragen|",
                          "|Impulstabelle &uuml;bertragen|", "|Startwerte &uuml;bertragen|"})
        EXPECT_NE(s.find(t), std::string::npos) << t;
    // front() and back() are undefined on an empty vector, so an empty log has to end the case
    // here.
    ASSERT_FALSE(techlog.empty());
    EXPECT_EQ(techlog.front(), "|Ger&auml;t m&uuml;sste neu starten, warten...|");
    EXPECT_EQ(techlog.back(), "<b>|Update erfolgreich :-)|</b>");
    EXPECT_NE(std::find(techlog.begin(), techlog.end(), "=> rec_tab"), techlog.end());
}

TEST_F(FirmwareTexts, WithoutStartValuesTheUploadFails) {
    ASSERT_TRUE(startsim());
    writefile(data / "fw/lang_db_01.txt", "eins\r\n");
    firmwaretexts::upload();
    EXPECT_EQ(firmwaretexts::result, firmwaretexts::failed);
    // The language table is sent before the missing start values fail the upload, so a failed
    // result can leave new files on the device.
    EXPECT_EQ(received("menu01.txt"), "eins\r\n");
    EXPECT_NE(statuses().find("|Fehler Startwerte|"), std::string::npos);
}

TEST_F(FirmwareTexts, AConsoleThatNeverGrantsTheServiceLevelFailsAfterItsWait) {
    // The simulator expects a different second password from the one in the settings, so the
    // service level is never granted.
    ASSERT_TRUE(startsim({"--pass2", "9999"}));
    writefile(data / "fw/Startwerte.txt", "a=1\r\n");
    firmwaretexts::upload();
    EXPECT_EQ(firmwaretexts::result, firmwaretexts::failed);
    EXPECT_FALSE(fs::exists(data / "device/SYS/Startwerte.txt"));
}

}  // namespace
