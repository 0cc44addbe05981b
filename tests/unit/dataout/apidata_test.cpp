// What the data API reads from requests: times, kinds and cursors, strictly.
#include <gtest/gtest.h>

#include "dataout/apidata.h"
#include "dataout/apirows.h"
#include "devicedata/eventtext.h"

namespace velt {
namespace {

// A time is a day, or a day with a full clock time after a T, and it packs into one number in the
// order year, month, day, hour, minute, second. endofday only fills in a missing clock time: the
// bare day gets 235959, while 10:20:30 stays as given.
TEST(apidata, timesareadayorasecondandarealdate) {
    struct row {
        const char* text;
        bool endofday;
        int64_t want;  // 0: refused
    } rows[] = {
        {"2026-12-18", false, 20261218000000},
        {"2026-12-18", true, 20261218235959},
        {"2026-12-18T10:20:30", true, 20261218102030},
        {"2024-02-29", false, 20240229000000},
        {"2026-02-29", false, 0},
        {"2026-13-01", false, 0},
        {"2026-12-18T24:00:00", false, 0},
        {"2026-12-18 10:20:30", false, 0},
        {"2026-12-1", false, 0},
        {"+026-12-18", false, 0},
        {"2026-12-18T10:20", false, 0},
        {"", false, 0},
    };
    for (const row& r : rows) {
        const auto got = parseapitime(r.text, r.endofday);
        // A refusal turns into the table's 0, which no accepted date can pack to.
        EXPECT_EQ(got.value_or(0), r.want) << r.text;
    }
}

TEST(apidata, kindsarethelogfiltersnames) {
    EXPECT_EQ(parseeventkinds("program"), filterprogram);
    EXPECT_EQ(parseeventkinds("errors,system"), filtererrors | filtersystem);
    // One bad item refuses the whole list: nothing at all, an empty item after a comma, another
    // letter case, an unknown name beside a known one.
    for (const char* bad : {"", "program,", "Program", "program,nothing"}) EXPECT_FALSE(parseeventkinds(bad)) << bad;
}

TEST(apidata, cursorsreadbackandnothingelseistakenforone) {
    const eventkey k{20261218102030, 3, 20, 1596, 0, 65021};
    for (bool newest : {false, true}) {
        const std::string c = encodecursor(k, newest);
        const auto back = decodecursor(c);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->key, k);
        EXPECT_EQ(back->newest, newest);
        EXPECT_EQ(c.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
                  std::string::npos);
        // The last character is swapped for another of the same alphabet, so neither the length
        // nor a foreign character can be the reason for the refusal.
        std::string changed = c;
        changed.back() = changed.back() == 'A' ? 'B' : 'A';
        EXPECT_FALSE(decodecursor(changed).has_value()) << changed;
        EXPECT_FALSE(decodecursor(c + "A").has_value());
        EXPECT_FALSE(decodecursor(c.substr(1)).has_value());
    }
    EXPECT_FALSE(decodecursor("").has_value());
    EXPECT_FALSE(decodecursor(std::string(300, 'A')).has_value());
}

TEST(apidata, decimalskeeptheirdigits) {
    EXPECT_EQ(decimaltext({-125, 2}), "-1.25");
    // -5 / 100 is 0 in whole numbers, which has no sign, so the minus has to be written apart from
    // the digits before the point.
    EXPECT_EQ(decimaltext({-5, 2}), "-0.05");
    EXPECT_EQ(decimaltext({190, 0}), "190");
    // INT64_MIN has no positive counterpart in int64_t, so its digits cannot be had by simply
    // negating it.
    EXPECT_EQ(decimaltext({INT64_MIN, 4}), "-922337203685477.5808");
}

}  // namespace
}  // namespace velt
