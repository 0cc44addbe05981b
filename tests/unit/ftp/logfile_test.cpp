/*
 * Checks the two ways event log text is read and how one event is logged as a command.
 * validlogfile judges the text as a whole, so one malformed line refuses it all, while
 * parselogfile drops unusable lines one by one and keeps the rest.
 */
#include "ftp/logfile.h"

#include <gtest/gtest.h>

#include "foundation/workercommands.h"
#include "foundation/workerthread.h"

namespace velt {
namespace {

TEST(logfile, validationNeedsEveryLineWellFormed) {
    EXPECT_TRUE(validlogfile("log[12];01.05.2018;10:20:30;2;1;0;0\r\nlog[13];01.05.2018;10:20:30;3;1;0;0\r\n"));
    // Empty lines are passed over, and the last line needs no line end.
    EXPECT_TRUE(validlogfile("log[1];1.1.2020;0:0:0;6;0;0;0\n\n\r\nlog[2];1.1.2020;0:0:1;6;0;0;0"));
    EXPECT_TRUE(validlogfile(""));
    // Code 0 is not a validation matter.
    EXPECT_TRUE(validlogfile("log[1];1.1.2020;0:0:0;0;0;0;0\n"));

    const char* bad[] = {
        "log[1];1.1.2020;0:0:0;6;0;0;0\nlog[2];1.1.2020;0:0:1;6;0;0\n",   // five ";"
        "log[1];1.1.2020;0:0:0;6;0;0;0;\n",                               // seven ";"
        "xlog[1];1.1.2020;0:0:0;6;0;0;0\n",                               // wrong start
        "log[1;1.1.2020;0:0:0;6;0;0;0\n",                                 // no "]"
        "log[1];1.1.2020;000;6;0;0;0\n",                                  // no ":"
        "log[1];112020;0:0:0;6;0;0;0\n",                                  // no "."
    };
    for (const char* text : bad) EXPECT_FALSE(validlogfile(text)) << text;
}

TEST(logfile, overlongLineMakesTheFileInvalid) {
    // The zeros extend the last field, so the line keeps its six ";" and only its length can make
    // it invalid.
    std::string line = "log[1];1.1.2020;0:0:0;6;0;0;0" + std::string(2000, '0') + "\n";
    EXPECT_FALSE(validlogfile(line));
}

TEST(logfile, parsesEventsAndCountsEventsOfOneSecond) {
    auto records = parselogfile(
        "log[12];01.05.2018;10:20:30;2;1;0;0\r\n"
        "log[13];01.05.2018;10:20:30;9;3;0;0\r\n"
        "log[14]; 01.05.2018 ; 10:20:30 ;21;5;4;0\r\n"
        "log[15];01.05.2018;10:20:31;3;1;0;0\r\n"
        "log[16];02.05.2018;10:20:31;6;0;0;0\r\n");
    ASSERT_EQ(records.size(), 5u);
    const auto& first = records[0];
    EXPECT_EQ(first.day, 1);
    EXPECT_EQ(first.month, 5);
    EXPECT_EQ(first.year, 2018);
    EXPECT_EQ(first.hour, 10);
    EXPECT_EQ(first.minute, 20);
    EXPECT_EQ(first.second, 30);
    EXPECT_EQ(first.code, 2);
    EXPECT_EQ(first.p1, 1);
    // p0 numbers the events that share one second: the first three lines give 0, 1 and 2, and the
    // fourth starts again at 0. The fifth has the same time as the fourth but another date, so it
    // is 0 as well.
    int expectedp0[] = {0, 1, 2, 0, 0};
    for (size_t i = 0; i < records.size(); ++i) EXPECT_EQ(records[i].p0, expectedp0[i]) << i;
    EXPECT_EQ(records[2].p2, 4);
}

TEST(logfile, skipsCodeZeroAndOutOfRangeLines) {
    auto records = parselogfile(
        "log[1];01.05.2018;10:20:30;0;0;0;0\n"     // code 0
        "log[2];32.05.2018;10:20:30;2;1;0;0\n"     // day 32
        "log[3];01.13.2018;10:20:30;2;1;0;0\n"     // month 13
        "log[4];01.05.1899;10:20:30;2;1;0;0\n"     // year too early
        "log[5];01.05.2018;24:00:00;2;1;0;0\n"     // hour 24
        "log[6];01.05.2018;10:60:00;2;1;0;0\n"     // minute 60
        "log[7];01.05.2018;10:20:60;2;1;0;0\n"     // second 60
        "log[8];01.05.2018;10:20;2;1;0;0;0\n"      // time with two parts
        "header;without;a;record\n"
        "log[9];01.05.2018;10:20:30;6;0;0;0\n");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].code, 6);
    // The skipped lines of the same second do not count for P0.
    EXPECT_EQ(records[0].p0, 0);
}

TEST(logfile, checkentryLogLineShowsSerialAndElevenNumbers) {
    // The serial contains a comma and is logged unescaped, so the line has twelve commas although
    // only eleven numbers follow the serial.
    const cmd::checkentry c{"12,345", logfilerecord{1, 5, 2018, 10, 20, 30, 1, 2, 1, 65535, 0}};
    EXPECT_EQ(commandlogline(c), "checkentry=12,345,1,5,2018,10,20,30,1,2,1,65535,0");
}

}  // namespace
}  // namespace velt
