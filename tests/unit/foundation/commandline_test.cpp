#include "foundation/commandline.h"

#include <gtest/gtest.h>

namespace velt {
namespace {

using words = std::vector<std::string>;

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

programoptions parse(std::vector<std::string> args, const std::vector<std::string>& subcommands = {}) {
    args.insert(args.begin(), "veltconnect");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    return parseoptions(static_cast<int>(argv.size()), argv.data(), subcommands);
}

TEST(Commandline, Options) {
    programoptions o = parse({"--datadir", "/tmp/d/", "--port", "8080", "--no-window"});
    EXPECT_EQ(o.error, "");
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

    for (auto bad : {words {"--port"}, words {"--port", "-1"}, words {"--port", "70000"}, words {"--port", "12x"},
                     words {"--datadir"}, words {"--bogus"}})
        EXPECT_NE(parse(bad).error, "") << bad[0];
}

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
        EXPECT_FALSE(o.help) << c.line[0];
    }
    EXPECT_TRUE(parse({"read", "usb", "--port", "1"}, names).serveroptions);
    EXPECT_FALSE(parse({"read", "usb"}, names).serveroptions);
    EXPECT_TRUE(parse({"--help"}, names).help);
    EXPECT_EQ(parse({"bogus"}, names).error, "unknown command bogus");
    EXPECT_EQ(parse({"--timeout", "5"}, names).error, "unknown option --timeout");  // no subcommand takes it
    EXPECT_EQ(parse({"read", "--datadir"}, names).error, "--datadir needs a folder");
}

TEST(Commandline, UsageListsTheSubcommands) {
    const std::string text = usagetext({{"read", "read one sampler"}, {"export", "write reports"}});
    EXPECT_NE(text.find("  read    read one sampler\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  export  write reports\n"), std::string::npos) << text;
    EXPECT_NE(text.find("--datadir DIR"), std::string::npos);
}

}  // namespace
}  // namespace velt
