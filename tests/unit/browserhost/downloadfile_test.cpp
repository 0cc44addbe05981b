// Where the window's downloads go: the names it takes, the numbers it adds, and the download
// folder it takes from the desktop's answer.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "browserhost/window/downloadfile.h"
#include "platform/system.h"
#include "support/tempfolder.h"

namespace {

using namespace velt::browserhost;
using velt::testsupport::readfile;
using velt::testsupport::tempfolder;
using velt::testsupport::writefile;

TEST(DownloadFile, NamesFromThePage) {
    struct {
        const char* suggested;
        const char* name;
    } cases[] = {
        {"protocol_SK4_20417_10_03_2026_20261219184501.xls", "protocol_SK4_20417_10_03_2026_20261219184501.xls"},
        {"../../.bashrc", "bashrc"},
        {"/etc/passwd", "passwd"},
        {"dir\\evil.csv", "evil.csv"},
        {"..", "download"},
        {"", "download"},
        {"a\nb\tc.csv", "abc.csv"},
        {" . hidden.csv ", "hidden.csv"},
        {"Klärwerk.csv", "Klärwerk.csv"},
    };
    for (const auto& c : cases) EXPECT_EQ(downloadname(c.suggested), c.name) << c.suggested;

    EXPECT_EQ(numberedname("day.xls", 2), "day (2).xls");
    EXPECT_EQ(numberedname("day.tar.gz", 3), "day.tar (3).gz");
    EXPECT_EQ(numberedname("download", 2), "download (2)");
}

TEST(DownloadFile, NeverOverwritesAndNumbersInTurn) {
    tempfolder dir;
    // The folder is made with those above it.
    const std::string folder = dir.path() + "/home/Downloads";
    std::vector<std::string> got;
    for (int i = 0; i < 3; ++i) {
        auto path = reservedownload(folder, "day.xls");
        ASSERT_TRUE(path);
        got.push_back(*path);
    }
    EXPECT_EQ(got, (std::vector<std::string> {folder + "/day.xls", folder + "/day (2).xls", folder + "/day (3).xls"}));

    // A file of the user keeps its bytes; the download takes the next free number.
    writefile(folder + "/report.csv", "mine");
    writefile(folder + "/report (2).csv", "mine too");
    EXPECT_EQ(reservedownload(folder, "report.csv"), folder + "/report (3).csv");
    EXPECT_EQ(readfile(folder + "/report.csv"), "mine");
    EXPECT_EQ(readfile(folder + "/report (2).csv"), "mine too");

    // A name that is a folder is taken as well.
    std::filesystem::create_directory(folder + "/x.pdf");
    EXPECT_EQ(reservedownload(folder, "x.pdf"), folder + "/x (2).pdf");
}

TEST(DownloadFile, RefusedFolder) {
    tempfolder dir;
    writefile(dir.path() + "/file", "");
    EXPECT_FALSE(reservedownload(dir.path() + "/file/sub", "a.xls"));  // a file stands in the path
    EXPECT_FALSE(reservedownload("", "a.xls"));
}

TEST(DownloadFile, FolderFromTheDesktopsAnswer) {
    using velt::platform::downloadfolderfrom;
    struct {
        std::optional<std::string> answer;
        const char* folder;
    } cases[] = {
        {std::string("/home/u/Téléchargements\n"), "/home/u/Téléchargements"},
        {std::string("/data/downloads/\n"), "/data/downloads"},
        // No folder setting: xdg-user-dir names the home folder itself.
        {std::string("/home/u\n"), "/home/u/Downloads"},
        {std::string("/home/u/\n"), "/home/u/Downloads"},
        {std::string(""), "/home/u/Downloads"},
        {std::string("relative/path\n"), "/home/u/Downloads"},
        {std::nullopt, "/home/u/Downloads"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(downloadfolderfrom(c.answer, "/home/u"), c.folder) << (c.answer ? *c.answer : "(not run)");
    EXPECT_EQ(downloadfolderfrom(std::nullopt, ""), "");
}

}  // namespace
