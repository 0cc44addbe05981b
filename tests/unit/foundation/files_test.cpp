/*
 * Runs the file helpers against real files in temporary folders: loading and saving, copying,
 * folder creation, searching by pattern, and the sweep that deletes files past an age limit.
 * Results are checked on disk through std::filesystem and the platform layer as well as by return
 * value. Many tests also hold a logcapture, because failures are reported in the log and some
 * expectations read it back. Saving and copying share one rule throughout: the target is replaced
 * as a whole, and no temporary file remains.
 */
#include "foundation/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/clock.h"
#include "foundation/deloldfiles.h"
#include "platform/fs.h"
#include "support/logcapture.h"

namespace velt {
namespace {

TEST(Files, LoadSaveAndSize) {
    testsupport::logcapture cap;
    testsupport::tempfolder dir;
    std::string p = dir / "a.bin";
    // The length is given because the constructor would otherwise stop at the zero byte; the
    // contents must survive with that byte and the line break unchanged.
    std::string bytes("x\0y\r\n", 5);
    ASSERT_TRUE(savefile(p, bytes));
    EXPECT_TRUE(fileexists(p));
    EXPECT_EQ(filesize(p), 5);
    EXPECT_EQ(loadfile(p).value(), bytes);
    std::string part;
    // The last argument limits how much is read: two of the five bytes.
    ASSERT_TRUE(loadfile_tomem(p, part, 2));
    EXPECT_EQ(part, std::string("x\0", 2));
    // Replacing keeps no temporary file behind.
    ASSERT_TRUE(savefile(p, "new"));
    EXPECT_EQ(loadfile(p).value(), "new");
    EXPECT_EQ(platform::listdir(dir.path())->size(), 1u);

    EXPECT_FALSE(fileexists(dir / "none"));
    EXPECT_FALSE(fileexists(dir.path()));  // a folder is not a file
    // A missing file gives -1, which keeps it apart from an empty file of size 0.
    EXPECT_EQ(filesize(dir / "none"), -1);
    EXPECT_FALSE(loadfile(dir / "none"));
    EXPECT_FALSE(savefile(dir / "no/such/folder.txt", "x"));
    EXPECT_NE(cap.text().find("error loading " + dir / "none"), std::string::npos);
}

TEST(Files, CopyFile) {
    testsupport::logcapture cap;
    testsupport::tempfolder dir;
    std::string big(1500000, 'b');  // more than one chunk
    testsupport::writefile(dir / "src", big);
    EXPECT_TRUE(copyfile(dir / "src", dir / "dst"));
    EXPECT_EQ(testsupport::readfile(dir / "dst"), big);
    // A path that differs only in letter case and slash direction counts as the source itself. The
    // call reports success and logs it.
    EXPECT_TRUE(copyfile(dir / "src", dir.path() + "\\SRC"));  // the same file
    EXPECT_FALSE(copyfile(dir / "none", dir / "x"));
    EXPECT_FALSE(copyfile(dir / "src", dir / "no/folder/x"));
    std::string log = cap.text();
    EXPECT_NE(log.find("copyfile: same file"), std::string::npos);
    EXPECT_NE(log.find("copyfile: could not open source " + dir / "none"), std::string::npos);
    EXPECT_NE(log.find("copyfile: could not open destination"), std::string::npos);
    EXPECT_NE(log.find(" 1500000 bytes " + dir / "src" + "=>" + dir / "dst"), std::string::npos);
}

// The firmware image is copied to a fixed name: a copy replaces what stands there as a whole,
// never writing through it into another file, and a copy that cannot be made says so.
TEST(Files, CopyReplacesTheTargetAndNeverWritesThroughIt) {
    testsupport::logcapture cap;
    testsupport::tempfolder dir;
    testsupport::writefile(dir / "image", "new image");
    testsupport::writefile(dir / "other", "someone else's file");
    // The target name starts out as a link to another file. Opening it for writing would follow
    // the link and overwrite that file, so the copy has to replace the link itself.
    std::filesystem::create_symlink(dir / "other", dir / "copy");
    ASSERT_TRUE(copyfile(dir / "image", dir / "copy"));
    EXPECT_EQ(testsupport::readfile(dir / "copy"), "new image");
    EXPECT_FALSE(std::filesystem::is_symlink(dir / "copy"));
    EXPECT_EQ(testsupport::readfile(dir / "other"), "someone else's file");

    std::filesystem::create_directory(dir / "folder");
    // A file cannot take the place of a folder, so the copy must fail and leave the folder
    // standing.
    const saveresult failed = copyfile(dir / "image", dir / "folder");
    EXPECT_FALSE(failed);
    EXPECT_TRUE(std::filesystem::is_directory(dir / "folder"));
    // The four entries are image, other, copy and folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 4);  // no temporary file
}

// Private files are the owner's whatever the umask says; shared ones follow it. Replacing a
// file keeps no temporary file, and neither does a write that failed.
TEST(Files, PrivateAndSharedModesAndNoTemporaryFileLeft) {
    testsupport::tempfolder dir;
    // With the mask at 0 nothing is filtered out, so the private file is narrow only if its mode
    // is asked for explicitly. The shared file still comes out without write permission for group
    // and others.
    const mode_t old = ::umask(0);
    const auto privateok = saveprivatefile(dir / "secret", "key");
    const auto sharedok = savefile(dir / "open", "text");
    ::umask(022);
    const auto folderok = makefolder(dir / "update", filemode::owneronly);
    ::umask(old);
    // Checked only after the old mask is back. The mask belongs to the whole process, and a failed
    // assertion leaves the test at once, which would pass a changed mask on to later tests.
    ASSERT_TRUE(privateok && sharedok && folderok);
    namespace fs = std::filesystem;
    EXPECT_EQ(fs::status(dir / "secret").permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::status(dir / "open").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
    EXPECT_EQ(fs::status(dir / "update").permissions(), fs::perms::owner_all);

    fs::create_directory(dir / "taken");  // a folder where the file should go: the rename fails
    EXPECT_FALSE(saveprivatefile(dir / "taken", "x"));
    ASSERT_TRUE(saveprivatefile(dir / "secret", "key2"));
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
    // A directory iterator promises no order, so the names are sorted before comparing. The full
    // list also shows that the failed save onto "taken" left nothing behind.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"open", "secret", "taken", "update"}));

    // A wider file becomes the owner's only; one that is already is left as it is.
    fs::permissions(dir / "open", fs::perms::all);
    // Group and other lose their bits while the owner's stay: 0777 becomes 0700, not 0600.
    EXPECT_TRUE(platform::makeowneronly(dir / "open"));
    EXPECT_EQ(fs::status(dir / "open").permissions(), fs::perms::owner_all);
    EXPECT_FALSE(platform::makeowneronly(dir / "none"));
}

// A folder that could not be made is tried again, not remembered as made.
TEST(Files, CheckDirRetriesAFolderItCouldNotMake) {
    testsupport::logcapture cap;
    testsupport::tempfolder dir;
    const std::string d = dir / "parent/child";
    // checkdir makes only the last folder of a path, so callers have to create parents first, as
    // the next steps do.
    EXPECT_FALSE(checkdir(d));  // its parent is missing
    EXPECT_FALSE(platform::isdirectory(d));
    ASSERT_TRUE(checkdir(dir / "parent"));
    EXPECT_TRUE(checkdir(d));
    EXPECT_TRUE(platform::isdirectory(d));
    // A folder deleted after forgetdir is made again (a deleted device folder is written anew).
    forgetdir(d);
    ASSERT_TRUE(platform::removedir(d));
    EXPECT_TRUE(checkdir(d));
    EXPECT_TRUE(platform::isdirectory(d));
}

TEST(Files, FindFileSortsCaseInsensitively) {
    testsupport::logcapture cap;
    testsupport::tempfolder dir;
    for (const char* n : {"b.txt", "A.txt", "c.csv", "noext"}) testsupport::writefile(dir / n, "x");
    platform::makedir(dir / "Sub");
    platform::makedir(dir / "other");
    std::string d = dir.path();
    // The pattern *.* also takes a name without a dot, and the folders are left out. Results carry
    // the folder's path in front.
    EXPECT_EQ(findfile(d + "/*.*", findkind::files),
              (std::vector<std::string> {d + "/A.txt", d + "/b.txt", d + "/c.csv", d + "/noext"}));
    // Patterns ignore case, so *.TXT finds both files, and the third argument turns the order
    // round.
    EXPECT_EQ(findfile(d + "/*.TXT", findkind::files, true), (std::vector<std::string> {d + "/b.txt", d + "/A.txt"}));
    EXPECT_EQ(findfile(d + "/*", findkind::directories), (std::vector<std::string> {d + "/other", d + "/Sub"}));
    // The top lists the system's folders, in order.
    const auto top = findfile("/*", findkind::directories);
    EXPECT_NE(std::find(top.begin(), top.end(), "/tmp"), top.end());
    EXPECT_TRUE(std::is_sorted(top.begin(), top.end()));
    EXPECT_TRUE(findfile(d + "/missing/*.*", findkind::files).empty());
    EXPECT_NE(cap.text().find("error " + d + "/missing/*.*"), std::string::npos);

    // The iterator keeps its place between calls: repeating the same pattern moves to the next
    // match, and no value marks the end.
    fileiterator it;
    EXPECT_EQ(it.next(d + "/*.csv", findkind::files).value(), d + "/c.csv");
    EXPECT_FALSE(it.next(d + "/*.csv", findkind::files));
    EXPECT_EQ(it.next(d + "/*.txt", findkind::files).value(), d + "/A.txt");  // new pattern, new search
}

// The whole name has to match, so *a*b refuses a trailing c. A question mark stands for exactly
// one character, and name.* also accepts a name with no extension.
TEST(Files, Wildcards) {
    struct {
        const char* pattern;
        const char* name;
        bool match;
    } cases[] = {
        {"*.*", "noext", true},   {"log_*.csv", "log_20240101.csv", true}, {"log_*.csv", "log_1.txt", false},
        {"a?c", "abc", true},     {"a?c", "ac", false},                    {"*.TXT", "x.txt", true},
        {"name.*", "name", true}, {"*a*b", "xxaxxb", true},                {"*a*b", "xxaxxbc", false},
    };
    for (const auto& c : cases) EXPECT_EQ(wildcardmatch(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

TEST(Files, CheckDirCreatesOnceAndFileTimes) {
    testsupport::logcapture cap;
    testsupport::tempfolder dir;
    std::string d = dir / "made";
    checkdir(d);
    EXPECT_TRUE(platform::isdirectory(d));
    checkdir(d);
    std::string log = cap.text();
    // The first and the last occurrence are at the same position, so the second checkdir call
    // added no further entry.
    EXPECT_EQ(log.find("create " + d), log.rfind("create " + d));  // logged once

    testsupport::writefile(d + "/f", "x");
    // Local time, with years counted from 1900 and months from 0, so 2 means March. The -1 for
    // tm_isdst lets mktime work out daylight saving.
    std::tm tm {};
    tm.tm_year = 2024 - 1900;
    tm.tm_mon = 2;
    tm.tm_mday = 1;
    tm.tm_hour = 10;
    tm.tm_min = 20;
    tm.tm_isdst = -1;
    ASSERT_TRUE(platform::setfilemodtime(d + "/f", std::mktime(&tm)));
    // 620 is 10:20 as minutes, 10 * 60 + 20. The result uses the same scale as minutessincedayone,
    // so file ages can be had by subtraction.
    EXPECT_EQ(filetimeminutes(d + "/f"), static_cast<uint32_t>(daynumber(2024, 3, 1)) * 1440u + 620u);
    // Zero stands for a file whose time could not be read, so callers must not take it for a real
    // date.
    EXPECT_EQ(filetimeminutes(d + "/none"), 0u);
    EXPECT_NE(cap.text().find("could not get file datetime for " + d + "/none"), std::string::npos);
}

TEST(Files, OldFileSweepDeletesOnlyOldFiles) {
    testsupport::logcapture cap;  // appdatadir is the capture's folder
    std::string base = cap.dir().path();
    platform::makedir(base + "/tmp");
    platform::makedir(base + "/log");
    testsupport::writefile(base + "/tmp/old", "x");
    testsupport::writefile(base + "/tmp/new", "x");
    testsupport::writefile(base + "/log/old.txt", "x");
    // Taken once and used for both the file times and the sweep, so the ages come out exact. The
    // times are set after writing because a write resets them.
    std::time_t now = std::time(nullptr);
    // Each age sits one minute from its limit: 181 against 180 goes, 179 stays, and 14401 against
    // 14400, which is ten days, goes.
    platform::setfilemodtime(base + "/tmp/old", now - 181 * 60);
    platform::setfilemodtime(base + "/tmp/new", now - 179 * 60);
    platform::setfilemodtime(base + "/log/old.txt", now - 14401 * 60);
    std::vector<oldfilerule> rules = oldfilerules();
    ASSERT_EQ(rules.size(), 2u);
    // The return value counts the files deleted, here one from each folder.
    EXPECT_EQ(sweepoldfiles(rules, minutesofdaytime(now), 0), 2);
    EXPECT_FALSE(fileexists(base + "/tmp/old"));
    EXPECT_TRUE(fileexists(base + "/tmp/new"));
    EXPECT_FALSE(fileexists(base + "/log/old.txt"));
    std::string log = cap.text();
    EXPECT_NE(log.find("add 180 min tmp"), std::string::npos);
    EXPECT_NE(log.find("add 14400 min log"), std::string::npos);
    EXPECT_NE(log.find("del age=181 (180) " + base + "/tmp/old"), std::string::npos);
}

}  // namespace
}  // namespace velt
