#include "ftp/ftplisting.h"

#include <gtest/gtest.h>

namespace velt {
namespace {

struct listingcase {
    const char* line;
    const char* name;
    uint32_t size;
    const char* datetext;
};

TEST(ftplisting, takesNameSizeAndDateFromUnixStyleLines) {
    const listingcase cases[] = {
        // ls pads the day of the month; the size must not be read from the padding.
        {"-rw-r--r--   1 owner    group        1234 Mar  5 10:20 log_20240305.csv", "log_20240305.csv", 1234,
         "Mar 5 10:20"},
        {"-rw-r--r-- 1 owner group 77 Mar 15 10:20 log_x.csv\r", "log_x.csv", 77, "Mar 15 10:20"},
        // Files older than six months show the year instead of the time.
        {"-rw-r--r--   1 owner    group   4000000 Dec  1  2023 log_old.csv", "log_old.csv", 4000000,
         "Dec 1 2023"},
        // A minimal line: size, three date fields, name.
        {"5 Jan 1 00:00 log_a.csv", "log_a.csv", 5, "Jan 1 00:00"},
        {"-rw-r--r-- 1 o g 0 Jan 1 00:00 mail_cfg.cfg", "mail_cfg.cfg", 0, "Jan 1 00:00"},
    };
    for (const auto& c : cases) {
        auto entry = parselistingline(c.line);
        ASSERT_TRUE(entry) << c.line;
        EXPECT_EQ(entry->name, c.name) << c.line;
        EXPECT_EQ(entry->size, c.size) << c.line;
        EXPECT_EQ(entry->datetext, c.datetext) << c.line;
    }
}

TEST(ftplisting, refusesLinesWithoutAUsableSize) {
    for (const char* line : {"", "log_a.csv", "total 12", "Jan 1 00:00 log_a.csv", "drwxr-xr-x 2 o g x Jan 1 00:00 log_a.csv",
                             "-rw 1 o g 99999999999 Jan 1 00:00 log_a.csv", "-rw 1 o g 12 Jan 1 00:00 "})
        EXPECT_FALSE(parselistingline(line)) << line;
}

TEST(ftplisting, recognisesLogFileNames) {
    EXPECT_TRUE(islogfilename("log_20240305.csv"));
    EXPECT_TRUE(islogfilename("log_.csv"));
    EXPECT_FALSE(islogfilename("log.csv"));
    EXPECT_FALSE(islogfilename("Log_1.csv"));
    EXPECT_FALSE(islogfilename("log_1.csv.bak"));
    EXPECT_FALSE(islogfilename("ip_config.cfg"));
}

}  // namespace
}  // namespace velt
