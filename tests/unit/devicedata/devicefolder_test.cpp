/*
 * Checks the life of a device folder: opening or creating it, merging reads, saving changed days
 * and loading everything again without the device. The tests work with a record in memory and its
 * folder on disk, and look at the files to see what was really written. A large part covers
 * folders named by the older rule, which are joined into the folder named by today's rule when the
 * device is opened. Failures are provoked by placing a non-empty folder where a file has to go.
 */
#include "devicedata/devicefolder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>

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
    // Four events were added but two are equal, so three are new, and they fall on two days.
    EXPECT_EQ(res.newentries, 3u);
    EXPECT_EQ(res.dayfileswritten, 2u);
    EXPECT_TRUE(res.saved);

    const std::string folder = dir / "dev_SN100";
    EXPECT_EQ(readfile(folder + "/regs").size(), registerimagebytes);
    EXPECT_EQ(readfile(folder + "/devname.txt"), "Zulauf Ost");
    EXPECT_EQ(readfile(folder + "/lastupdated"), "02-07-2022 09:00:00");
    const std::string day1 = readfile(folder + "/log_20180501");
    // Two records of 11 bytes. Events added with true and with false as first argument end up in
    // the same day file, sorted by time.
    ASSERT_EQ(day1.size(), 22u);
    EXPECT_EQ(static_cast<uint8_t>(day1[0]), 3);  // 09:00:00 sorts before 10:20:30
    EXPECT_EQ(readfile(folder + "/log_20180502").size(), 11u);
    // The set of 3 February has two bottles, so the header ends with 2 and two bottle lines
    // follow.
    EXPECT_EQ(readfile(folder + "/bottlelog"), "0,3,2,2022,8,0,0,2\n1,0,0,0,0,0,4,0,0,0,0\n1,0,0,0,0,0,4,0,0,0,0\n");
    const std::string progs = readfile(folder + "/progstartpar");
    // The header is followed by one register per line, and the faked start put 77 into the first.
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
    // The day is still held in the record, so the events are recognised from memory although their
    // file is gone.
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
    // Added with P0 as 2, 0, 1 at the same second, so the order in the file can come only from
    // sorting by P0.
    read.event(false, 10, 4, 4, 2020, 12, 0, 0, 2);
    read.event(true, 10, 4, 4, 2020, 12, 0, 0, 0);
    read.event(false, 10, 4, 4, 2020, 12, 0, 0, 1);
    mergedeviceread(dev, read.view(), "x");
    const std::string day = readfile(dir / "dev_SN2/log_20200404");
    ASSERT_EQ(day.size(), 33u);
    // P0 is the fifth byte of an 11-byte record, which gives the offsets 4, 4 + 11 = 15 and 4 + 22
    // = 26.
    EXPECT_EQ(day[4], 0);
    EXPECT_EQ(day[15], 1);
    EXPECT_EQ(day[26], 2);
}

TEST(devicefolder, reopenofflinegivesthesamedata) {
    tempfolder dir;
    devicerecord dev;
    opendevicefolder(dev, dir.path(), "SN3");
    fakeread read("Klaeranlage");
    // The minute i makes each of the 40 events different, so none is dropped as a duplicate. Days
    // stop at 28, which exists in each month.
    for (int i = 0; i < 40; ++i) read.event(i % 2, 6, 1 + i % 28, 1 + i % 12, 2019, i % 24, i, 0, 0);
    read.bottleblock(0, 3, 8, 2, 4);
    read.bottleblock(1, 4, 8, 1, 5);
    read.progstart(0, 1, 77);
    read.progstart(1, 2, 78);
    mergedeviceread(dev, read.view(), "x");

    // A second record, so whatever it holds must have come from the files.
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
    // Stops the test here if the number of days differs, because the loop indexes both lists.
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
    // Same time as before but one bottle instead of three. A set is recognised by its time, and
    // the later read replaces it entirely, so no bottle with the old value 4 may remain.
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
        // Placed after opening and before merging, so opening succeeds and only the write of this
        // one file can fail.
        std::filesystem::create_directories(dir / ("dev_SN4/" + std::string(blocked) + "/x"));
        fakeread read("A");
        read.event(false, 2, 1, 5, 2018, 10, 20, 30, 0, 1);
        EXPECT_FALSE(mergedeviceread(dev, read.view(), "x").saved) << blocked;
        if (std::string(blocked) == "log_20180501") {
            // A day that could not be written keeps its changed mark, so the second attempt fails
            // for the same reason, and the one after the obstacle is gone writes that one day.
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
    // The first two carry other process numbers behind .tmp and must be removed. The one of this
    // process may belong to a write still going on. The notes file neither names a file of the
    // record nor has a number after an underscore, so it is left alone.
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
    // Takes day, month and year; the pointer leads into the record, so the change below alters the
    // stored day itself.
    dayrecord* d = dev.findday(1, 1, 2021);
    ASSERT_NE(d, nullptr);
    d->entries.clear();
    // Saving looks at this mark, so entries changed by hand would go unnoticed without it.
    d->changed = true;
    const auto saved = savechangeddays(dev);
    EXPECT_TRUE(saved.ok);
    // Removing the file of an emptied day counts as saving it, so the day is reported like a
    // written one.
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
    // The length is given because the bytes contain zeros, at which a plain string constructor
    // would stop.
    const std::string rec = std::string("\x06\x01\x02\x03\x00\x00\x00\x00\x00\x00\x00", 11);
    // Records are cut by position and not searched for, so the second one consists of the
    // five-byte piece and the first six bytes of the copy behind it.
    writefile(folder + "/log_20210301", rec + rec.substr(0, 5) + rec);  // 27 bytes: two whole records
    writefile(folder + "/log_20210302", rec.substr(0, 10));  // no whole record
    writefile(folder + "/log_2021030x", rec);                // not a day file
    writefile(folder + "/devname.txt", "Old name");
    devicerecord dev;
    const auto res = opendevicefolder(dev, dir.path(), "SN6");
    EXPECT_TRUE(res.ok);
    EXPECT_EQ(dev.regs[0], 0x0101);
    // 100 bytes fill 50 registers, 0 to 49, so register 50 is the first one padded with zero.
    EXPECT_EQ(dev.regs[50], 0);
    EXPECT_EQ(dev.loadedlogentries, 2u);
    EXPECT_EQ(dev.daylist(), "03-01-2021\n");
    EXPECT_EQ(dev.name, "Old name");  // no name in the registers: devname.txt stays
}

TEST(devicefolder, serialsneverchooseapath) {
    // Letters, digits and the underscore stay; each other character becomes one underscore, so
    // different serials can lead to the same folder name.
    EXPECT_EQ(serialforfolder("AB-12/3"), "AB_12_3");
    EXPECT_EQ(serialforfolder("../x"), "___x");
    EXPECT_EQ(serialforfolder("Q@7_z"), "Q_7_z");
    // Longer serials are cut to the limit.
    EXPECT_EQ(serialforfolder(std::string(150, 'a')).size(), maxserialchars);
    tempfolder dir;
    devicerecord dev;
    EXPECT_TRUE(opendevicefolder(dev, dir.path(), "../../evil").ok);
    // The six characters of ../../ become six underscores behind the one of dev_, so the folder
    // stays directly below the data folder.
    EXPECT_TRUE(exists(dir / "dev_______evil"));
}

// A folder dev_<name> as a read leaves it, made in a scratch data folder (so that no merge runs),
// under names of the older naming ("-" kept) too.
std::string folderof(const tempfolder& dir, const fakeread& read, const std::string& name,
                     const std::string& lastupdated = "01-05-2018 08:00:00") {
    const std::string scratch = dir / "scratch";
    std::filesystem::create_directories(scratch);
    devicerecord dev;
    // The serial is a temporary name. Opening under the wanted name would replace its "-", and
    // could already join folders that the test wants to keep apart.
    opendevicefolder(dev, scratch, "OLD");
    mergedeviceread(dev, read.view(), lastupdated);
    const std::string folder = dir / ("dev_" + name);
    // Scratch lies inside the same data folder, so this is a plain rename and the file times stay
    // as the merge set them.
    std::filesystem::rename(scratch + "/dev_OLD", folder);
    std::filesystem::remove_all(scratch);
    return folder;
}

// Every file below a folder with its bytes.
std::map<std::string, std::string> contents(const std::string& folder) {
    std::map<std::string, std::string> out;
    // Paths are kept relative to the folder and subfolders get an entry too, so two snapshots are
    // equal only if names, kinds and bytes agree.
    for (const auto& f : std::filesystem::recursive_directory_iterator(folder))
        out[std::filesystem::relative(f.path(), folder).generic_string()] =
            f.is_directory() ? "<folder>" : readfile(f.path().string());
    return out;
}

// The older folder and today's of one device, each with records the other lacks and some that
// both hold; the folder named `later` holds the later read (an hour between the two).
struct twofolders {
    // Full paths of the two folders: one with the "-" of the older naming, one named as opening
    // does it today.
    std::string old, current;

    twofolders(const tempfolder& dir, bool oldislater) {
        // Together the two folders hold six different events: four on 1 May 2018 and one each on
        // 30 April and 2 May. They also hold three bottle sets and three program starts, and one
        // of each is in both with different contents.
        fakeread before("Alter Name");
        before.event(false, 2, 1, 5, 2018, 10, 0, 0, 0, 1);  // only in the old folder
        before.event(false, 6, 1, 5, 2018, 11, 0, 0, 0, 1);  // in both
        before.event(false, 6, 1, 5, 2018, 11, 0, 0, 1, 1);  // differs from one of today's in P0 only
        before.event(true, 7, 30, 4, 2018, 9, 0, 0, 0, 1);   // a day only the old folder has
        before.bottleblock(0, 3, 8, 2, 4);                   // a set only here
        before.bottleblock(1, 5, 10, 1, 7);                  // a set both hold, counted otherwise
        before.progstart(0, 1, 77);
        before.progstart(1, 3, 50);  // a start both hold
        // The text for lastupdated is no date, so it cannot decide which read is later; it only
        // shows whose file survived.
        old = folderof(dir, before, "SK4-1902_0042", "old read");
        writefile(old + "/120_jan_15_08_00_log_20180501.csv", "log[1];01.05.2018;10:00:00;2;1;0;0\n");  // FTP copy
        writefile(old + "/mail_cfg.cfg", "mail_pass: c2VjcmV0\n");
        // Readable and writable by the owner alone, as the merge has to keep it when it moves the
        // file.
        std::filesystem::permissions(old + "/mail_cfg.cfg", std::filesystem::perms::owner_read |
                                                              std::filesystem::perms::owner_write);

        fakeread after("Neuer Name");
        after.event(false, 6, 1, 5, 2018, 11, 0, 0, 0, 1);
        after.event(false, 6, 1, 5, 2018, 11, 0, 0, 2, 1);
        after.event(false, 3, 2, 5, 2018, 12, 0, 0, 0, 1);  // a day only today's folder has
        after.bottleblock(0, 4, 9, 1, 2);
        // Same time as the older folder's second set, but three bottles instead of one, so the
        // count tells whose set was kept.
        after.bottleblock(1, 5, 10, 3, 9);
        after.progstart(0, 2, 88);
        after.progstart(1, 3, 60);
        current = folderof(dir, after, "SK4_1902_0042", "new read");

        const std::string& earlier = oldislater ? current : old;
        const std::string& later = oldislater ? old : current;
        // Both folders are made within moments of each other, so the file times are set apart by
        // an hour to leave no doubt about which read is later.
        const auto hourbefore = std::filesystem::last_write_time(later + "/regs") - std::chrono::hours(1);
        for (const char* f : {"regs", "devname.txt", "lastupdated"})
            std::filesystem::last_write_time(earlier + "/" + f, hourbefore);
    }
};

TEST(devicefolder, anolderfoldermergesintothefolderofthesameserialwithoutlosingarecord) {
    // Run both ways, so that neither folder can win merely because of its name; the time of its
    // read has to decide.
    for (const bool oldislater : {false, true}) {
        SCOPED_TRACE(oldislater ? "the old folder read last" : "today's folder read last");
        tempfolder dir;
        const twofolders f(dir, oldislater);

        devicerecord joined;
        // The older rule turns only the slash into an underscore here and today's rule the "-" as
        // well, so this one serial leads to both folders.
        const auto res = opendevicefolder(joined, dir.path(), "SK4-1902/0042");  // the serial as the device has it
        ASSERT_TRUE(res.ok);
        EXPECT_FALSE(res.created);
        EXPECT_FALSE(res.olderkept);
        EXPECT_EQ(joined.folder, f.current);
        EXPECT_FALSE(exists(f.old));

        // Events: the union, an equal event once.
        EXPECT_EQ(joined.daylist(), "05-02-2018\n05-01-2018\n04-30-2018\n");
        // Four on 1 May, one on 30 April and one on 2 May. The event at 11:00:00 with P0 = 0 is in
        // both folders and counts once.
        EXPECT_EQ(joined.loadedlogentries, 6u);
        const dayrecord* first = joined.findday(1, 5, 2018);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->entries.size(), 4u);
        // Bottle sets and program starts: the union; of one both hold, the later read's.
        ASSERT_EQ(joined.bottles.size(), 3u);
        for (const bottleentry& b : joined.bottles) {
            if (b.day == 5) {
                // The set of 5 February has one bottle in the older folder and three in today's.
                EXPECT_EQ(b.count, oldislater ? 1 : 3);
            }
        }
        ASSERT_EQ(joined.progstarts.size(), 3u);
        for (const progstartentry& p : joined.progstarts) {
            if (p.program == 3) {
                // Program 3 was started in both reads, with 50 in the first register of the older
                // folder and 60 in today's.
                EXPECT_EQ(p.registers[0], oldislater ? 50 : 60);
            }
        }
        // The register image, the name and lastupdated of the later read.
        const std::string name = oldislater ? "Alter Name" : "Neuer Name";
        EXPECT_EQ(joined.name, name);
        EXPECT_EQ(joined.registername(), name);
        EXPECT_EQ(readfile(f.current + "/devname.txt"), name);
        EXPECT_EQ(readfile(f.current + "/lastupdated"), oldislater ? "old read" : "new read");
        // Files of the old folder alone move over, owner-only ones staying so.
        EXPECT_TRUE(exists(f.current + "/120_jan_15_08_00_log_20180501.csv"));
        // Masked to the permission bits and compared exactly, so an added right for group or
        // others would fail.
        EXPECT_EQ(std::filesystem::status(f.current + "/mail_cfg.cfg").permissions() & std::filesystem::perms::all,
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

        // Opened again: nothing more to merge, nothing lost.
        devicerecord again;
        // Opened by the name already converted; the result must be the same as with the device's
        // own spelling.
        opendevicefolder(again, dir.path(), "SK4_1902_0042");
        EXPECT_EQ(again.loadedlogentries, 6u);
        EXPECT_EQ(again.bottlelist(true), joined.bottlelist(true));
        EXPECT_EQ(again.progstarts.size(), 3u);
    }
}

TEST(devicefolder, afailedmergekeepstheolderfolderwholeandthenextopentriesagain) {
    struct {
        const char* fault;
        std::string in;  // below the data folder: its parent made a folder, so that no file can take its place
    } cases[] = {
        {"the joined bottle log cannot be written", "dev_SK4_1902_0042/bottlelog/x"},
        {"a day only the old folder has cannot be written", "dev_SK4_1902_0042/log_20180430/x"},
        {"a folder of the old one meets a file of today's", "dev_SK4-1902_0042/mail_cfg.cfg.d/x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        tempfolder dir;
        // The older folder holds the later read, so the retry below also shows that the failed
        // attempt did not upset which one counts as later.
        const twofolders f(dir, true);
        // Only the third case needs this: today's folder gets a file under the name that is about
        // to become a folder in the older one.
        if (c.in.starts_with("dev_SK4-")) writefile(f.current + "/mail_cfg.cfg.d", "a file");
        // Cuts off the two characters "/x", which leaves the path where the file has to give way.
        const std::string blocker = dir / c.in.substr(0, c.in.size() - 2);
        const std::string replaced = exists(blocker) ? readfile(blocker) : "";  // put back after the fault
        // create_directories cannot turn an existing file into a folder, so the file goes first;
        // its bytes were kept for the repair below.
        std::filesystem::remove(blocker);
        std::filesystem::create_directories(blocker + "/x");
        // Taken after the obstacle is in place, as in the third case it lies inside the older
        // folder itself.
        const auto before = contents(f.old);

        devicerecord dev;
        const auto res = opendevicefolder(dev, dir.path(), "SK4-1902/0042");
        EXPECT_TRUE(res.ok);
        EXPECT_TRUE(res.olderkept);
        // A merge that fails midway must not have moved or altered anything in the older folder,
        // or the next attempt would lack records.
        EXPECT_EQ(contents(f.old), before);

        std::filesystem::remove_all(blocker);
        if (!replaced.empty()) writefile(blocker, replaced);
        devicerecord again;
        // The retry must work on whatever the first attempt already joined without counting it
        // twice, hence the same totals as in an undisturbed merge.
        const auto retried = opendevicefolder(again, dir.path(), "SK4_1902_0042");
        EXPECT_FALSE(retried.olderkept);
        EXPECT_FALSE(exists(f.old));
        EXPECT_EQ(again.loadedlogentries, 6u);
        EXPECT_EQ(again.bottles.size(), 3u);
        EXPECT_EQ(again.progstarts.size(), 3u);
        EXPECT_EQ(again.name, "Alter Name");  // the old folder's read is still the later one
    }
}

TEST(devicefolder, anolderfolderalonebecomesthefolder) {
    tempfolder dir;
    fakeread read("Zulauf");
    read.event(false, 2, 1, 5, 2018, 10, 0, 0, 0, 1);
    read.bottleblock(0, 3, 8, 2, 4);
    const std::string old = folderof(dir, read, "A-7@x");
    EXPECT_TRUE(hasdevicefolder(dir.path(), "A-7@x"));
    // Both spellings find the device although only the older folder exists yet; a serial that is
    // merely the beginning of the name does not.
    EXPECT_TRUE(hasdevicefolder(dir.path(), "A_7_x"));
    EXPECT_FALSE(hasdevicefolder(dir.path(), "A_7"));
    devicerecord dev;
    const auto res = opendevicefolder(dev, dir.path(), "A-7@x");
    EXPECT_TRUE(res.ok);
    // Taking over the older folder is not creating one, so the device does not count as new.
    EXPECT_FALSE(res.created);
    EXPECT_FALSE(exists(old));
    EXPECT_TRUE(exists(dir / "dev_A_7_x/regs"));
    EXPECT_EQ(dev.loadedlogentries, 1u);
    EXPECT_EQ(dev.bottles.size(), 1u);
    EXPECT_EQ(dev.name, "Zulauf");
}

TEST(devicefolder, afolderthatcannotbemadeopensnothing) {
    tempfolder dir;
    devicerecord dev;
    // The parent folder is missing and is not made, so the record must stay without folder and
    // serial.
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
    // The name must be in the stored registers too; where they hold a name it is the one shown,
    // and an unchanged one would bring the old name back.
    EXPECT_EQ(back.registername(), "Neuer Name");

    // The device's bytes in the registers, UTF-8 in devname.txt and the record.
    setdevicename(dev, "Kl\u00e4rwerk \u00f6\u00fc\u00df\u00e9");
    EXPECT_EQ(readfile(dir / "dev_SN7/devname.txt"), "Kl\u00e4rwerk \u00f6\u00fc\u00df\u00e9");
    // The name starts at byte 2 * regdevicename and takes 13 bytes here, one per character: eight
    // for the first word, a blank and four letters. In UTF-8 it would be longer.
    EXPECT_EQ(readfile(dir / "dev_SN7/regs").substr(2 * regdevicename, 13), "Kl\xe4rwerk \xf6\xfc\xdf\xe9");
    EXPECT_EQ(*readdevicenamefile(dir / "dev_SN7"), "Kl\u00e4rwerk \u00f6\u00fc\u00df\u00e9");
}

TEST(devicefolder, anameoftheolderversionreadsasutf8) {
    // Older versions wrote the device's own bytes into devname.txt.
    tempfolder dir;
    std::filesystem::create_directories(dir / "dev_SN8");
    // The byte E4 followed by r is not valid UTF-8, which tells the old form from the new one. The
    // literal is split because d would be read as a hex digit.
    writefile(dir / "dev_SN8/devname.txt", "Kl\xe4rwerk S\xfc" "d");
    EXPECT_EQ(*readdevicenamefile(dir / "dev_SN8"), "Kl\u00e4rwerk S\u00fc" "d");
    devicerecord dev;
    opendevicefolder(dev, dir.path(), "SN8");  // no registers yet: the name comes from the file
    EXPECT_EQ(dev.name, "Kl\u00e4rwerk S\u00fc" "d");
    // A folder that does not exist gives an empty optional, not an empty name.
    EXPECT_FALSE(readdevicenamefile(dir / "dev_none"));
}

}  // namespace
}  // namespace velt
