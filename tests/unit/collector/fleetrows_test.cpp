// The device-folder half of the fleet rows: last battery voltage and inside temperature from
// the day files, the bottles of the current set from the registers, the errors after the last
// look, and the cache that reads a folder again only after a read changed it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "collector/fleetrows.h"
#include "devicedata/devicefiles.h"
#include "devicedata/eventdate.h"
#include "support/tempfolder.h"

namespace velt {
namespace {

using testsupport::tempfolder;

logentry ev(int code, int hour, int minute, int p1 = 0, int p2 = 0, int p3 = 0) {
    logentry e;
    e.code = code;
    e.hour = hour;
    e.minute = minute;
    e.p1 = p1;
    e.p2 = p2;
    e.p3 = p3;
    return e;
}

void writeday(const tempfolder& dir, int day, int month, int year, const std::vector<logentry>& events) {
    const std::vector<uint8_t> bytes = encodedayfile(events);
    dir.write(dayfilename(day, month, year), std::string(bytes.begin(), bytes.end()));
}

// A register image with bottles: (requested, taken) per bottle from the first.
void writeregs(const tempfolder& dir, const std::vector<std::pair<int, int>>& bottles) {
    std::string regs(40000, '\0');
    for (size_t i = 0; i < bottles.size(); ++i) {
        const size_t at = size_t(regbottlecounts + 4 * int(i)) * 2;
        regs[at] = char(bottles[i].first);
        regs[at + 2] = char(bottles[i].second);
    }
    dir.write("regs", regs);
}

TEST(devicefacts, lastvaluesbottlesanderrors) {
    tempfolder dir;
    writeday(dir, 1, 3, 2026,
             {ev(24, 8, 0, 0, 1230), ev(20, 8, 0, 2150), ev(1, 9, 0, 4), ev(24, 23, 0, 0, 1199)});
    // The newest day: the PT1000 sensor is not fitted (P1 0) but the voltage is there; the inside
    // sensor reports zeros until it starts, then a frost value; a fault without number is none.
    writeday(dir, 2, 3, 2026,
             {ev(20, 1, 0, 0), ev(24, 2, 0, 0, 1184), ev(20, 3, 0, 65536 - 125), ev(1, 4, 0, 0), ev(30, 5, 0),
              ev(1, 6, 30, 7)});
    writeregs(dir, {{2, 2}, {2, 1}, {1, 0}, {0, 0}});
    dir.write("devname.txt", "Klärwerk Süd\n");

    const devicefacts f = readdevicefacts(dir.path(), 0);
    EXPECT_TRUE(f.hasfolder);
    EXPECT_EQ(f.name, "Klärwerk Süd");
    ASSERT_TRUE(f.batteryhundredths);
    EXPECT_EQ(*f.batteryhundredths, 1184);
    ASSERT_TRUE(f.insidehundredths);
    EXPECT_EQ(*f.insidehundredths, -125);
    EXPECT_EQ(f.bottlesinset, 3);
    EXPECT_EQ(f.bottlesfilled, 2);
    EXPECT_EQ(f.errors, 3);  // 1/4 on the first day, 30 and 1/7 on the second
    EXPECT_EQ(f.lasterror, minutestamp(2026, 3, 2, 6, 30));

    // After a look at the error of 2 March 05:00 only the later one counts.
    const devicefacts after = readdevicefacts(dir.path(), minutestamp(2026, 3, 2, 5, 0));
    EXPECT_EQ(after.errors, 1);
    EXPECT_EQ(readdevicefacts(dir.path(), f.lasterror).errors, 0);
    // Values are found on older days when the newest has none.
    writeday(dir, 3, 3, 2026, {ev(6, 1, 0)});
    const devicefacts later = readdevicefacts(dir.path(), f.lasterror);
    EXPECT_EQ(later.batteryhundredths.value_or(0), 1184);
    EXPECT_EQ(later.insidehundredths.value_or(0), -125);
}

TEST(devicefacts, missingordamagedfiles) {
    tempfolder dir;
    EXPECT_FALSE(readdevicefacts(dir / "dev_none", 0).hasfolder);
    // A cut day file and a short register file: what is whole counts, nothing more.
    writeday(dir, 5, 4, 2026, {ev(24, 1, 0, 0, 1250)});
    dir.write("log_20260406", std::string(7, '\x18'));
    dir.write("log_2026xx06", "junk");
    dir.write("regs", std::string(100, '\x01'));
    const devicefacts f = readdevicefacts(dir.path(), 0);
    EXPECT_TRUE(f.hasfolder);
    EXPECT_EQ(f.batteryhundredths.value_or(0), 1250);
    EXPECT_FALSE(f.insidehundredths);
    EXPECT_EQ(f.bottlesinset, 0);
    EXPECT_EQ(f.errors, 0);
}

TEST(devicefacts, cachereadsagainafteraread) {
    tempfolder dir;
    writeday(dir, 1, 3, 2026, {ev(24, 8, 0, 0, 1230)});
    dir.write("lastupdated", "03-01-2026 08:00:00");
    factcache cache;
    EXPECT_EQ(cache.get(dir.path(), 0).batteryhundredths.value_or(0), 1230);
    // A day file changed without a read's lastupdated: the cached facts stay.
    writeday(dir, 2, 3, 2026, {ev(24, 8, 0, 0, 1100)});
    EXPECT_EQ(cache.get(dir.path(), 0).batteryhundredths.value_or(0), 1230);
    // A read writes lastupdated (here with a longer text, whatever the clock's resolution).
    dir.write("lastupdated", "03-02-2026 08:00:00 ");
    EXPECT_EQ(cache.get(dir.path(), 0).batteryhundredths.value_or(0), 1100);
}

TEST(seenmarks, keptprivatelyandreadback) {
    tempfolder dir;
    {
        seenmarks m;
        m.load(dir.path());
        EXPECT_EQ(m.get("SK4-1"), 0u);
        EXPECT_TRUE(m.set("SK4-1", 1234567));
        EXPECT_TRUE(m.set("SK4-2", 7));
    }
    struct stat st {};
    ASSERT_EQ(::stat((dir / "fleetseen").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    seenmarks again;
    again.load(dir.path());
    EXPECT_EQ(again.get("SK4-1"), 1234567u);  // kept as the folders name the serial
    EXPECT_EQ(again.get("SK4_1"), 1234567u);
    // A damaged line is skipped, the others stay.
    testsupport::writefile(dir / "fleetseen", "SK4_1 12\nbroken\nSK4_3 x9\n\nSK4_2 99\n");
    again.load(dir.path());
    EXPECT_EQ(again.get("SK4_1"), 12u);
    EXPECT_EQ(again.get("SK4_2"), 99u);
    EXPECT_EQ(again.get("SK4_3"), 0u);
}

TEST(fleettext, valuesandtimes) {
    EXPECT_EQ(hundredthstext(1184), "11.84");
    EXPECT_EQ(hundredthstext(-5), "-0.05");
    EXPECT_EQ(hundredthstext(0), "0.00");
    EXPECT_EQ(shorttime(0, 1000), "-");
}

}  // namespace
}  // namespace velt
