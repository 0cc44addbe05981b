#include "platform/fs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "support/tempfolder.h"

namespace velt {
namespace {

// The whole file in one buffer, whatever its size; the buffer's earlier content never shows.
TEST(platformfs, readfiletakesthewholefileorreportsfailure) {
    const velt::testsupport::tempfolder folder;
    const std::filesystem::path dir = folder.path();
    std::string buffer;
    for (std::size_t n : {0u, 1u, 4095u, 70000u, 5u}) {
        std::string content(n, '\0');
        for (std::size_t i = 0; i < n; i++) content[i] = static_cast<char>(i * 131 + 7);
        const auto file = dir / ("f" + std::to_string(n));
        std::ofstream(file, std::ios::binary).write(content.data(), static_cast<std::streamsize>(n));
        ASSERT_TRUE(platform::readfile(file.string(), buffer)) << n;
        EXPECT_EQ(buffer, content) << n;
    }
    EXPECT_FALSE(platform::readfile((dir / "missing").string(), buffer));
    EXPECT_TRUE(buffer.empty());
    EXPECT_FALSE(platform::readfile(dir.string(), buffer));  // a folder is no file
    EXPECT_TRUE(buffer.empty());
}

TEST(platformfs, mountpointsofamounttable) {
    const std::string table =
        "/dev/sda1 / ext4 rw,relatime 0 0\n"
        "proc /proc proc rw 0 0\n"
        "/dev/sdb1 /media/anna/USB\\040STICK vfat rw,nosuid 0 0\n"
        "/dev/sdc1 /run/media/bert/back\\134slash exfat rw 0 0\n"
        "broken-line-without-fields\n"
        "/dev/sdd1 /mnt/odd\\04 vfat rw 0 0";  // a cut escape stays as it is; no last line end
    EXPECT_EQ(platform::mountpointsof(table), (std::vector<std::string>{"/", "/proc", "/media/anna/USB STICK",
                                                              "/run/media/bert/back\\slash", "/mnt/odd\\04"}));
    EXPECT_TRUE(platform::mountpointsof("").empty());
    // This system's own table holds at least the root.
    const auto here = platform::mountpoints();
    EXPECT_NE(std::find(here.begin(), here.end(), "/"), here.end());
}

TEST(platformfs, thetoplistsitsfolders) {
    const auto top = platform::rootfolders();
    EXPECT_NE(std::find(top.begin(), top.end(), "/tmp"), top.end());
    for (const std::string& f : top) EXPECT_EQ(f.rfind('/'), 0u) << f;
}

}  // namespace
}  // namespace velt
