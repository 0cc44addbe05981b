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

programoptions parse(std::vector<std::string> args) {
    args.insert(args.begin(), "veltconnect");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    return parseoptions(static_cast<int>(argv.size()), argv.data());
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

}  // namespace
}  // namespace velt
