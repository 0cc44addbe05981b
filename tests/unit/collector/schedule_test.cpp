// The next-attempt arithmetic in a zone with daylight saving, and the schedules file.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <time.h>

#include <sys/stat.h>

#include "collector/schedule.h"
#include "support/tempfolder.h"

namespace velt::collector {
namespace {

// Central European time: summer time from the last Sunday of March 02:00 to the last Sunday
// of October 03:00 (2026-03-29 and 2026-10-25).
class zoned : public ::testing::Test {
protected:
    // The C library reads TZ again on tzset, so both calls are needed before any local time is
    // converted. In this notation the sign is reversed: CET-1 is one hour ahead of UTC. The
    // setting stays in force for the rest of the process.
    void SetUp() override {
        setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
        tzset();
    }
};

// Reads the text as local time, so it gives the intended instant only after SetUp has set the
// zone. A text that cannot be parsed is reported as a failure and the test goes on with 0.
std::time_t at(const char* local) {
    const auto t = parsebase(local);
    EXPECT_TRUE(t.has_value()) << local;
    return t.value_or(0);
}

// An enabled schedule whose defaults allow three retries 120 seconds apart, then one attempt every
// 600 seconds. The base at midnight puts quarter-hour plans on :00, :15, :30 and :45.
schedule every(uint32_t interval, uint32_t retries = 3, uint32_t retry = 120, uint32_t secondary = 600,
               const char* base = "2026-01-01 00:00") {
    return schedule {true, at(base), interval, retries, retry, secondary};
}

TEST_F(zoned, nextAttemptTable) {
    // One case: the plan, the last attempt and its outcome, the failures so far in the round, and
    // the time and kind of attempt expected at the moment now.
    struct row {
        const char* what;
        schedule plan;
        const char* last;  // nullptr: never tried
        bool lastok;
        uint32_t roundfailures;
        const char* now;
        const char* want;  // nullptr: none
        bool regular;
    };
    // Built inside the test body because at() needs the zone from SetUp. Retry times count from
    // the last attempt: a third failure at 10:04 gives 10:04 + 120 s = 10:06, a fourth at 10:06
    // gives 10:06 + 600 s = 10:16. A fourth at 10:12 would give 10:22, but the regular 10:15 comes
    // first and wins. A planned time may lie in the past, as after days off, and means one attempt
    // is due now. The grid also runs backwards from its base: 2 June is four steps of two days
    // before 10 June.
    const row rows[] = {
        {"never tried: at once", every(900), nullptr, false, 0, "2026-05-04 10:07", "2026-05-04 10:07", true},
        {"after a success: the next quarter hour", every(900), "2026-05-04 10:07", true, 0, "2026-05-04 10:08",
         "2026-05-04 10:15", true},
        {"a base sets the phase", every(900, 3, 120, 600, "2026-01-01 00:05"), "2026-05-04 10:07", true, 0,
         "2026-05-04 10:08", "2026-05-04 10:20", true},
        {"first failure: primary retry", every(900), "2026-05-04 10:00", false, 1, "2026-05-04 10:01",
         "2026-05-04 10:02", false},
        {"third failure: still primary", every(3600), "2026-05-04 10:04", false, 3, "2026-05-04 10:05",
         "2026-05-04 10:06", false},
        {"retries used up: secondary", every(3600), "2026-05-04 10:06", false, 4, "2026-05-04 10:07",
         "2026-05-04 10:16", false},
        {"secondary beyond the regular time: the regular time", every(900), "2026-05-04 10:12", false, 4,
         "2026-05-04 10:13", "2026-05-04 10:15", true},
        {"no secondary: wait for the regular time", every(3600, 3, 120, 0), "2026-05-04 10:06", false, 4,
         "2026-05-04 10:07", "2026-05-04 11:00", true},
        {"no retries at all", every(3600, 0, 120, 0), "2026-05-04 10:00", false, 1, "2026-05-04 10:01",
         "2026-05-04 11:00", true},
        {"days off: one attempt due now, not every missed one", every(900), "2026-05-01 10:00", true, 0,
         "2026-05-04 10:07", "2026-05-01 10:15", true},
        {"daily over the spring change keeps 06:00", every(86400, 3, 120, 600, "2026-01-01 06:00"),
         "2026-03-28 06:00", true, 0, "2026-03-28 06:01", "2026-03-29 06:00", true},
        {"daily over the autumn change keeps 06:00", every(86400, 3, 120, 600, "2026-01-01 06:00"),
         "2026-10-24 06:00", true, 0, "2026-10-24 06:01", "2026-10-25 06:00", true},
        {"every two days from a later base", every(2 * 86400, 3, 120, 600, "2026-06-10 06:00"), "2026-06-01 07:00",
         true, 0, "2026-06-01 07:01", "2026-06-02 06:00", true},
        {"hourly over the spring change: 01:00 CET, then 03:00 CEST", every(3600), "2026-03-29 01:00", true, 0,
         "2026-03-29 01:01", "2026-03-29 03:00", true},
        {"clock back behind the last attempt: from now", every(3600), "2026-05-04 10:00", true, 0,
         "2026-05-04 09:10", "2026-05-04 10:00", true},
        {"clock back while failing: retry from now", every(3600), "2026-05-04 10:00", false, 1, "2026-05-04 09:30",
         "2026-05-04 09:32", false},
        {"off", schedule {false, at("2026-01-01 00:00"), 900, 3, 120, 600}, "2026-05-04 10:00", true, 0,
         "2026-05-04 10:01", nullptr, false},
        {"faulty: no interval", schedule {true, at("2026-01-01 00:00"), 0, 3, 120, 600}, nullptr, false, 0,
         "2026-05-04 10:01", nullptr, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        // A last time of 0 stands for a device never tried, matching the nullptr in the table.
        const roundstate state {r.last ? at(r.last) : 0, r.lastok, r.roundfailures};
        const auto next = plannext(r.plan, state, at(r.now));
        // A plan that is off or has no interval yields no time at all, so there is nothing further
        // to compare in this row.
        if (!r.want) {
            EXPECT_FALSE(next.has_value());
            continue;
        }
        ASSERT_TRUE(next.has_value());
        // Comparing as local text rather than seconds makes a failure readable and shows an hour
        // lost or gained at a clock change.
        EXPECT_EQ(basetext(next->at), r.want);
        EXPECT_EQ(next->regular, r.regular);
    }
}

TEST_F(zoned, anAttemptStartsARoundByWhenItStartsNotByWhatItWasPlannedAs) {
    // A retry planned for 10:14 that waited for its place (or for the attempt before it) until
    // 10:16 is the 10:15 attempt: its failure is the first of the new round, not one more retry.
    struct row {
        const char* what;
        const char* last;  // nullptr: never tried
        const char* start;
        bool starts;
    };
    // The regular times here are the quarter hours. An attempt starts a round when one of them
    // lies after the last attempt and not after the start: 10:12 to 10:16 crosses 10:15, and a
    // start at 10:15 itself counts. From 10:15 to 10:17 there is none, as the last attempt already
    // used that one.
    const row rows[] = {
        {"the first attempt of a device", nullptr, "2026-05-04 10:07", true},
        {"a retry before the regular time", "2026-05-04 10:12", "2026-05-04 10:14", false},
        {"a retry that started after the regular time", "2026-05-04 10:12", "2026-05-04 10:16", true},
        {"at the regular time itself", "2026-05-04 10:12", "2026-05-04 10:15", true},
        {"a second attempt after the same regular time", "2026-05-04 10:15", "2026-05-04 10:17", false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        // Every row carries the same failed state, so only the two times can decide the result.
        const roundstate state {r.last ? at(r.last) : 0, false, 1};
        EXPECT_EQ(startsround(every(900), state, at(r.start)), r.starts);
    }
}

TEST_F(zoned, intervalsShorterThanADayAreFixedSecondsAndDaysFollowTheLocalClock) {
    // 01:00 CET + 1 h is 03:00 CEST: one hour; 06:00 to 06:00 over the change: 23 and 25 hours.
    EXPECT_EQ(nextregular(every(3600), at("2026-03-29 01:30")) - at("2026-03-29 01:00"), 3600);
    // A daily plan keeps its wall-clock time, so the seconds between two runs vary: 82800 over the
    // spring change and 90000 over the autumn one.
    const schedule daily = every(86400, 3, 120, 600, "2026-01-01 06:00");
    // nextregular looks strictly after the given time: asked at 06:00 sharp, it answers 06:00 of
    // the next day.
    EXPECT_EQ(nextregular(daily, at("2026-03-28 06:00")) - at("2026-03-28 06:00"), 23 * 3600);
    EXPECT_EQ(nextregular(daily, at("2026-10-24 06:00")) - at("2026-10-24 06:00"), 25 * 3600);
    EXPECT_EQ(lastregular(daily, at("2026-10-25 05:59")), at("2026-10-24 06:00"));
    // lastregular includes the given time, unlike nextregular. A minute earlier, at 05:59, the
    // answer is still the day before.
    EXPECT_EQ(lastregular(daily, at("2026-10-25 06:00")), at("2026-10-25 06:00"));
}

TEST(schedule, durations) {
    // The text uses the largest unit that divides the seconds evenly, so nothing is lost on
    // reading back: 90 is no whole number of minutes and stays 90s, and 90000 is 25 full hours but
    // not full days.
    const std::pair<uint32_t, const char*> rows[] = {{30, "30s"}, {90, "90s"}, {900, "15m"}, {7200, "2h"},
                                                     {86400, "1d"}, {90000, "25h"}};
    for (const auto& [seconds, text] : rows) {
        EXPECT_EQ(durationtext(seconds), text);
        EXPECT_EQ(parseduration(text), seconds);
    }
    // A number and a known unit are both required, without sign or fraction. 32d would fit into 32
    // bits and is refused as too long, while the last value exceeds 32 bits altogether.
    for (const char* bad : {"", "m", "15", "15x", "-5m", "32d", "1.5h", "99999999999s"})
        EXPECT_FALSE(parseduration(bad).has_value()) << bad;
}

TEST(schedule, theFileKeepsEveryConnectionTheDefaultsAndLinesItCannotRead) {
    testsupport::tempfolder dir;
    schedulebook book;
    book.defaults = schedule {true, *parsebase("2026-01-01 00:00"), 1800, 2, 60, 0};
    book.byaddress["10.0.0.7:2323"] = {schedule {true, *parsebase("2026-02-03 06:30"), 86400, 3, 300, 3600}, true};
    // The comma in this address is also the separator of the file, so it has to be escaped to come
    // back as one key.
    book.byaddress["host,with comma"] = {schedule {}, false};
    // A line that could not be read is carried along in the book and written out again, so saving
    // does not drop it.
    book.unreadable.push_back("10.0.0.9,sometimes,x");
    ASSERT_TRUE(saveschedules(dir.path(), book));
    struct stat st {};
    ASSERT_EQ(::stat((dir / schedulefilename).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    const schedulebook back = loadschedules(dir.path());
    EXPECT_EQ(back.defaults, book.defaults);
    // The unreadable line must not become a third connection.
    ASSERT_EQ(back.byaddress.size(), 2u);
    EXPECT_EQ(back.byaddress.at("10.0.0.7:2323").plan, book.byaddress["10.0.0.7:2323"].plan);
    EXPECT_TRUE(back.byaddress.at("10.0.0.7:2323").paused);
    EXPECT_EQ(back.byaddress.at("host,with comma").plan, schedule {});
    EXPECT_EQ(back.unreadable, book.unreadable);
    // An address without its own entry gets the default plan.
    EXPECT_EQ(back.of("unknown").plan, book.defaults);
    // Checks the written form itself: 86400, 300 and 3600 seconds appear as 1d, 5m and 1h, and the
    // newline in the search text proves that paused is the last field.
    EXPECT_NE(dir.read(schedulefilename).find("10.0.0.7:2323,on,2026-02-03 06:30,1d,3,5m,1h,paused\n"),
              std::string::npos)
        << dir.read(schedulefilename);
}

}  // namespace
}  // namespace velt::collector
