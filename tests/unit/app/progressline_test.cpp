// The status line of a device read's progress, made from the numbers the device link reports.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/devicelinkview.h"
#include "foundation/statusmessages.h"

namespace velt {
namespace {

using linkview::makeprogressline;

TEST(progressline, percentagespeedandtimeleftfromthenumbers) {
    struct row {
        readprogress p;
        std::string text;
    };
    const std::vector<row> rows = {
        // 20480 bytes a second on the line, 65875 bytes to go: 3 s left.
        {{74285, 140160, 20480, 1000}, "53% 03s, 20k/sec"},
        // Complete: no time left to show.
        {{140160, 140160, 204800, 2000}, "100% 100k/sec"},
        // More than the total never passes 100 %.
        {{200000, 27840, 27000, 3000}, "100% 9000b/sec"},
        // A slow start: more than five minutes left is not shown.
        {{1000, 140160, 100, 1000}, "0% 100b/sec"},
        // Under a second left is not shown either.
        {{139000, 140160, 2048, 1000}, "99% 2048b/sec"},
        // No speed before anything came over the line.
        {{16820, 140160, 0, 0}, "12%"},
        {{0, 0, 0, 0}, "0%"},
    };
    for (const row& r : rows) {
        const linkview::progressline line = makeprogressline(r.p);
        EXPECT_EQ(line.text(), r.text) << r.p.done << "/" << r.p.total;
        // The command line prints the text form of the HTML line: the same text.
        EXPECT_EQ(statusplaintext(line.html(), true), r.text) << line.html();
    }
}

TEST(progressline, htmlformofthepages) {
    EXPECT_EQ(makeprogressline({74285, 140160, 20480, 1000}).html(),
              "<table border=\"0\"><tr><td>53&#37;</td><td>"
              "<div style=\"width:70px;height:8px;border:1px solid #000088;background-color:#ddddee;\">"
              "<div style=\"width:37px;height:8px;background-color:#000088;\"></div></div>"
              "</td><td> 03s, 20k/sec</td><tr></table>");
}

TEST(progressstatus, onelinereplacedastheprogressmovesandgoneattheend) {
    statusmessages().clear();
    linkview::progressstatus status;
    status.show({0, 140160, 0, 0});
    EXPECT_TRUE(statusmessages().lines().empty()) << "nothing while at 0 %";

    status.show({14016, 140160, 0, 0});
    ASSERT_EQ(statusmessages().lines().size(), 1u);
    EXPECT_NE(statusmessages().lines()[0].find(">10&#37;<"), std::string::npos);
    statusmessages().takechanged();
    status.show({14100, 140160, 0, 0});
    EXPECT_FALSE(statusmessages().takechanged()) << "the same percentage within 2 s is not shown again";

    status.show({28032, 140160, 0, 0});
    ASSERT_EQ(statusmessages().lines().size(), 1u);
    EXPECT_NE(statusmessages().lines()[0].find(">20&#37;<"), std::string::npos);

    status.hide();
    EXPECT_TRUE(statusmessages().lines().empty());
    // Shown again after a hide, even at the percentage shown before it.
    status.show({28032, 140160, 0, 0});
    EXPECT_EQ(statusmessages().lines().size(), 1u);

    // A message after the progress line stays: only the newest line is ever replaced.
    statusmessages().add("|Fehler beim Datenlesen.|");
    status.hide();
    EXPECT_EQ(statusmessages().lines().size(), 2u);
    statusmessages().clear();
}

}  // namespace
}  // namespace velt
