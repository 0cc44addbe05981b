// The home page's file rules: what the saved-data list shows and what delete may touch.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/homepage.h"
#include "webui/webescape.h"

namespace velt {
namespace {

namespace fs = std::filesystem;

// Each test gets a folder of its own under the temp directory, named by process id and test name,
// so tests running at the same time don't meet in one folder.
struct datafolder : ::testing::Test {
    fs::path dir;
    void SetUp() override {
        dir = fs::temp_directory_path() / ("app14home_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A folder left under the same name by an aborted run goes first, or its entries would
        // count in the checks.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    // Makes the device folder along with the file; binary mode keeps "\r\n" exactly as given on
    // every platform.
    void write(const fs::path& p, const std::string& text) {
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
    }
};

TEST_F(datafolder, offlineentriesescapetextsfromfiles) {
    // The literal is split before "d" because d is a hex digit and would be read as part of the
    // \xbc escape. The line end must not reach the entry.
    write(dir / "dev_SK4-1" / "devname.txt", "Kl\xc3\xa4ranlage <b>Nord</b> & \"S\xc3\xbc" "d\"\r\n");
    write(dir / "dev_SK4-1" / "lastupdated", "18.12.2026 10:20:30<script>\n");
    // With neither file present the entry keeps the serial and the mark, but has no quoted name
    // and no date.
    fs::create_directories(dir / "dev_X7");
    EXPECT_EQ(offlineentry((dir / "dev_SK4-1").generic_string(), 0),
              "SK4-1 \"Kl\xc3\xa4ranlage &lt;b&gt;Nord&lt;/b&gt; &amp; &quot;S\xc3\xbc" "d&quot;\" |aktualisiert:| "
              "18.12.2026 10:20:30&lt;script&gt;");
    EXPECT_EQ(offlineentry((dir / "dev_X7").generic_string(), 0), "X7 |aktualisiert:| ");
    // The stored month-first date reads in the page's order.
    write(dir / "dev_X7" / "lastupdated", "12-19-2026 08:05:09\n");
    // The last argument picks the date order: for 12-19-2026, 0 gives 19.12.2026 and 1 gives
    // 2026-12-19.
    EXPECT_EQ(offlineentry((dir / "dev_X7").generic_string(), 0), "X7 |aktualisiert:| 19.12.2026 08:05:09");
    EXPECT_EQ(offlineentry((dir / "dev_X7").generic_string(), 1), "X7 |aktualisiert:| 2026-12-19 08:05:09");
    // A serial that holds "_" (the folder-safe spelling of a TCP serial) stays whole.
    EXPECT_EQ(folderserial((dir / "dev_SK4_20417").generic_string()), "SK4_20417");
}

TEST_F(datafolder, deleteonlytakesanexistingdevicefolderwithasafeserial) {
    fs::create_directories(dir / "dev_SK4_20417");
    fs::create_directories(dir / "dev_SK4-2@7");  // the older naming, listed until its device is opened
    // This folder and the next one exist, so "a b" and "a.b" are refused for their characters and
    // not for a missing folder.
    fs::create_directories(dir / "dev_a b");
    fs::create_directories(dir / "dev_a.b");
    fs::create_directories(dir / "other");
    // A plain file under a device folder's name: the serial "x" is well formed and still refused.
    write(dir / "dev_x" , "a file, not a folder");
    struct {
        const char* serial;
        bool ok;
    } cases[] = {
        {"SK4_20417", true}, {"SK4-2@7", true},  {"SK4_2_7", false},    {"", false},           {"..", false},
        {"../other", false}, {"a b", false},     {"a.b", false},        {"x", false},          {"missing", false},
        {"SK4_20417/", false}, {"SK4_20417/..", false},
    };
    for (const auto& c : cases) EXPECT_EQ(deletableserial(dir.generic_string(), c.serial), c.ok) << c.serial;
}

// Only known names in angle brackets turn back into characters. Other bracketed text such as
// "<Süd>" or "<lt>" and a name without its closing bracket stay as typed.
TEST(inputtext, turnsthepagescriptsescapesback) {
    struct {
        const char* sent;
        const char* typed;
    } cases[] = {
        {"Zulauf <Süd> <ampersand> West", "Zulauf <Süd> & West"},
        {"p<percent>w<hash>1<pipe>x", "p%w#1|x"},
        {"<ampersand", "<ampersand"},
        {"<lt>", "<lt>"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(inputtext(c.sent), c.typed) << c.sent;
}

}  // namespace
}  // namespace velt
