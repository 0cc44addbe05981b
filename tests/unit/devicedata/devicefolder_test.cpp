#include "devicedata/devicefolder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>

#include "devicedata/devicefiles.h"
#include "fakeread.h"
#include "support/tempfolder.h"

namespace velt {
namespace {

using std::filesystem::exists;
using testing::fakeread;
using testsupport::readfile;
using testsupport::tempfolder;
using testsupport::writefile;

TEST(devicefolder, firstreadwriteseveryfile) {
    tempfolder dir;
    devicerecord dev;
    const auto opened = opendevicefolder(dev, dir.path(), "SN100");
    EXPECT_TRUE(opened.ok);
    EXPECT_TRUE(opened.created);
    fakeread read("Zulauf Ost");
    read.event(false, 2, 1, 5, 2018, 10, 20, 30, 0, 1);
    read.event(true, 3, 1, 5, 2018, 9, 0, 0, 0, 1);
    read.event(false, 6, 2, 5, 2018, 0, 0, 1, 0);
    read.event(false, 6, 2, 5, 2018, 0, 0, 1, 0);  // the same event twice in one read
    read.bottleblock(0, 3, 8, 2, 4);
    read.progstart(0, 1, 77);
    const auto res = mergedeviceread(dev, read.view(), "02-07-2022 09:00:00");
    EXPECT_EQ(res.newentries, 3u);
    EXPECT_EQ(res.dayfileswritten, 2u);
    EXPECT_TRUE(res.saved);

    const std::string folder = dir / "dev_SN100";
    EXPECT_EQ(readfile(folder + "/regs").size(), registerimagebytes);
    EXPECT_EQ(readfile(folder + "/devname.txt"), "Zulauf Ost");
    EXPECT_EQ(readfile(folder + "/lastupdated"), "02-07-2022 09:00:00");
    const std::string day1 = readfile(folder + "/log_20180501");
    ASSERT_EQ(day1.size(), 22u);
    EXPECT_EQ(static_cast<uint8_t>(day1[0]), 3);  // 09:00:00 sorts before 10:20:30
    EXPECT_EQ(readfile(folder + "/log_20180502").size(), 11u);
    EXPECT_EQ(readfile(folder + "/bottlelog"), "0,3,2,2022,8,0,0,2\n1,0,0,0,0,0,4,0,0,0,0\n1,0,0,0,0,0,4,0,0,0,0\n");
    const std::string progs = readfile(folder + "/progstartpar");
    EXPECT_EQ(progs.substr(0, 20), "7,2,2022,9,0,0,1\n77\n");
    EXPECT_EQ(dev.daylist(), "05-02-2018\n05-01-2018\n");
}

TEST(devicefolder, knowneventsaddandrewritenothing) {
    tempfolder dir;
    devicerecord dev;
    opendevicefolder(dev, dir.path(), "SN1");
    fakeread read("A");
    read.event(false, 2, 1, 5, 2018, 10, 20, 30, 0, 1);
    mergedeviceread(dev, read.view(), "x");
    std::filesystem::remove(dir / "dev_SN1/log_20180501");  // a rewrite would bring it back
    const auto again = mergedeviceread(dev, read.view(), "y");
    EXPECT_EQ(again.newentries, 0u);
    EXPECT_EQ(again.dayfileswritten, 0u);
    EXPECT_FALSE(exists(dir / "dev_SN1/log_20180501"));
}

TEST(devicefolder, eventsdifferingonlyinp0arekeptinorder) {
    tempfolder dir;
    devicerecord dev;
    opendevicefolder(dev, dir.path(), "SN2");
    fakeread read("A");
    read.event(false, 10, 4, 4, 2020, 12, 0, 0, 2);
    read.event(true, 10, 4, 4, 2020, 12, 0, 0, 0);
    read.event(false, 10, 4, 4, 2020, 12, 0, 0, 1);
    mergedeviceread(dev, read.view(), "x");
    const std::string day = readfile(dir / "dev_SN2/log_20200404");
    ASSERT_EQ(day.size(), 33u);
    EXPECT_EQ(day[4], 0);
    EXPECT_EQ(day[15], 1);
    EXPECT_EQ(day[26], 2);
}

TEST(devicefolder, reopenofflinegivesthesamedata) {
    tempfolder dir;
    devicerecord dev;
    opendevicefolder(dev, dir.path(), "SN3");
    fakeread read("Klaeranlage");
    for (int i = 0; i < 40; ++i) read.event(i % 2, 6, 1 + i % 28, 1 + i % 12, 2019, i % 24, i, 0, 0);
    read.bottleblock(0, 3, 8, 2, 4);
    read.bottleblock(1, 4, 8, 1, 5);
    read.progstart(0, 1, 77);
    read.progstart(1, 2, 78);
    mergedeviceread(dev, read.view(), "x");

    devicerecord reopened;
    const auto res = opendevicefolder(reopened, dir.path(), "SN3");
    EXPECT_TRUE(res.ok);
    EXPECT_FALSE(res.created);
    EXPECT_EQ(reopened.loadedlogentries, 40u);
    EXPECT_EQ(reopened.loadedbottleentries, 2u);
    EXPECT_EQ(reopened.loadedprogstarts, 2u);
    EXPECT_EQ(reopened.name, "Klaeranlage");
    EXPECT_EQ(reopened.regs, dev.regs);
    EXPECT_EQ(reopened.daylist(), dev.daylist());
    ASSERT_EQ(reopened.days.size(), dev.days.size());
    for (size_t i = 0; i < dev.days.size(); ++i) EXPECT_EQ(reopened.days[i].entries, dev.days[i].entries);
    EXPECT_EQ(reopened.bottlelist(true), dev.bottlelist(true));
}

TEST(devicefolder, rereadbottlewithothercountreplacesitsbottles) {
    tempfolder dir;
    devicerecord dev;
    opendevicefolder(dev, dir.path(), "SN4");
    fakeread read("A");
    read.bottleblock(0, 3, 8, 3, 4);
    mergedeviceread(dev, read.view(), "x");
    read.bottleblock(0, 3, 8, 1, 9);
    mergedeviceread(dev, read.view(), "x");
    EXPECT_EQ(readfile(dir / "dev_SN4/bottlelog"), "0,3,2,2022,8,0,0,1\n1,0,0,0,0,0,9,0,0,0,0\n");
}

TEST(devicefolder, amergewithafailedwritesaysso) {
    // Each file of a merge in turn cannot be replaced (a folder stands in its place).
    for (const char* blocked : {"regs", "devname.txt", "bottlelog", "progstartpar", "lastupdated", "log_20180501"}) {
        tempfolder dir;
        devicerecord dev;
        opendevicefolder(dev, dir.path(), "SN4");
        std::filesystem::create_directories(dir / ("dev_SN4/" + std::string(blocked) + "/x"));
        fakeread read("A");
        read.event(false, 2, 1, 5, 2018, 10, 20, 30, 0, 1);
        EXPECT_FALSE(mergedeviceread(dev, read.view(), "x").saved) << blocked;
        if (std::string(blocked) == "log_20180501") {
            EXPECT_FALSE(savechangeddays(dev).ok);  // the day stays to be saved
            std::filesystem::remove_all(dir / "dev_SN4/log_20180501");
            const auto again = savechangeddays(dev);
            EXPECT_TRUE(again.ok);
            EXPECT_EQ(again.saved.size(), 1u);
        }
    }
}

TEST(devicefolder, temporaryfilesofakilledwriteraregonewhenthefolderopens) {
    tempfolder dir;
    const std::string folder = dir / "dev_SN3";
    std::filesystem::create_directories(folder);
    const std::string ours = "log_20210101.tmp" + std::to_string(::getpid()) + "_7";  // a write of this process
    for (const std::string name : {"regs.tmp4194305_0", "log_20210101.tmp12_3", ours.c_str(), "notes.tmp12", "regs"})
        writefile(folder + "/" + name, "x");
    devicerecord dev;
    ASSERT_TRUE(opendevicefolder(dev, dir.path(), "SN3").ok);
    EXPECT_FALSE(exists(folder + "/regs.tmp4194305_0"));
    EXPECT_FALSE(exists(folder + "/log_20210101.tmp12_3"));
    EXPECT_TRUE(exists(folder + "/" + ours));
    EXPECT_TRUE(exists(folder + "/notes.tmp12"));
    EXPECT_TRUE(exists(folder + "/regs"));
}

TEST(devicefolder, emptieddayisremoved) {
    tempfolder dir;
    devicerecord dev;
    opendevicefolder(dev, dir.path(), "SN5");
    fakeread read("A");
    read.event(false, 6, 1, 1, 2021, 1, 0, 0, 0);
    read.event(false, 6, 2, 1, 2021, 1, 0, 0, 0);
    mergedeviceread(dev, read.view(), "x");
    dayrecord* d = dev.findday(1, 1, 2021);
    ASSERT_NE(d, nullptr);
    d->entries.clear();
    d->changed = true;
    const auto saved = savechangeddays(dev);
    EXPECT_TRUE(saved.ok);
    ASSERT_EQ(saved.saved.size(), 1u);
    EXPECT_FALSE(exists(dir / "dev_SN5/log_20210101"));
    EXPECT_TRUE(exists(dir / "dev_SN5/log_20210102"));
    EXPECT_EQ(dev.daylist(), "01-02-2021\n");
}

TEST(devicefolder, damagedfilesarereadsafely) {
    tempfolder dir;
    const std::string folder = dir / "dev_SN6";
    std::filesystem::create_directories(folder);
    writefile(folder + "/regs", std::string(100, '\x01'));  // short: padded
    const std::string rec = std::string("\x06\x01\x02\x03\x00\x00\x00\x00\x00\x00\x00", 11);
    writefile(folder + "/log_20210301", rec + rec.substr(0, 5) + rec);  // 27 bytes: two whole records
    writefile(folder + "/log_20210302", rec.substr(0, 10));  // no whole record
    writefile(folder + "/log_2021030x", rec);                // not a day file
    writefile(folder + "/devname.txt", "Old name");
    devicerecord dev;
    const auto res = opendevicefolder(dev, dir.path(), "SN6");
    EXPECT_TRUE(res.ok);
    EXPECT_EQ(dev.regs[0], 0x0101);
    EXPECT_EQ(dev.regs[50], 0);
    EXPECT_EQ(dev.loadedlogentries, 2u);
    EXPECT_EQ(dev.daylist(), "03-01-2021\n");
    EXPECT_EQ(dev.name, "Old name");  // no name in the registers: devname.txt stays
}

TEST(devicefolder, serialsneverchooseapath) {
    EXPECT_EQ(serialforfolder("AB-12/3"), "AB_12_3");
    EXPECT_EQ(serialforfolder("../x"), "___x");
    EXPECT_EQ(serialforfolder("Q@7_z"), "Q_7_z");
    EXPECT_EQ(serialforfolder(std::string(150, 'a')).size(), maxserialchars);
    tempfolder dir;
    devicerecord dev;
    EXPECT_TRUE(opendevicefolder(dev, dir.path(), "../../evil").ok);
    EXPECT_TRUE(exists(dir / "dev_______evil"));
}

// A folder dev_<name> as a read leaves it, made in a scratch data folder (so no merge runs), for
// names of the older naming ("-" kept) too.
std::string folderof(const tempfolder& dir, fakeread& read, const std::string& oldname) {
    const std::string scratch = dir / "scratch";
    std::filesystem::create_directories(scratch);
    devicerecord dev;
    opendevicefolder(dev, scratch, "OLD");
    mergedeviceread(dev, read.view(), "01-05-2018 08:00:00");
    const std::string folder = dir / ("dev_" + oldname);
    std::filesystem::rename(scratch + "/dev_OLD", folder);
    std::filesystem::remove_all(scratch);
    return folder;
}

TEST(devicefolder, anolderfoldermergesintothefolderofthesameserial) {
    tempfolder dir;
    fakeread before("Alter Name");
    before.event(false, 2, 1, 5, 2018, 10, 0, 0, 0, 1);  // only in the old folder
    before.event(false, 6, 1, 5, 2018, 11, 0, 0, 0, 1);  // in both
    before.event(false, 7, 30, 4, 2018, 9, 0, 0, 0, 1);  // a day only the old folder has
    before.bottleblock(0, 3, 8, 2, 4);
    before.progstart(0, 1, 77);
    const std::string old = folderof(dir, before, "SK4-1902_0042");
    writefile(old + "/120_jan_15_08_00_log_20180501.csv", "log[1];01.05.2018;10:00:00;2;1;0;0\n");

    fakeread after("Neuer Name");
    after.event(false, 6, 1, 5, 2018, 11, 0, 0, 0, 1);
    after.event(false, 3, 2, 5, 2018, 12, 0, 0, 0, 1);
    after.bottleblock(0, 4, 9, 1, 2);
    after.progstart(0, 2, 88);
    const std::string current = folderof(dir, after, "SK4_1902_0042");
    // The old folder's regs and name are the older ones: they must not win.
    const auto earlier = std::filesystem::last_write_time(current + "/regs") - std::chrono::hours(1);
    std::filesystem::last_write_time(old + "/regs", earlier);
    std::filesystem::last_write_time(old + "/devname.txt", earlier);

    // The next open joins them: the old folder's files only once everything is saved.
    devicerecord joined;
    ASSERT_TRUE(opendevicefolder(joined, dir.path(), "SK4_1902_0042").ok);
    EXPECT_FALSE(exists(old));
    EXPECT_EQ(joined.daylist(), "05-02-2018\n05-01-2018\n04-30-2018\n");
    EXPECT_EQ(joined.loadedlogentries, 4u);
    EXPECT_EQ(joined.bottles.size(), 2u);
    EXPECT_EQ(joined.progstarts.size(), 2u);
    EXPECT_EQ(joined.name, "Neuer Name");
    EXPECT_TRUE(exists(dir / "dev_SK4_1902_0042/120_jan_15_08_00_log_20180501.csv"));

    // Opened again: nothing more to merge, nothing lost.
    devicerecord again;
    opendevicefolder(again, dir.path(), "SK4_1902_0042");
    EXPECT_EQ(again.loadedlogentries, 4u);
    EXPECT_EQ(again.bottlelist(true), joined.bottlelist(true));
}

TEST(devicefolder, anolderfolderalonebecomesthefolder) {
    tempfolder dir;
    fakeread read("Zulauf");
    read.event(false, 2, 1, 5, 2018, 10, 0, 0, 0, 1);
    read.bottleblock(0, 3, 8, 2, 4);
    const std::string old = folderof(dir, read, "A-7@x");
    devicerecord dev;
    const auto res = opendevicefolder(dev, dir.path(), "A_7_x");
    EXPECT_TRUE(res.ok);
    EXPECT_FALSE(res.created);
    EXPECT_FALSE(exists(old));
    EXPECT_EQ(dev.loadedlogentries, 1u);
    EXPECT_EQ(dev.bottles.size(), 1u);
    EXPECT_EQ(dev.name, "Zulauf");
}

TEST(devicefolder, afolderthatcannotbemadeopensnothing) {
    tempfolder dir;
    devicerecord dev;
    const auto res = opendevicefolder(dev, dir / "missing/parent", "SN8");
    EXPECT_FALSE(res.ok);
    EXPECT_TRUE(dev.folder.empty());
    EXPECT_TRUE(dev.serial.empty());
}

TEST(devicefolder, renamingstoresnameeverywhere) {
    tempfolder dir;
    devicerecord dev;
    opendevicefolder(dev, dir.path(), "SN7");
    setdevicename(dev, "Neuer Name");
    EXPECT_EQ(readfile(dir / "dev_SN7/devname.txt"), "Neuer Name");
    devicerecord back;
    opendevicefolder(back, dir.path(), "SN7");
    EXPECT_EQ(back.name, "Neuer Name");
    EXPECT_EQ(back.registername(), "Neuer Name");
}

}  // namespace
}  // namespace velt
