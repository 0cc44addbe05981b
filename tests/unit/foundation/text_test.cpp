/*
 * Pins down the text helpers: name cleaning, splitting, number formats, HTML and settings
 * encoding, character sets, comparisons, host and port parsing, and colour arithmetic. The tests
 * are largely tables of input and expected output run through one loop, with the input printed on
 * failure. Where two functions are meant to undo each other, the tests also send text through both
 * and expect it back. Apart from the null comparisons, which read the log, the calls are checked
 * by their results alone.
 */
#include "foundation/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/hostport.h"
#include "foundation/textlines.h"

#include "support/logcapture.h"

namespace velt {
namespace {

TEST(Text, SafeNames) {
    // Some literals are split, as in "\xbc" "d", because a hex escape takes every hex digit that
    // follows and would swallow the "d".
    struct {
        const char* in;
        bool dots;
        const char* out;
    } cases[] = {
        {"Probenehmer S\xc3\xbc" "d 1.csv", true, "probenehmer_sued_1.csv"},
        {"Probenehmer S\xc3\xbc" "d 1.csv", false, "probenehmer_sued_1_csv"},
        {"\xc3\x84rger \xc3\x96l \xc3\x9c" "ber Stra\xc3\x9f" "e", false, "aerger_oel_ueber_strasse"},
        {"a@b-c/d\\e:f", false, "a@b-c_d_e_f"},
        {"caf\xc3\xa9", false, "cafe9"},  // other bytes above 122 as hex
        {"{x}", false, "7bx7d"},
        {"", false, ""},
    };
    // The flag only decides whether a dot survives. Umlauts are spelled out, while "@" and "-" are
    // kept. Other characters above 122 ("z") turn into hex: "{" is 123 and gives "7b", and the
    // decoded U+00E9 gives "e9".
    for (const auto& c : cases) EXPECT_EQ(safename(c.in, c.dots), c.out) << c.in;
    // Already single-byte text (Latin-1) is not decoded again.
    EXPECT_EQ(safename("S\xfc" "d", false, true), "sued");
}

TEST(Text, FieldsSplitAtEverySeparator) {
    using v = std::vector<std::string_view>;
    struct {
        const char* text;
        char separator;
        leadingspaces spaces;
        v fields;
    } cases[] = {
        {"12, 34,,x", ',', leadingspaces::drop, v {"12", "34", "", "x"}},
        {"12, 34,,x", ',', leadingspaces::keep, v {"12", " 34", "", "x"}},
        {"", ',', leadingspaces::drop, v {""}},
        {",", ',', leadingspaces::drop, v {"", ""}},
        {"a b;c", ';', leadingspaces::drop, v {"a b", "c"}},
        {"   ", ',', leadingspaces::drop, v {""}},
    };
    // There is always one field more than there are separators, so an empty text gives one empty
    // field and "," gives two. Dropping spaces affects only the start of a field: "a b" keeps its
    // inner space.
    for (const auto& c : cases) EXPECT_EQ(splitfields(c.text, c.separator, c.spaces), c.fields) << c.text;
}

TEST(Text, DurationAndSizeTexts) {
    struct {
        uint32_t ms;
        const char* text;
    } durations[] = {
        {0, "0ms"},       {999, "999ms"},         {1000, "01s"},
        {59499, "59s"},   {59500, "01:00m:s"},    {3599499, "59:59m:s"},
        {3599500, "01:00:00h:m:s"}, {90061000, "1d 01:01:01h:m:s"},
    };
    // Times from one second up are rounded to whole seconds before they are split into units.
    // 59500 ms becomes 60 s and thus "01:00m:s", never "60s". 90061000 ms is 86400 + 3600 + 60 + 1
    // seconds, or "1d 01:01:01".
    for (const auto& d : durations) EXPECT_EQ(durationtext(d.ms), d.text) << d.ms;

    struct {
        double bytes;
        const char* text;
    } sizes[] = {
        {0.5, "0.5000b"}, {5, "5.00b"}, {1536, "1536b"}, {9999, "9999b"}, {19968, "20k"},
        {10240000, "10M"}, {10239487, "9999k"}, {1073741824.0, "1024M"},
    };
    // Units step by 1024, but the number may grow to four digits before the next unit is used.
    // 10239487 / 1024 is about 9999.5 and rounds down to "9999k", whereas 10240000 is exactly
    // 10000k and moves on to "10M".
    for (const auto& s : sizes) EXPECT_EQ(sizetext(s.bytes), s.text) << s.bytes;
}

TEST(Text, ReplaceDoesNotRescanReplacements) {
    std::string s = "aaa";
    // Each of the three letters is replaced once. Searching the inserted text again would find an
    // "a" every time and never finish.
    EXPECT_EQ(str_replace(s, "a", "aa"), 3u);
    EXPECT_EQ(s, "aaaaaa");
    std::string t = "x<y>z";
    EXPECT_EQ(str_replace(t, "<", "&lt;"), 1u);
    EXPECT_EQ(t, "x&lt;y>z");
    std::string none = "abc";
    // An empty search text matches nothing, which avoids an endless run of empty hits.
    EXPECT_EQ(str_replace(none, "", "q"), 0u);
    EXPECT_EQ(none, "abc");
}

TEST(Text, ReverseLinesDropsEmptyLinesAndLineEnds) {
    std::string s = "one\r\ntwo\n\nthree\r\n\r\n";
    reversetextlines(s);
    // The result is joined with bare LF and has no line end after the last line, whatever the
    // input used.
    EXPECT_EQ(s, "three\ntwo\none");
    std::string empty;
    reversetextlines(empty);
    EXPECT_EQ(empty, "");
}

TEST(Text, SettingsValueEncodingRoundTripsEveryText) {
    EXPECT_EQ(htmlencoded("a b<c>"), "a&#160;b&lt;c&gt;");
    EXPECT_EQ(htmlencoded("R&D"), "R&amp;D");
    EXPECT_EQ(htmldecoded("a&#160;b&lt;c&gt;&amp;"), "a b<c>&");
    // Texts that look like entities come back as they were typed.
    for (const char* t : {"&lt;", "&amp;lt;", "a &#160; b", "&", "&&;", "<&>"})
        EXPECT_EQ(htmldecoded(htmlencoded(t)), t) << t;
    EXPECT_EQ(htmldecoded("R&D"), "R&D");  // a raw "&" of an older file stays
}

TEST(Text, HtmlEscapeAndUnescape) {
    EXPECT_EQ(htmlescape("<b>\"R&D\" 'x'</b>"), "&lt;b&gt;&quot;R&amp;D&quot; &#39;x&#39;&lt;/b&gt;");
    EXPECT_EQ(htmlescape("|Ger\xc3\xa4t| 5$@x"), "&#124;Ger\xc3\xa4t&#124; 5&#36;&#64;x");
    EXPECT_EQ(htmlescape("plain S\xc3\xbc" "d 1"), "plain S\xc3\xbc" "d 1");
    struct {
        const char* html;
        const char* text;
    } cases[] = {
        {"53&#37; &amp; more", "53% & more"},
        {"&lt;b&gt;&quot;x&quot;&#39;&apos;", "<b>\"x\"''"},
        {"a&nbsp;b&#160;c", "a b c"},
        {"Ger&auml;t &Uuml;bertragung Stra&szlig;e", "Ger\xc3\xa4t \xc3\x9c" "bertragung Stra\xc3\x9f" "e"},
        {"&#x41;&#X42;&#228;&#8364;", "AB\xc3\xa4\xe2\x82\xac"},
        {"&amp;lt;", "&lt;"},                       // one level only
        {"&bogus; &#; &#x; &#12a; &#0; & alone", "&bogus; &#; &#x; &#12a; &#0; & alone"},
        {"&#99999999999; &#1114112;", "&#99999999999; &#1114112;"},
        {"tail &amp", "tail &amp"},                 // no ";"
        {"&verylongnamewithoutend;", "&verylongnamewithoutend;"},
    };
    // An entity that cannot be resolved stays in the text as written. This covers unknown names, a
    // missing ";", code 0, and 1114112, which is 0x110000 and thus one above the last Unicode code
    // point.
    for (const auto& c : cases) EXPECT_EQ(htmlunescape(c.html), c.text) << c.html;
    for (const char* t : {"<a href=\"x?a=1&b=2\">it's</a>", "&amp;", "100%", "a|b$c@d"})
        EXPECT_EQ(htmlunescape(htmlescape(t)), t) << t;
}

TEST(Text, LinesSplitAtLfAndDropOneCr) {
    // A line end closes a line but does not open another, so "a\r\nb\r\n" has two lines and an
    // empty text has none. Only one CR before the end is removed, which leaves "a\r" from
    // "a\r\r\n".
    struct {
        const char* text;
        std::vector<std::string> lines;
    } cases[] = {
        {"", {}},
        {"\n", {""}},
        {"a", {"a"}},
        {"a\nb", {"a", "b"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\n\nb", {"a", "", "b"}},
        {"a\r\r\n", {"a\r"}},
        {"\r", {""}},
        {"x\ry", {"x\ry"}},  // a lone CR is no line end
    };
    for (const auto& c : cases) {
        std::vector<std::string> got;
        for (std::string_view l : textlines(c.text)) got.emplace_back(l);
        EXPECT_EQ(got, c.lines) << testing::PrintToString(std::string(c.text));
    }
    textlines lines("one\ntwo\nthree");
    std::string_view l;
    ASSERT_TRUE(lines.next(l));
    EXPECT_EQ(l, "one");
    // rest() starts behind the line end of the line just taken, so the caller can go on with the
    // remaining text unsplit.
    EXPECT_EQ(lines.rest(), "two\nthree");
    // Steps over "two" to reach "three", which counts as a line although no LF follows.
    ASSERT_TRUE(lines.next(l) && lines.next(l));
    EXPECT_EQ(l, "three");
    EXPECT_TRUE(lines.done());
    EXPECT_FALSE(lines.next(l));
}

TEST(Text, HostAndPort) {
    struct {
        const char* text;
        const char* host;
        int port;
    } cases[] = {
        {"sampler", "sampler", 23},
        {"sampler:2323", "sampler", 2323},
        {"10.0.0.5:65535", "10.0.0.5", 65535},
        {"[::1]:2300", "::1", 2300},
        {"[fe80::1]", "fe80::1", 23},
        {"fe80::1", "fe80::1", 23},            // bare v6: all host
        {"sampler:0", "sampler:0", 23},        // no port 0
        {"sampler:65536", "sampler:65536", 23},
        {"sampler:", "sampler:", 23},
        {"sampler:23x", "sampler:23x", 23},
        {"sampler:-1", "sampler:-1", 23},
        {"[::1]:x", "[::1]:x", 23},
        {"[::1", "[::1", 23},
        {"", "", 23},
    };
    // When the port is not a number from 1 to 65535, the whole text becomes the host, brackets
    // included, and the default 23 applies. More than one colon without brackets is taken as an
    // IPv6 address, otherwise "fe80::1" would end up with port 1.
    for (const auto& c : cases) {
        const hostport hp = parsehostport(c.text, 23);
        EXPECT_EQ(hp.host, c.host) << c.text;
        EXPECT_EQ(hp.port, c.port) << c.text;
    }
    // hadport tells a port given in the text from the default, even if the two numbers are equal.
    EXPECT_TRUE(parsehostport("a:1", 23).hadport);
    EXPECT_FALSE(parsehostport("a", 23).hadport);
}

TEST(Text, Encodings) {
    EXPECT_EQ(win2utf8("\x80 \xe4\xfc"), "\xe2\x82\xac \xc3\xa4\xc3\xbc");
    EXPECT_EQ(utf8to16("A\xc3\xa4\xe2\x82\xac"), std::u16string(u"A\u00e4\u20ac"));
    EXPECT_EQ(utf8tobytes("\xc3\xa4\xc3\xb6\xc3\x9f"), "\xe4\xf6\xdf");
    // A Latin-1 German letter in UTF-8 text is kept; a stray continuation byte is dropped.
    EXPECT_EQ(utf8tobytes("S\xfc" "d\xbfx"), "S\xfc" "dx");
    EXPECT_EQ(codepointtoutf8(0x41), "A");
    // 0x7ff is the last code point that fits into two bytes. From 0x10000 on four bytes would be
    // needed, and the function returns an empty string instead.
    EXPECT_EQ(codepointtoutf8(0x7ff), "\xdf\xbf");
    EXPECT_EQ(codepointtoutf8(0x20ac), "\xe2\x82\xac");
    EXPECT_EQ(codepointtoutf8(0x10000), "");
    // Truncated sequence at the end does not read past the text.
    EXPECT_EQ(utf8to16("ab\xe2\x82").size(), 2u);
}

TEST(Text, DeviceCharacterSet) {
    struct row { std::string utf8, device; };
    const row rows[] = {
        {"Kl\u00e4rwerk", "Kl\xe4rwerk"},
        {"\u00c4\u00d6\u00dc\u00e4\u00f6\u00fc\u00df \u00e9\u00e8 \u00b0C \u00b5g/L", "\xc4\xd6\xdc\xe4\xf6\xfc\xdf \xe9\xe8 \xb0" "C \xb5g/L"},
        {"\u20ac 5", "\x80 5"},
        {"\u00ff\u00a0", "\xff\xa0"},
        {"", ""},
    };
    // Each row is checked in both directions, so a wrong table entry on either side shows up.
    for (const row& r : rows) {
        EXPECT_EQ(utf8todevice(r.utf8), r.device) << r.utf8;
        EXPECT_EQ(devicetoutf8(r.device), r.utf8) << r.utf8;
    }
    // Every byte the device can send reads back to itself.
    std::string all;
    // Starts at 1, leaving out the zero byte, and covers the range from 0x80 to 0x9f, where the
    // euro sign sits at 0x80.
    for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
    EXPECT_TRUE(isutf8(devicetoutf8(all)));
    EXPECT_EQ(utf8todevice(devicetoutf8(all)), all);
    // What the device cannot hold becomes one "?" per character, never a wrong letter.
    EXPECT_EQ(utf8todevice("a\u2013b\u4e2d\U0001F600c\u0080"), "a?b??c?");
}

TEST(Text, Utf8ValidityAndStoredTexts) {
    const std::pair<std::string, bool> cases[] = {
        {"plain", true}, {"Kl\u00e4r", true}, {"\u20ac\U0001F600", true},
        {"Kl\xe4r", false},          // a device byte
        {"\xc3", false},             // cut sequence
        {"\xc0\x80", false},         // overlong
        {"\xed\xa0\x80", false},     // a surrogate
        {"\xf4\x90\x80\x80", false}, // above U+10FFFF
        {"\xbf", false},             // a continuation byte alone
    };
    for (const auto& [text, valid] : cases) EXPECT_EQ(isutf8(text), valid) << text;
    EXPECT_EQ(storedtexttoutf8("Kl\u00e4rwerk"), "Kl\u00e4rwerk");
    // Text that is not valid UTF-8 is read as device bytes. 0xe4 would open a three-byte sequence,
    // but the "r" after it is no continuation byte, so the text is converted.
    EXPECT_EQ(storedtexttoutf8("Kl\xe4rwerk"), "Kl\u00e4rwerk");
}

TEST(Text, ComparisonsLogNullArguments) {
    testsupport::logcapture cap;
    // A null argument compares as unequal and leaves a log line naming which of the two it was.
    EXPECT_FALSE(streq(nullptr, "a"));
    EXPECT_FALSE(streq("a", nullptr));
    EXPECT_FALSE(streqbegin(nullptr, "a"));
    EXPECT_FALSE(streqbegin("a", nullptr));
    EXPECT_TRUE(streq("abc", "abc"));
    EXPECT_TRUE(streqbegin("abc", "ab"));
    EXPECT_FALSE(streqbegin("ab", "abc"));
    std::string log = cap.text();
    EXPECT_NE(log.find("streq with s1=NULL!!!"), std::string::npos);
    EXPECT_NE(log.find("streq with s2=NULL!!!"), std::string::npos);
    EXPECT_NE(log.find("fatal: streqbegin: s1=NULL !!!"), std::string::npos);
    EXPECT_NE(log.find("fatal: streqbegin: s2=NULL !!!"), std::string::npos);

    EXPECT_TRUE(iequals("ABC", "abc"));
    // endswith() respects case, unlike iequals().
    EXPECT_FALSE(endswith("file.CSV", ".csv"));
}

TEST(Text, InPlaceEdits) {
    struct {
        void (*edit)(std::string&);
        const char* in;
        const char* out;
    } cases[] = {
        {trimleadingspaces, "  a b ", "a b "},
        {trimtrailingwhitespace, "a \t\r\n", "a"},
        {removelineend, "a\r\n\r\n\r\n", "a\r\n"},
    };
    // The edits work on the string itself, so each case gets a fresh copy. removelineend is
    // limited: of three CR LF pairs one remains.
    for (const auto& c : cases) {
        std::string s = c.in;
        c.edit(s);
        EXPECT_EQ(s, c.out) << c.in;
    }
}

TEST(Text, Colours) {
    // The amount is added to each colour component separately, so 0x10, 0x20 and 0x30 become 0x20,
    // 0x30 and 0x40. A component stops at 0 or 0xff and does not carry into its neighbour.
    EXPECT_EQ(brighten(0x102030, 0x10), 0x203040u);
    EXPECT_EQ(brighten(0xf0f0f0, 0x20), 0xffffffu);
    EXPECT_EQ(brighten(0x80101010, -0x20), 0x80000000u);  // alpha kept, components clamp
    // The percentage is converted to a step of 255 and truncated: 50 % is 127.5, which becomes
    // 127.
    EXPECT_EQ(setbrightness(0x000000, 50), brighten(0, 127));
    EXPECT_EQ(setbrightness(0xffffff, 10), 0xffffffu);  // clamped at 100 %
}

}  // namespace
}  // namespace velt
