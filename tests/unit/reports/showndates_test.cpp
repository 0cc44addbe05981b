/*
 * Checks the way from stored dates, month first as in 12-19-2026, to the dates a page shows:
 * 19.12.2026 for language 0 and 2026-12-19 for language 1. The reader goes the other way and is
 * not told the language. Report headings and titles must use the same forms as the lists.
 */
#include <gtest/gtest.h>

#include "reports/reports.h"
#include "reports/showndates.h"
#include "reportfixture.h"

namespace velt {
namespace {
using testing::devicewith;
using testing::request;

TEST(showndates, listlinesfollowthepagelanguage) {
    struct row {
        const char* stored;
        int language;
        const char* shown;
    };
    const row rows[] = {
        {"12-19-2026", 0, "19.12.2026"},
        {"12-19-2026", 1, "2026-12-19"},
        {"03-05-2026 06:00:01", 0, "05.03.2026 06:00:01"},
        {"03-05-2026 06:00:01", 1, "2026-03-05 06:00:01"},
        {"|aktuell|", 0, "|aktuell|"},  // not a date: kept
        {"12-19-26", 1, "12-19-26"},
        {"", 1, ""},
    };
    for (const row& r : rows) EXPECT_EQ(shownlistline(r.stored, r.language), r.shown) << r.stored;
    // Each line is converted on its own: the label stays, and a CRLF ending comes out as a plain
    // line feed.
    EXPECT_EQ(shownlist("|aktuell|\n12-19-2026 10:00:00\r\n12-18-2026 09:00:00\n", 0),
              "|aktuell|\n19.12.2026 10:00:00\n18.12.2026 09:00:00\n");
}

TEST(showndates, everyshownorderreadsbacktothesameday) {
    // The text alone must tell the orders apart; with dashes, the place of the four-digit year
    // decides.
    for (const char* text : {"19.12.2026", "2026-12-19", "12-19-2026"}) {
        const auto m = readshowndate(text);
        ASSERT_TRUE(m) << text;
        EXPECT_EQ(m->day, 19) << text;
        EXPECT_EQ(m->month, 12) << text;
        EXPECT_EQ(m->year, 2026) << text;
        EXPECT_FALSE(m->withtime);
    }
    const auto t = readshowndate("2026-03-05 06:07:08");
    ASSERT_TRUE(t);
    // Packs the time into one number: 6 * 10000 + 7 * 100 + 8 = 60708.
    EXPECT_EQ(t->hour * 10000 + t->minute * 100 + t->second, 60708);
    EXPECT_TRUE(t->withtime);
    // A text that fits no form to its last character is refused whole; a good date with a
    // one-digit hour or without seconds does not count as a date alone.
    for (const char* bad : {"", "aktuell", "19.12.26", "2026/12/19", "19.12.2026x", "19.12.2026 6:07:08", "1a.12.2026",
                            "2026-12-19 06:07", "-19.12.2026"})
        EXPECT_FALSE(readshowndate(bad)) << bad;
}

TEST(showndates, headingsreaddatesinthepagelanguage) {
    devicerecord dev = devicewith({{6, 7, 0, 0}});
    reportrequest rq = request(reportkind::log, reportformat::html);
    // Replaces the clock's date with a fixed one, whose day 19 cannot be taken for a month.
    rq.made.day = 19, rq.made.month = 12, rq.made.year = 2026;
    rq.language = 0;
    const std::string german = reportheading(dev.serial, dev.name, rq);
    EXPECT_NE(german.find("|ausgegeben| 19.12.2026"), std::string::npos) << german;
    EXPECT_NE(german.find("|vom| " + showndate(rq.day, rq.month, rq.year, 0)), std::string::npos) << german;
    rq.language = 1;
    const std::string english = reportheading(dev.serial, dev.name, rq);
    EXPECT_NE(english.find("|ausgegeben| 2026-12-19"), std::string::npos) << english;
    EXPECT_NE(reporttitle(dev, rq).find(showndate(rq.day, rq.month, rq.year, 1)), std::string::npos);
}

}  // namespace
}  // namespace velt
