// Where the window goes on monitors of different sizes, with and without panels.
#include <gtest/gtest.h>

#include "browserhost/window/windowgeometry.h"

namespace velt::browserhost {
// For the failure messages.
std::ostream& operator<<(std::ostream& o, const rect& r) {
    // Prints width and height before the position, as in 1160x1080+385+0, whereas the initialisers
    // below start with x and y. It stands in rect's own namespace so that the lookup from inside
    // the test library finds it.
    return o << r.width << "x" << r.height << "+" << r.x << "+" << r.y;
}
}  // namespace velt::browserhost

namespace {

using velt::browserhost::placewindow;
using velt::browserhost::rect;

// The window is at most 1160 wide and 1500 high. Its x is half of what a column of 1150 leaves of
// the monitor: (1920 - 1150) / 2 = 385, and 21 / 2 gives 10 at a width of 1171. At 1160 that would
// be 5, which is pulled back to 0 to stay inside the right edge. The centring goes by the monitor,
// so a left panel of 48 doesn't move the 385, while top and height come from the work area.
// Monitor offsets are added: 1920 + 65 = 1985.
TEST(WindowGeometry, PlacesAndFitsTheWindow) {
    struct {
        const char* what;
        rect monitor, workarea, expected;
    } cases[] = {
        {"narrow screen: at the left edge, as wide as the screen", {0, 0, 1024, 768}, {0, 0, 1024, 768},
         {0, 0, 1024, 768}},
        {"wide screen: centred on the column", {0, 0, 1920, 1080}, {0, 0, 1920, 1080}, {385, 0, 1160, 1080}},
        {"tall screen keeps the full height", {0, 0, 2560, 1600}, {0, 0, 2560, 1600}, {705, 0, 1160, 1500}},
        {"panel at the top: the window starts below it", {0, 0, 1920, 1080}, {0, 40, 1920, 1040},
         {385, 40, 1160, 1040}},
        {"panel at the top of a tall screen", {0, 0, 1920, 1600}, {0, 32, 1920, 1568}, {385, 32, 1160, 1500}},
        {"panel at the bottom only shortens the window", {0, 0, 1920, 1080}, {0, 0, 1920, 1050},
         {385, 0, 1160, 1050}},
        {"panel at the left of a narrow screen", {0, 0, 1024, 768}, {48, 0, 976, 768}, {48, 0, 976, 768}},
        {"panel at the left of a wide screen leaves the column", {0, 0, 1920, 1080}, {48, 0, 1872, 1080},
         {385, 0, 1160, 1080}},
        {"narrower than the window", {0, 0, 1155, 900}, {0, 0, 1155, 900}, {0, 0, 1155, 900}},
        {"odd width: the column rounds down", {0, 0, 1171, 900}, {0, 0, 1171, 900}, {10, 0, 1160, 900}},
        {"just wide enough: kept inside the right edge", {0, 0, 1160, 900}, {0, 0, 1160, 900},
         {0, 0, 1160, 900}},
        {"a little wider than the window", {0, 0, 1170, 900}, {0, 0, 1170, 900}, {10, 0, 1160, 900}},
        {"second monitor to the right", {1920, 0, 1280, 1024}, {1920, 0, 1280, 1024}, {1985, 0, 1160, 1024}},
        {"monitor below another one", {0, 1080, 1920, 1080}, {0, 1110, 1920, 1050}, {385, 1110, 1160, 1050}},
        {"empty work area counts as the whole monitor", {0, 0, 1920, 1080}, {0, 0, 0, 0}, {385, 0, 1160, 1080}},
    };
    for (const auto& c : cases) EXPECT_EQ(placewindow(c.monitor, c.workarea), c.expected) << c.what;
}

}  // namespace
