/*
 * Checks what a log entry becomes for the user: a line of text, a yes or no from the event filter,
 * and numbers with units. The event code selects the form, p1 to p3 supply the values, and
 * registers of the devicerecord change the outcome, such as the variant and the flow unit. Tables
 * drive the text and quantity tests, with a fresh record per row so that no register setting
 * carries over.
 */
#include "devicedata/eventtext.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace velt {
namespace {

// One event and the text expected for it. p0 is not part of the table; the test passes 0 for it.
struct textcase {
    int code, p1, p2, p3;
    uint16_t variant;   // register 295
    uint16_t flowunit;  // register 8010
    const char* text;   // without the time prefix
};

// Worked rows: code 10 with p1 37 names bottle 5, as 37 is 32 + 5, and the volume appears for
// variants 2 and 7 but not for 0 or 5. Code 24 shows p1 / 100 padded to six characters. Code 36
// adds p3 thousandths to p2 and rounds to one decimal, so 2 and 960 give 3.0. Limit values are
// signed 32-bit numbers in units of 1/10000: p3 and p2 both 65535 make -1, shown as -0.0001. For
// code 39, bit 11 of p1 chooses "fell below" over "above".
const textcase textcases[] = {
    {1, 0, 0, 0, 0, 0, ""},
    {1, 1, 0, 0, 0, 0, "|Fehler Verteiler|"},
    {1, 3, 0, 0, 0, 0, "|Fehler Spülen|"},
    {1, 11, 0, 0, 0, 0, "|Tür offen|"},
    {1, 18, 0, 0, 0, 0, "|Flasche überfüllt|"},
    {1, 26, 0, 0, 0, 0, "|nicht entlüftet|"},
    {1, 31, 0, 0, 0, 0, "|Programmparameter|"},
    {1, 32, 0, 0, 0, 0, "|Fehler| 32"},
    {1, 65535, 0, 0, 0, 0, "|Fehler| 65535"},
    {2, 3, 0, 0, 0, 0, "|Programm| 3 |Start|"},
    {3, 12, 0, 0, 0, 0, "|Programm| 12 |Ende|"},
    {4, 1, 0, 0, 0, 0, "|Programm| 1 |Pause|"},
    {5, 2, 0, 0, 0, 0, "|Programm| 2 |fortgesetzt|"},
    {6, 0, 0, 0, 0, 0, "|Systemstart|"},
    {9, 7, 0, 0, 0, 0, "|Flaschenwechsel| => 7"},
    {10, 37, 250, 0, 0, 0, "|Probenahme in Flasche| 5"},
    {10, 37, 250, 0, 2, 0, "|Probenahme in Flasche| 5 250ml"},
    {27, 24, 100, 0, 7, 0, "|Probenahme in Flasche| 24 100ml"},
    {27, 24, 100, 0, 5, 0, "|Probenahme in Flasche| 24"},
    {21, 10, 9, 0, 0, 0, "|Proben angefordert|: 10 |genommen|: 9"},
    {22, 4, 3, 12, 0, 0, "|Flasche| 12: 4 |Proben angefordert|, 3 |genommen|"},
    {23, 0, 0, 0, 0, 0, "|Passwortzugriff|"},
    {24, 2345, 1250, 0, 0, 0, " 23.45°C   "},
    {24, 5, 0, 0, 0, 0, "  0.05°C   "},
    {24, 65535, 0, 0, 0, 0, "655.35°C   "},
    {30, 2, 1, 0, 0, 0, "|Überfüllsicherung, Probe verworfen Programm| 2"},
    {30, 2, 2, 0, 0, 0, "|Überfüllsicherung, Flaschenwechsel Programm| 2"},
    {33, 1234, 0, 0, 0, 0, "|Analogwert|: 12.34mA"},
    {33, 400, 0, 0, 0, 0, "|Analogwert|: 4.00mA"},
    {35, 0, 0, 1500, 0, 0, "|Gesamtmenge|: 1500 ml"},
    {36, 0, 2, 960, 0, 1, "|Durchfluss bei Probenahme| 3.0 m³/h"},
    {36, 0, 2, 940, 0, 2, "|Durchfluss bei Probenahme| 2.9 l/s"},
    {36, 0, 2, 40, 0, 3, "|Durchfluss bei Probenahme| 2.0 m³/s"},
    {36, 0, 12, 150, 0, 4, "|Durchfluss bei Probenahme| 12.2 "},
    {37, 0, 0, 0, 0, 0, "|RWA-DWA STATUS AUS|"},
    {37, 1, 0, 0, 0, 0, "|RWA-DWA STATUS EIN|"},
    // Limit events: source (P1 >> 2) & 15, unit (P1 >> 6) & 31, value (P3 << 16) + P2.
    {38, (1 << 2) | (1 << 6), 12345, 0, 0, 0, "Analog 1 exceeded limit: Value=1.2345 °C"},
    {38, (2 << 2) | (27 << 6), 5, 0, 0, 0, "Analog 2 exceeded limit: Value=0.0005 Mohm-cm"},
    {38, (3 << 2) | (3 << 6), 0, 1, 0, 0, "WTW exceeded limit: Value=6.5536 [pH]"},
    {38, (13 << 2) | (9 << 6), 65535, 65535, 0, 0, "SDI-12 Channel 9 exceeded limit: Value=-0.0001 µS/cm"},
    {38, (14 << 2) | (28 << 6), 10000, 0, 0, 0, "exceeded limit: Value=1.0000 "},
    {39, (4 << 2) | (24 << 6) | (1 << 11), 0xFFFF - 20000 + 1, 0xFFFF, 0, 0,
     "WTW fell below limit: Value=-2.0000 µE/S/n^2"},
    {39, (5 << 2) | (10 << 6), 100, 0, 0, 0, "SDI-12 Channel 1 above limit: Value=0.0100 %"},
};

TEST(eventtext, everytextofthetable) {
    for (const textcase& c : textcases) {
        devicerecord dev;
        dev.regs[regvariant] = c.variant;
        dev.regs[regflowunit] = c.flowunit;
        const logentry e{c.code, 1, 2, 3, c.p1, c.p2, c.p3, 0};
        EXPECT_EQ(eventtext(dev, e, true), c.text) << "code " << c.code << " p1 " << c.p1;
        // Without the third argument the time comes first, even when the text after it is empty,
        // as for code 1 with p1 0.
        EXPECT_EQ(eventtext(dev, e), std::string("01:02:03 ") + c.text) << "code " << c.code;
    }
}

TEST(eventtext, codeswithouttextareemptyevenwithtime) {
    devicerecord dev;
    // Codes 20 and 28 are here although they carry values: eventquantities reports those, while
    // eventtext has no wording for them.
    for (int code : {0, 7, 8, 11, 12, 19, 20, 25, 26, 28, 29, 31, 32, 34, 40, 254})
        EXPECT_EQ(eventtext(dev, logentry{code, 10, 0, 0, 1, 2, 3, 0}), "") << code;
    // For code 30, p2 picks the wording; 1 and 2 have one, 3 does not, so not even the time is
    // returned.
    EXPECT_EQ(eventtext(dev, logentry{30, 10, 0, 0, 1, 3, 0, 0}), "");
    EXPECT_EQ(eventtext(dev, logentry{1, 9, 8, 7, 0, 0, 0, 0}), "09:08:07 ");  // error 0: time alone
}

TEST(eventtext, filtermasks) {
    devicerecord plain, volume;
    // Variant 2 makes code 33 count as a program event; with the register at 0 it does not.
    volume.regs[regvariant] = 2;
    const int programcodes[] = {2, 3, 4, 5, 9, 10, 21, 22, 27, 35, 36, 38, 39};
    for (int code : programcodes) EXPECT_TRUE(eventfilter(plain, code, filterprogram, 0)) << code;
    EXPECT_FALSE(eventfilter(plain, 33, filterprogram, 0));
    EXPECT_TRUE(eventfilter(volume, 33, filterprogram, 0));
    EXPECT_TRUE(eventfilter(plain, 2, filterprogparams, 0));
    EXPECT_FALSE(eventfilter(plain, 3, filterprogparams, 0));
    EXPECT_TRUE(eventfilter(plain, 1, filtererrors, 5));
    // The last argument matters for code 1: number 0 is not listed as an error, whereas code 30
    // passes with 0.
    EXPECT_FALSE(eventfilter(plain, 1, filtererrors, 0));
    EXPECT_TRUE(eventfilter(plain, 30, filtererrors, 0));
    EXPECT_TRUE(eventfilter(plain, 6, filtersystem, 0));
    EXPECT_TRUE(eventfilter(plain, 23, filtersystem, 0));
    EXPECT_FALSE(eventfilter(plain, 24, 15, 0));  // measurement series are never listed
    EXPECT_FALSE(eventfilter(plain, 6, filterprogram | filtererrors, 0));
    // Filter bits combine with OR, and one matching bit is enough.
    EXPECT_TRUE(eventfilter(plain, 6, filterprogram | filtersystem, 0));
}

// The values of events as numbers for analysis: (value, unit) pairs as the data CSV writes them.
TEST(eventtext, quantitiesofevents) {
    // fullscale and range go into registers 8013 and 4749, which scale the current of code 28.
    // With range 1 the flow is (12 - 4) / 16 * 50 = 25, with range 2 it is 12 / 20 * 50 = 30.
    struct quantitycase {
        int code, p1, p2, p3;
        uint16_t variant, flowunit, fullscale, range;
        std::vector<std::pair<std::string, std::string>> want;
    };
    // Code 20 reads p1 as signed: 65486 - 65536 = -50, so -0.50. Code 36 keeps three decimals
    // here, 2.960, where the text rounds to 3.0. A unit number without a name, such as 30 for code
    // 39, gives an empty unit but keeps the value. Events without a value give an empty list.
    const quantitycase cases[] = {
        {1, 11, 0, 0, 0, 0, 0, 0, {{"11", ""}}},
        {10, 37, 250, 0, 2, 0, 0, 0, {{"250", "ml"}}},
        {10, 37, 250, 0, 0, 0, 0, 0, {{"5", ""}}},  // no volume measured: the bottle
        {20, 65486, 0, 1250, 0, 0, 0, 0, {{"-0.50", "\u00b0C"}, {"12.50", "\u00b0C"}}},
        {24, 2345, 1250, 0, 0, 0, 0, 0, {{"23.45", "\u00b0C"}, {"12.50", "V"}}},
        // 12.00 mA on 4-20 mA with 50 at 20 mA: 25.00; on 0-20 mA: 30.00
        {28, 1200, 0, 0, 0, 1, 50, 1, {{"25.00", "m\u00b3/h"}, {"12.00", "mA"}}},
        {28, 1200, 0, 0, 0, 2, 50, 2, {{"30.00", "l/s"}, {"12.00", "mA"}}},
        {33, 1234, 0, 0, 0, 0, 0, 0, {{"12.34", "mA"}}},
        {35, 0, 0, 1500, 0, 0, 0, 0, {{"1500", "ml"}}},
        {36, 0, 2, 960, 0, 1, 0, 0, {{"2.960", "m\u00b3/h"}}},
        {36, 0, 2, 40, 0, 9, 0, 0, {{"2.040", "mA"}}},
        {38, (3 << 2) | (3 << 6), 0, 1, 0, 0, 0, 0, {{"6.5536", "[pH]"}}},
        {39, (4 << 2) | (24 << 6) | (1 << 11), 0xFFFF - 20000 + 1, 0xFFFF, 0, 0, 0, 0, {{"-2.0000", "\u00b5E/S/n^2"}}},
        {39, (4 << 2) | (30 << 6), 5, 0, 0, 0, 0, 0, {{"0.0005", ""}}},
        {6, 0, 0, 0, 0, 0, 0, 0, {}},
        {26, 1, 2, 3, 0, 0, 0, 0, {}},
    };
    for (const quantitycase& c : cases) {
        devicerecord dev;
        dev.regs[regvariant] = c.variant;
        dev.regs[regflowunit] = c.flowunit;
        dev.regs[8013] = c.fullscale;
        dev.regs[4749] = c.range;
        std::vector<std::pair<std::string, std::string>> got;
        for (const eventquantity& q : eventquantities(dev, logentry{c.code, 1, 2, 3, c.p1, c.p2, c.p3, 0}))
            got.emplace_back(q.text(), q.unit);
        // Compared as whole lists, so the order counts too: for code 28 the flow comes before the
        // current.
        EXPECT_EQ(got, c.want) << "code " << c.code << " p1 " << c.p1;
    }
}

}  // namespace
}  // namespace velt
