#include "platform/fs.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace velt
