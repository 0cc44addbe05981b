/*
 * Checks the system and file helpers against the running Linux system. The folder test sets and
 * unsets variables of the whole process and does not restore them, so later tests in the same
 * program see HOME as /home/tester. The file test works in a folder of its own under the temporary
 * directory and removes it at the end.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/fs.h"
#include "platform/system.h"

namespace velt::platform {
namespace {

TEST(System, SpecialFoldersFollowTheEnvironment) {
    setenv("HOME", "/home/tester", 1);
    // The trailing slash must be gone from the result, so that callers can append "/name".
    setenv("XDG_DATA_HOME", "/x/data/", 1);
    // Unset variables bring out the fallbacks below HOME, here .local/state and Desktop.
    unsetenv("XDG_STATE_HOME");
    unsetenv("XDG_DESKTOP_DIR");
    EXPECT_EQ(getspecialfolder(specialfolder::roamingappdata), "/x/data");
    EXPECT_EQ(getspecialfolder(specialfolder::localappdata), "/home/tester/.local/state");
    EXPECT_EQ(getspecialfolder(specialfolder::commonappdata), "/var/lib");
    EXPECT_EQ(getspecialfolder(specialfolder::profile), "/home/tester");
    EXPECT_EQ(getspecialfolder(specialfolder::desktop), "/home/tester/Desktop");
    unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(getspecialfolder(specialfolder::roamingappdata), "/home/tester/.local/share");
}

TEST(System, NamesAndPaths) {
    EXPECT_TRUE(std::filesystem::path(executablepath()).is_absolute());
    EXPECT_EQ(osname().rfind("Linux ", 0), 0u);
    EXPECT_GT(availableram(), 0u);
    EXPECT_NE(currentthreadid(), 0u);
    uint64_t t = tickms();
    sleepms(20);
    EXPECT_GE(tickms() - t, 20u);
    EXPECT_FALSE(registrysetdword("HKEY_CURRENT_USER/x/y", 0));
}

TEST(Fs, AtomicWriteAndListing) {
    // The thread id keeps simultaneous runs apart; the removal clears what an aborted run left, or
    // the first makedir() would fail.
    std::string dir = std::filesystem::temp_directory_path() / ("velt-fs-" + std::to_string(currentthreadid()));
    std::filesystem::remove_all(dir);
    ASSERT_TRUE(makedir(dir));
    EXPECT_FALSE(makedir(dir));  // exists
    ASSERT_TRUE(writefileatomic(dir + "/f", "one"));
    ASSERT_TRUE(writefileatomic(dir + "/f", "two"));
    EXPECT_FALSE(writefileatomic(dir + "/missing/f", "x"));
    ASSERT_TRUE(makedir(dir + "/sub"));
    auto list = listdir(dir);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 2u);  // no temporary files left
    for (const direntry& e : *list) EXPECT_EQ(e.isdir, e.name == "sub");
    EXPECT_FALSE(listdir(dir + "/missing"));
    EXPECT_TRUE(setfilemodtime(dir + "/f", 1000000000));
    EXPECT_EQ(filemodtime(dir + "/f").value(), 1000000000);
    EXPECT_FALSE(filemodtime(dir + "/none"));
    // A handle of 0 or more means success, a negative one failure, as the second attempt on the
    // same name shows.
    int h = createnewfile(dir + "/n");
    ASSERT_GE(h, 0);
    EXPECT_TRUE(writehandle(h, "abc"));
    closehandle(h);
    EXPECT_LT(createnewfile(dir + "/n"), 0);  // never replaces
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace velt::platform
