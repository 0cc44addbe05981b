/*
 * Builds small archives in a temporary folder and reads them back through zfile, checking name
 * lookup, sizes and contents. Archives come either from members packed in memory, joined end to
 * end and written out, or from the pack tool run as a separate process. Damaged ones are made by
 * changing header bytes before the file is written, so open, info and load all work on real files.
 */
#include "codecs/zfile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "unit/codecs/samples.h"
#include "support/tempfolder.h"

namespace velt {
namespace {

namespace fs = std::filesystem;

class zfiletest : public ::testing::Test {
protected:
    // Folders within the name must exist already, since opening the stream creates only the file.
    std::string write(const std::string& name, const bytes& data) {
        std::string path = (dir_ / name).string();
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the returned path can be opened at once.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data.data()),
                                                    static_cast<std::streamsize>(data.size()));
        return path;
    }
    static bytes member(const std::string& name, const bytes& data) { return *zfile::packmember(name, data); }
    static bytes text(const std::string& s) { return bytes(s.begin(), s.end()); }
    velt::testsupport::tempfolder folder_;
    // Members are initialized in declaration order, so dir_ has to stay below folder_, whose path
    // it takes.
    fs::path dir_ = folder_.path();
};

TEST_F(zfiletest, membersarefoundbyexactname) {
    bytes page = testing::textsample(5000);
    bytes pic = testing::noisesample(300);
    pic[0] = 0x89;
    bytes archive = member("Page.HTM", page);
    bytes second = member("logo.png", pic);
    bytes third = member("empty.css", {});
    archive.insert(archive.end(), second.begin(), second.end());
    archive.insert(archive.end(), third.begin(), third.end());
    // The .png is stored as it is, the page packed and its name lower-cased.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(archive.data())), "page.htm");
    EXPECT_EQ(bytes(second.begin() + zfile::kheaderbytes, second.end()), pic);

    zfile z;
    ASSERT_TRUE(z.open(write("resources.zfile", archive)));
    EXPECT_EQ(z.info("page.htm"), page.size());
    EXPECT_EQ(z.info("Page.HTM"), 0u);  // callers lower-case first
    EXPECT_EQ(z.info("logo.png"), pic.size());
    // A size of 0 is the answer for an empty member and for a missing one alike, so info cannot
    // tell the two apart.
    EXPECT_EQ(z.info("empty.css"), 0u);
    EXPECT_EQ(z.info("missing.htm"), 0u);
    EXPECT_EQ(z.load("page.htm"), page);
    EXPECT_EQ(z.load("logo.png"), pic);

    bytes dest(pic.size() + zfile::kloadslack);
    {
        // The lock spans both calls, so the size just checked still belongs to the data loaded
        // after it. The inner block releases it before the bytes are compared.
        auto held = z.lock();
        ASSERT_EQ(z.info("logo.png"), pic.size());
        ASSERT_TRUE(z.load("logo.png", dest));
    }
    EXPECT_EQ(bytes(dest.begin(), dest.begin() + pic.size()), pic);
    bytes small(10);
    EXPECT_FALSE(z.load("page.htm", small));
    EXPECT_FALSE(z.load("logo.png", small));
}

TEST_F(zfiletest, missingordamagedarchivesfindnothing) {
    zfile z;
    EXPECT_FALSE(z.open((dir_ / "nothere.zfile").string()));
    EXPECT_EQ(z.info("a.htm"), 0u);
    EXPECT_FALSE(z.load("a.htm"));

    // A stored size running far past the end, and a header cut short.
    bytes archive = member("a.htm", text("first"));
    // These are the lowest and highest bytes of the little-endian stored size, making it at least
    // 0x7F0000FF. The first member then swallows everything behind it, which is why b.htm is not
    // found.
    archive[zfile::knamebytes + 4] = 0xFF;
    archive[zfile::knamebytes + 7] = 0x7F;
    bytes b = member("b.htm", text("second"));
    archive.insert(archive.end(), b.begin(), b.end());
    archive.insert(archive.end(), 50, 'x');
    ASSERT_TRUE(z.open(write("bad.zfile", archive)));
    EXPECT_EQ(z.info("b.htm"), 0u);
    EXPECT_EQ(z.info("a.htm"), 5u);
    EXPECT_EQ(z.load("a.htm"), text("first"));  // the data is cut at the end of the file

    // A name filling all 124 bytes without a NUL is cut, not overrun.
    bytes longname(zfile::kheaderbytes + 1, 'n');
    // Both sizes become 1: bytes 0 and 4 of the eight after the name are set, the other six
    // cleared. The single data byte is the last 'n'.
    longname[zfile::knamebytes] = 1;
    for (int i = 1; i < 8; i++) longname[zfile::knamebytes + i] = i == 4 ? 1 : 0;
    ASSERT_TRUE(z.open(write("long.zfile", longname)));
    EXPECT_EQ(z.info(std::string(zfile::knamebytes - 1, 'n')), 1u);
}

TEST_F(zfiletest, packtoolbuildsanarchivefromafolder) {
    fs::create_directories(dir_ / "web");
    bytes page = testing::textsample(2000);
    write("web/Index.html", page);
    write("web/pic.jpg", text("JFIF-ish"));
    // An empty subfolder must neither stop the tool nor turn up as a member.
    fs::create_directories(dir_ / "web" / "sub");
    std::string tool = VELT_ZFILEPACK;
    std::string archive = (dir_ / "resources.zfile").string();
    std::string cmd = tool + " " + (dir_ / "web").string() + " " + archive + " > /dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    zfile z;
    ASSERT_TRUE(z.open(archive));
    EXPECT_EQ(z.load("index.html"), page);
    EXPECT_EQ(z.load("pic.jpg"), text("JFIF-ish"));
    EXPECT_EQ(z.info("sub"), 0u);
    std::string bad = tool + " " + (dir_ / "nofolder").string() + " " + archive + " 2> /dev/null";
    EXPECT_NE(std::system(bad.c_str()), 0);
}

}  // namespace
}  // namespace velt
