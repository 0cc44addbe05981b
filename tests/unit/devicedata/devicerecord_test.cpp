/*
 * Checks how a devicerecord collects days, events, bottle samples and registers, and how it sorts
 * and lists them. Days are made on demand by findorcreateday, and events then go in through
 * addevent, which refuses duplicates and marks the day as changed. That mark later decides which
 * days sortchangedevents puts in order. Bottle entries merge by their time, and the registers
 * convert to and from a byte image and a UTF-8 name.
 */
#include "devicedata/devicerecord.h"

#include <gtest/gtest.h>

namespace velt {
namespace {

TEST(devicerecord, addeventdropsexactduplicatesonly) {
    devicerecord dev;
    dayrecord& day = dev.findorcreateday(1, 5, 2018);
    // p0 is the last member of logentry, after p1 to p3, so the two copies below differ from e in
    // one member each.
    const logentry e{2, 10, 20, 30, 1, 0, 0, 0};
    EXPECT_TRUE(dev.addevent(day, e));
    EXPECT_FALSE(dev.addevent(day, e));
    logentry p0 = e;
    p0.p0 = 1;
    EXPECT_TRUE(dev.addevent(day, p0));
    logentry p3 = e;
    p3.p3 = 1;
    EXPECT_TRUE(dev.addevent(day, p3));
    EXPECT_EQ(day.entries.size(), 3u);
    // The refused duplicate is not counted: four calls, three new entries.
    EXPECT_EQ(dev.newftpentries, 3u);
    EXPECT_TRUE(day.changed);
}

TEST(devicerecord, sortsdaysandchangedevents) {
    devicerecord dev;
    // The reference is finished with before the next findorcreateday, so the test does not rely on
    // references surviving growth of days.
    dayrecord& later = dev.findorcreateday(2, 1, 2021);
    dev.addevent(later, {6, 12, 0, 0, 0, 0, 0, 1});
    dev.addevent(later, {6, 12, 0, 0, 0, 0, 0, 0});
    dev.addevent(later, {6, 0, 0, 5, 0, 0, 0, 0});
    dayrecord& unchanged = dev.findorcreateday(31, 12, 2020);
    // Assigned directly instead of through addevent, so the changed mark stays unset and 9 o'clock
    // stays ahead of 1 o'clock.
    unchanged.entries = {{6, 9, 0, 0, 0, 0, 0, 0}, {6, 1, 0, 0, 0, 0, 0, 0}};
    dev.findorcreateday(1, 1, 2021);
    dev.sortdays();
    dev.sortchangedevents();
    ASSERT_EQ(dev.days.size(), 3u);
    EXPECT_EQ(dev.days[0].key(), 20201231);
    EXPECT_EQ(dev.days[2].key(), 20210102);
    EXPECT_EQ(dev.days[0].entries[0].hour, 9);  // not changed: left as it is
    const auto& ev = dev.days[2].entries;
    EXPECT_EQ(ev[0].second, 5);
    // Both entries are at 12:00:00 and were added with p0 1 first; p0 breaks the tie.
    EXPECT_EQ(ev[1].p0, 0);
    EXPECT_EQ(ev[2].p0, 1);
    EXPECT_EQ(dev.findday(2, 1, 2021), &dev.days[2]);
    EXPECT_EQ(dev.daylist(), "01-02-2021\n01-01-2021\n12-31-2020\n");
}

// Month and year are fixed, so tests vary the day and time only. count must not exceed the size of
// the bottles array, as the loop writes that many elements.
bottleentry bottle(int day, int hour, int minute, int second, int count, uint16_t requested) {
    bottleentry b;
    b.day = static_cast<uint8_t>(day);
    b.month = 3;
    b.year = 2022;
    b.hour = static_cast<uint8_t>(hour);
    b.minute = static_cast<uint8_t>(minute);
    b.second = static_cast<uint8_t>(second);
    b.count = static_cast<uint8_t>(count);
    for (int i = 0; i < count; ++i) b.bottles[i].requested = requested;
    return b;
}

TEST(devicerecord, bottlemergereplacesbottlesonothercount) {
    devicerecord dev;
    dev.mergebottle(bottle(1, 8, 0, 0, 3, 7));
    // Same time but another count: the stored entry is replaced as a whole, so the third bottle's
    // 7 must not survive.
    dev.mergebottle(bottle(1, 8, 0, 0, 2, 9));
    ASSERT_EQ(dev.bottles.size(), 1u);
    EXPECT_EQ(dev.bottles[0].count, 2);
    EXPECT_EQ(dev.bottles[0].bottles[1].requested, 9);
    EXPECT_EQ(dev.bottles[0].bottles[2].requested, 0);  // dropped with the old count
}

TEST(devicerecord, bottleorderandlists) {
    devicerecord dev;
    dev.mergebottle(bottle(1, 8, 0, 10, 1, 1));
    dev.mergebottle(bottle(2, 6, 0, 0, 1, 1));
    dev.mergebottle(bottle(1, 8, 0, 40, 1, 1));
    dev.mergebottle(bottle(1, 7, 59, 59, 1, 1));
    dev.sortbottlesnewestfirst();
    EXPECT_EQ(dev.bottles[0].day, 2);
    EXPECT_EQ(dev.bottles[1].second, 40);
    EXPECT_EQ(dev.bottles[2].second, 10);
    EXPECT_EQ(dev.bottles[3].hour, 7);
    // Minutes run newest first, but within 08:00 the list puts second 10 before 40, unlike the
    // sorted vector.
    EXPECT_EQ(dev.bottlelist(false),
              "03-02-2022 06:00:00\n03-01-2022 08:00:10\n03-01-2022 08:00:40\n03-01-2022 07:59:59\n");
    EXPECT_EQ(dev.bottlelist(true).substr(0, 30), "|aktuell|\n03-02-2022 06:00:00\n");
}

TEST(devicerecord, registerbytesandname) {
    devicerecord dev;
    std::vector<uint8_t> bytes(100, 0);
    bytes[4] = 0x34;
    bytes[5] = 0x12;
    dev.setregisterbytes(bytes.data(), bytes.size());  // short: padded with zeros
    EXPECT_EQ(dev.regs[2], 0x1234);
    const auto out = dev.registerbytes();
    ASSERT_EQ(out.size(), registerimagebytes);
    EXPECT_EQ(out[4], 0x34);
    EXPECT_EQ(out[5], 0x12);

    dev.setregistername("Klaeranlage Nord 12345");  // 22 bytes: the first 20 are kept
    EXPECT_EQ(dev.registername(), "Klaeranlage Nord 123");
    dev.setregistername("Zulauf");
    EXPECT_EQ(dev.registername(), "Zulauf");
    // Six characters fill three registers; the fourth must lose what the longer name left there.
    EXPECT_EQ(dev.regs[regdevicename + 3], 0);

    // The register holds the device's bytes, one per character; the record's name is UTF-8.
    dev.setregistername("Kl\u00e4rwerk S\u00fcd \u00df\u00e9\u00f6\u00fc\u00c4\u00d6\u00dc\u00e4");  // 21 characters
    // Characters 2 and 3 share this register, the earlier one in the low byte.
    EXPECT_EQ(dev.regs[regdevicename + 1], 0xe4 | 'r' << 8);
    EXPECT_EQ(dev.registername(), "Kl\u00e4rwerk S\u00fcd \u00df\u00e9\u00f6\u00fc\u00c4\u00d6\u00dc");
}

}  // namespace
}  // namespace velt
