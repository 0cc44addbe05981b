#include "foundation/text.h"

#include <gtest/gtest.h>

#include "tempdir.h"

namespace velt {
namespace {

TEST(Text, SafeNames) {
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
    for (const auto& c : cases) EXPECT_EQ(safename(c.in, c.dots), c.out) << c.in;
    // Already single-byte text (Latin-1) is not decoded again.
    EXPECT_EQ(safename("S\xfc" "d", false, true), "sued");
}

TEST(Text, CommaFieldsTakeOneFieldPerCall) {
    std::string src = "12, 34,,x";
    std::string f;
    EXPECT_TRUE(str_getcolonseparatedsubstring(src, f));
    EXPECT_EQ(f, "12");
    EXPECT_TRUE(str_getcolonseparatedsubstring(src, f));
    EXPECT_EQ(f, "34");
    EXPECT_FALSE(str_getcolonseparatedsubstring(src, f));
    EXPECT_EQ(f, "");
    EXPECT_TRUE(str_getcolonseparatedsubstring(src, f));
    EXPECT_EQ(f, "x");
    EXPECT_FALSE(str_getcolonseparatedsubstring(src, f));

    std::string nums = " 42abc,,7";
    EXPECT_EQ(takenumberfield(nums), 42);
    EXPECT_EQ(takenumberfield(nums), 0);
    EXPECT_EQ(takenumberfield(nums), 7);

    std::string hex = "  7f3a10,  deadBEEF,zz";
    EXPECT_EQ(takehexfield(hex), 0x7f3a10u);
    EXPECT_EQ(takehexfield(hex), 0xdeadbeefu);
    EXPECT_EQ(takehexfield(hex), 0u);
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
    for (const auto& d : durations) EXPECT_EQ(durationtext(d.ms), d.text) << d.ms;

    struct {
        double bytes;
        const char* text;
    } sizes[] = {
        {0.5, "0.5000b"}, {5, "5.00b"}, {1536, "1536b"}, {9999, "9999b"}, {19968, "20k"},
        {10240000, "10M"}, {10239487, "9999k"}, {1073741824.0, "1024M"},
    };
    for (const auto& s : sizes) EXPECT_EQ(sizetext(s.bytes), s.text) << s.bytes;
}

TEST(Text, ReplaceDoesNotRescanReplacements) {
    std::string s = "aaa";
    EXPECT_EQ(str_replace(s, "a", "aa"), 3u);
    EXPECT_EQ(s, "aaaaaa");
    std::string t = "x<y>z";
    EXPECT_EQ(str_replace(t, "<", "&lt;"), 1u);
    EXPECT_EQ(t, "x&lt;y>z");
    std::string none = "abc";
    EXPECT_EQ(str_replace(none, "", "q"), 0u);
    EXPECT_EQ(none, "abc");
}

TEST(Text, ReverseLinesDropsEmptyLinesAndLineEnds) {
    std::string s = "one\r\ntwo\n\nthree\r\n\r\n";
    reversetextlines(s);
    EXPECT_EQ(s, "three\ntwo\none");
    std::string empty;
    reversetextlines(empty);
    EXPECT_EQ(empty, "");
}

TEST(Text, HtmlEntitiesRoundTrip) {
    EXPECT_EQ(htmlencoded("a b<c>"), "a&#160;b&lt;c&gt;");
    EXPECT_EQ(htmldecoded("a&#160;b&lt;c&gt;&amp;"), "a b<c>&amp;");
}

TEST(Text, Encodings) {
    EXPECT_EQ(win2utf8("\x80 \xe4\xfc"), "\xe2\x82\xac \xc3\xa4\xc3\xbc");
    EXPECT_EQ(utf8to16("A\xc3\xa4\xe2\x82\xac"), std::u16string(u"A\u00e4\u20ac"));
    EXPECT_EQ(utf8tobytes("\xc3\xa4\xc3\xb6\xc3\x9f"), "\xe4\xf6\xdf");
    // A Latin-1 German letter in UTF-8 text is kept; a stray continuation byte is dropped.
    EXPECT_EQ(utf8tobytes("S\xfc" "d\xbfx"), "S\xfc" "dx");
    EXPECT_EQ(codepointtoutf8(0x41), "A");
    EXPECT_EQ(codepointtoutf8(0x7ff), "\xdf\xbf");
    EXPECT_EQ(codepointtoutf8(0x20ac), "\xe2\x82\xac");
    EXPECT_EQ(codepointtoutf8(0x10000), "");
    // Truncated sequence at the end does not read past the text.
    EXPECT_EQ(utf8to16("ab\xe2\x82").size(), 2u);
}

TEST(Text, ComparisonsLogNullArguments) {
    test::logcapture cap;
    EXPECT_FALSE(streq(nullptr, "a"));
    EXPECT_FALSE(streq("a", nullptr));
    EXPECT_FALSE(streqbegin(nullptr, "a"));
    EXPECT_FALSE(streqbegin("a", nullptr));
    EXPECT_TRUE(streq("abc", "abc"));
    EXPECT_TRUE(streqbegin("abc", "ab"));
    EXPECT_FALSE(streqbegin("ab", "abc"));
    std::string log = cap.logtext();
    EXPECT_NE(log.find("streq with s1=NULL!!!"), std::string::npos);
    EXPECT_NE(log.find("streq with s2=NULL!!!"), std::string::npos);
    EXPECT_NE(log.find("fatal: streqbegin: s1=NULL !!!"), std::string::npos);
    EXPECT_NE(log.find("fatal: streqbegin: s2=NULL !!!"), std::string::npos);

    EXPECT_TRUE(iequals("ABC", "abc"));
    EXPECT_TRUE(istartswith("Hello", "hE"));
    EXPECT_TRUE(iendswith("file.CSV", ".csv"));
    EXPECT_FALSE(endswith("file.CSV", ".csv"));
    EXPECT_EQ(ifind("xxHeLLo", "hello"), 2u);
    EXPECT_EQ(ifind("abc", "abcd"), std::string::npos);
}

TEST(Text, InPlaceEdits) {
    struct {
        void (*edit)(std::string&);
        const char* in;
        const char* out;
    } cases[] = {
        {trimleadingspaces, "  a b ", "a b "},
        {trimtrailingspaces, " a b \t ", " a b \t"},
        {trimtrailingwhitespace, "a \t\r\n", "a"},
        {removespaces, " a b c ", "abc"},
        {tabstospaces, "\t a\tb", "a b"},
        {removelineend, "a\r\n\r\n\r\n", "a\r\n"},
        {cutatlineend, "ab\rcd\nef", "ab"},
    };
    for (const auto& c : cases) {
        std::string s = c.in;
        c.edit(s);
        EXPECT_EQ(s, c.out) << c.in;
    }
}

TEST(Text, Colours) {
    EXPECT_EQ(brighten(0x102030, 0x10), 0x203040u);
    EXPECT_EQ(brighten(0xf0f0f0, 0x20), 0xffffffu);
    EXPECT_EQ(brighten(0x80101010, -0x20), 0x80000000u);  // alpha kept, components clamp
    EXPECT_EQ(setbrightness(0x000000, 50), brighten(0, 127));
    EXPECT_EQ(setbrightness(0xffffff, 10), 0xffffffu);  // clamped at 100 %
}

TEST(Text, CheckedCopyRefusesNull) {
    test::logcapture cap;
    char dst[4] = {};
    EXPECT_FALSE(checkedcopy(nullptr, "abc", 3, "test label"));
    EXPECT_FALSE(checkedcopy(dst, nullptr, 3));
    EXPECT_TRUE(checkedcopy(dst, "abc", 3));
    EXPECT_EQ(std::string(dst, 3), "abc");
    std::string log = cap.logtext();
    EXPECT_NE(log.find("error memcpy 3 bytes: dest is NULL"), std::string::npos);
    EXPECT_NE(log.find("memcpy dbg: test label"), std::string::npos);
    EXPECT_NE(log.find("error memcpy 3 bytes: src is NULL"), std::string::npos);
}

}  // namespace
}  // namespace velt
