/*
 * Exercises the way from a raw command line to options and help text. splitcommandline cuts a
 * string into words, parseoptions takes the program's own options out of argv and picks a
 * subcommand, and parsecommandline reads a subcommand's words against a commandsyntax table. The
 * same kind of table feeds helptext, so the sample table below serves both the parsing and the
 * help tests. Faults come back as text in an error field, which is empty on success.
 */
#include "foundation/commandline.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace velt {
namespace {

using words = std::vector<std::string>;

// A quote switches grouping on or off and is itself dropped, even in the middle of a word: d"e f"g
// becomes one word, de fg. An unclosed quote runs to the end of the line, and an empty pair still
// yields an empty word, while spaces alone yield none.
TEST(Commandline, SplitsWords) {
    struct {
        const char* line;
        words out;
    } cases[] = {
        {"a \"b c\" d\"e f\"g", {"a", "b c", "de fg"}},
        {"", {}},
        {"   ", {}},
        {"  one   two  ", {"one", "two"}},
        {"\"unclosed quote", {"unclosed quote"}},
        {"x\"y z", {"xy z"}},
        {"\"\" b", {"", "b"}},
    };
    for (const auto& c : cases) EXPECT_EQ(splitcommandline(c.line), c.out) << c.line;
}

// Puts a program name in front, since parseoptions expects it at argv[0]. The pointers are
// collected only after that insert, because inserting moves the strings, and they stay valid until
// args goes out of scope at the return.
programoptions parse(std::vector<std::string> args, const std::vector<std::string>& subcommands = {}) {
    args.insert(args.begin(), "veltconnect");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    return parseoptions(static_cast<int>(argv.size()), argv.data(), subcommands);
}

TEST(Commandline, Options) {
    programoptions o = parse({"--datadir", "/tmp/d/", "--port", "8080", "--no-window"});
    EXPECT_EQ(o.error, "");
    // The trailing slash is cut off, so a path can be joined to the folder with a slash of its
    // own.
    EXPECT_EQ(o.datadir, "/tmp/d");
    EXPECT_EQ(o.port, 8080);
    EXPECT_TRUE(o.nowindow);
    EXPECT_EQ(parse({"--port=9000"}).port, 9000);
    EXPECT_EQ(parse({}).port, 47234);
    EXPECT_EQ(parse({"--port", "0"}).port, 0);  // any free port
    EXPECT_TRUE(parse({"--help"}).help);
    EXPECT_TRUE(parse({"--version"}).version);
    // The data-folder switch counts anywhere, also inside a longer word.
    programoptions sw = parse({"x-usenormalappdatadir"});
    EXPECT_EQ(sw.error, "");
    EXPECT_NE(sw.rawline.find("-usenormalappdatadir"), std::string::npos);

    // The message quotes the value when there was one and leaves that part out when the line ended
    // first. An empty value, as in "--datadir=", counts as missing.
    struct {
        words line;
        const char* error;
    } bad[] = {
        {{"--port"}, "--port needs a number from 0 to 65535"},
        {{"--port", "-1"}, "--port needs a number from 0 to 65535, not \"-1\""},
        {{"--port", "70000"}, "--port needs a number from 0 to 65535, not \"70000\""},
        {{"--port", "12x"}, "--port needs a number from 0 to 65535, not \"12x\""},
        {{"--datadir"}, "--datadir needs a folder"},
        {{"--datadir="}, "--datadir needs a folder"},
        {{"--no-window=1"}, "--no-window takes no value"},
        {{"--bogus"}, "unknown option --bogus"},
    };
    for (const auto& c : bad) EXPECT_EQ(parse(c.line).error, c.error) << c.line[0];
}

// The first word that is a known name becomes the subcommand; program options are taken out
// wherever they stand, and what remains goes to args in its old order. In the last row "read"
// follows "export", so it stays a plain argument.
TEST(Commandline, ProgramOptionsStandAnywhereAroundASubcommand) {
    const std::vector<std::string> names = {"read", "export"};
    struct {
        words line;
        const char* subcommand;
        words args;
        const char* datadir;
    } cases[] = {
        {{"--datadir", "D", "read", "tcp", "H", "U"}, "read", {"tcp", "H", "U"}, "D"},
        {{"read", "tcp", "H", "U", "--datadir", "D"}, "read", {"tcp", "H", "U"}, "D"},
        {{"read", "--datadir=D/", "usb", "--timeout", "5"}, "read", {"usb", "--timeout", "5"}, "D"},
        // The subcommand's own options and --help are its own, wherever they stand.
        {{"--timeout", "5", "read", "usb"}, "read", {"--timeout", "5", "usb"}, ""},
        {{"--help", "read"}, "read", {"--help"}, ""},
        {{"export", "SK4", "log", "--format", "pdf", "-o", "read"}, "export", {"SK4", "log", "--format", "pdf", "-o", "read"}, ""},
    };
    for (const auto& c : cases) {
        const programoptions o = parse(c.line, names);
        EXPECT_EQ(o.error, "") << c.line[0];
        EXPECT_EQ(o.subcommand, c.subcommand) << c.line[0];
        EXPECT_EQ(o.args, c.args) << c.line[0];
        EXPECT_EQ(o.datadir, c.datadir) << c.line[0];
        // With a subcommand on the line, --help goes into args and must not also set the program's
        // own help flag.
        EXPECT_FALSE(o.help) << c.line[0];
    }
    // --port next to a subcommand is not a parse error; it only sets serveroptions, which the
    // caller can then act on.
    EXPECT_TRUE(parse({"read", "usb", "--port", "1"}, names).serveroptions);
    EXPECT_FALSE(parse({"read", "usb"}, names).serveroptions);
    EXPECT_TRUE(parse({"--help"}, names).help);
    EXPECT_EQ(parse({"bogus"}, names).error, "unknown command bogus");
    EXPECT_EQ(parse({"--timeout", "5"}, names).error, "unknown option --timeout");  // no subcommand takes it
    EXPECT_EQ(parse({"read", "--datadir"}, names).error, "--datadir needs a folder");
}

// A table with one option of each kind.
const commandsyntax& sample() {
    // Built once and shared by reference, so a test that needs a variant has to change a copy. The
    // check on --since looks at shape alone: ten characters with a dash at index 4 and 7, which
    // 2026-03-01 meets and March does not.
    static const commandsyntax syntax = {
        .name = "sample",
        .usage = "usage: veltconnect sample NAME [options]\n",
        .options = {
            {.name = "--all", .help = "every one"},
            {.name = "--since", .kind = optionkind::text, .value = "DATE", .help = "from DATE on", .what = "a date",
             .valid = [](std::string_view v) { return v.size() == 10 && v[4] == '-' && v[7] == '-'; }},
            {.name = "--tries", .kind = optionkind::number, .value = "N", .help = "try N times", .fallback = "3",
             .min = 1, .max = 9},
            {.name = "--format", .kind = optionkind::choice, .help = "how", .fallback = "csv", .what = "format",
             .choices = {"csv", "json"}},
            {.name = "-t", .kind = optionkind::text, .value = "TAG", .help = "a tag; again for more", .repeats = true},
            {.name = "--new", .help = "the newest first"},
            {.name = "--old", .help = "the oldest first"},
        }};
    return syntax;
}

TEST(Commandline, TableReadsEachKindOfOption) {
    // Each row holds the line and what every accessor should then return. An option that was not
    // given yields its fallback, here 3 for --tries and csv for --format, or an empty string for
    // --since, which has none.
    struct {
        words line;
        words words_;
        bool all;
        const char* since;
        long tries;
        const char* format;
        words tags;
        const char* last;  // of --new and --old
    } cases[] = {
        {{}, {}, false, "", 3, "csv", {}, ""},
        {{"add", "NAME", "--all"}, {"add", "NAME"}, true, "", 3, "csv", {}, ""},
        {{"--since", "2026-03-01", "x", "--tries=9", "--format", "json"}, {"x"}, false, "2026-03-01", 9, "json", {}, ""},
        {{"--tries", "2", "--tries", "4"}, {}, false, "", 4, "csv", {}, ""},  // the last one counts
        {{"-t", "a", "w", "-t=b", "-t", "a"}, {"w"}, false, "", 3, "csv", {"a", "b", "a"}, ""},
        {{"--new", "--old", "--new"}, {}, false, "", 3, "csv", {}, "--new"},
        {{"--old"}, {}, false, "", 3, "csv", {}, "--old"},
        // After "--" every word is a word; a lone "-" is one anyway.
        {{"-", "--", "--all", "-t"}, {"-", "--all", "-t"}, false, "", 3, "csv", {}, ""},
        {{"-t", "--all"}, {}, false, "", 3, "csv", {"--all"}, ""},  // a value is the next word, whatever it is
    };
    for (const auto& c : cases) {
        const std::string name = c.line.empty() ? "(empty)" : c.line[0];
        const parsedline p = parsecommandline(sample(), c.line);
        EXPECT_EQ(p.error, "") << name;
        EXPECT_FALSE(p.help) << name;
        EXPECT_EQ(p.words, c.words_) << name;
        EXPECT_EQ(p.given("--all"), c.all) << name;
        EXPECT_EQ(p.text("--since"), c.since) << name;
        EXPECT_EQ(p.number("--tries"), c.tries) << name;
        EXPECT_EQ(p.text("--format"), c.format) << name;
        // A repeatable option keeps each value in line order, duplicates included: a, b, a.
        EXPECT_EQ(p.all("-t"), c.tags) << name;
        // Of several options that overrule each other, last returns the one that stood furthest
        // right, or an empty string if none was given.
        EXPECT_EQ(p.last({"--new", "--old"}), c.last) << name;
    }
    // Help is recognised after a plain word and also when an unknown option follows it.
    for (auto line : {words {"--help"}, words {"x", "-h", "--bogus"}}) EXPECT_TRUE(parsecommandline(sample(), line).help);
    // A name the table does not have is a fault of the code, not of the line.
    EXPECT_THROW(parsecommandline(sample(), {}).given("--al"), std::logic_error);
}

// The wording depends on the kind of option: a text option uses its what field, a number its min
// and max, a choice its list. The twenty-digit number does not fit a 64-bit long and must be
// refused like any other value out of range, not wrapped into it.
TEST(Commandline, TableNamesTheOptionOfAFault) {
    struct {
        words line;
        const char* error;
    } cases[] = {
        {{"--bogus"}, "unknown option --bogus"},
        {{"x", "--bogus=1"}, "unknown option --bogus=1"},
        {{"--since"}, "--since needs a date"},
        {{"--since", "March"}, "--since needs a date, not \"March\""},
        {{"--since="}, "--since needs a date"},
        {{"--tries"}, "--tries needs a number from 1 to 9"},
        {{"--tries", "0"}, "--tries needs a number from 1 to 9, not \"0\""},
        {{"--tries", "10"}, "--tries needs a number from 1 to 9, not \"10\""},
        {{"--tries", "2x"}, "--tries needs a number from 1 to 9, not \"2x\""},
        {{"--tries", "99999999999999999999"}, "--tries needs a number from 1 to 9, not \"99999999999999999999\""},
        {{"--format"}, "--format needs csv or json"},
        {{"--format", "xml"}, "unknown format \"xml\" (--format takes csv or json)"},
        {{"--all=yes"}, "--all takes no value"},
        {{"--tries", "x", "--bogus"}, "--tries needs a number from 1 to 9, not \"x\""},  // the first fault
    };
    for (const auto& c : cases) EXPECT_EQ(parsecommandline(sample(), c.line).error, c.error) << c.line[0];

    // A command that takes so many words refuses one more, also after "--".
    commandsyntax one = sample();
    // Set on a copy, because sample() returns the table the other tests share.
    one.maxwords = 1;
    // Options do not count towards the limit, so "a --all" holds one word. After "--" the same
    // --all is a word, which makes it the second and one too many.
    struct {
        words line;
        const char* error;
    } counted[] = {
        {{"a", "--all"}, ""},
        {{"a", "--all", "b"}, "unexpected word \"b\""},
        {{"--", "a", "b"}, "unexpected word \"b\""},
        {{"a", "--", "--all"}, "unexpected word \"--all\""},
    };
    // Three of the lines begin with the same word, so the last word labels a failure.
    for (const auto& c : counted) EXPECT_EQ(parsecommandline(one, c.line).error, c.error) << c.line.back();
}

TEST(Commandline, HelpComesFromTheTable) {
    const std::string text = helptext(sample());
    EXPECT_EQ(text.rfind("usage: veltconnect sample NAME [options]\n\noptions:\n", 0), 0u) << text;
    // Width from the start of a row to its help text, measured on the --all row; the other rows
    // must line up with it.
    const size_t column = text.find("every one") - text.find("  --all");
    for (const auto& [head, help] : {std::pair {"  --all", "every one\n"}, {"  --since DATE", "from DATE on\n"},
                                     {"  --tries N", "try N times (default 3)\n"},
                                     {"  --format csv|json", "how (default csv)\n"}, {"  -t TAG", "a tag; again for more\n"},
                                     {"  --datadir DIR", "keep all data"}, {"  --help", "show this text\n"}}) {
        // Pads the head with spaces up to the help column. Each head listed has to be shorter than
        // that column, or the unsigned subtraction would wrap round to a huge count.
        const std::string row = std::string(head) + std::string(column - std::string(head).size(), ' ') + help;
        // The newline in front pins the match to the start of a row.
        EXPECT_NE(text.find("\n" + row), std::string::npos) << row << "\n" << text;
    }
    // A long help wraps: its lines after the first stand in the help column, none is too long.
    size_t at = text.find("\n  --datadir") + 1;
    const size_t end = text.find("\n  --help");
    ASSERT_LT(at, end);
    int wrapped = 0;
    // Walks the lines of the --datadir entry. end is the newline just before the --help row, which
    // also closes the last wrapped line, so the comparison has to include it. at moves on only
    // after the body has used it.
    for (size_t nl = 0; (nl = text.find('\n', at)) <= end; at = nl + 1, ++wrapped) {
        EXPECT_LE(nl - at, 90u) << text;
        // The first line carries the option's name, so the indent is checked from the second on.
        if (wrapped == 0) continue;
        EXPECT_EQ(text.substr(at, column), std::string(column, ' ')) << text;
        // Together with the check above, this makes the indent exactly column wide, not just at
        // least that.
        EXPECT_NE(text[at + column], ' ') << text;
    }
    // More than one line means the help really wrapped; otherwise the indent checks would never
    // have run.
    EXPECT_GT(wrapped, 1) << text;
    EXPECT_NE(helptext(programsyntax()).find("(default 47234)"), std::string::npos);
}

// Names are padded to the longest one plus two spaces: "export" gets two and "read" gets four, so
// both descriptions start in the same column.
TEST(Commandline, UsageListsTheSubcommands) {
    const std::string text = usagetext({{"read", "read one sampler"}, {"export", "write reports"}});
    EXPECT_NE(text.find("  read    read one sampler\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  export  write reports\n"), std::string::npos) << text;
    EXPECT_NE(text.find("--datadir DIR"), std::string::npos);
}

}  // namespace
}  // namespace velt
