// The page tables: rows by exact name or prefix, per route; events no row names change nothing;
// the per-session record lives apart from the user parameters.
#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "app/pagedispatch.h"
#include "webui/websession.h"

namespace velt {
namespace {

// A page table and a session for each test, with ran collecting the handler calls in order, so a
// test can check which handlers ran as well as what dispatch returned.
struct tablefixture : ::testing::Test {
    pagetable t;
    websession s;
    std::vector<std::string> ran;

    // Makes a handler that records its label and the event's name, such as "usb:connectusb". It
    // holds a pointer to the fixture, so it may run only while the fixture lives.
    pagehandler note(std::string what) {
        return [this, what](pageevent& e) { ran.push_back(what + ":" + std::string(e.name())); };
    }
    // Sends one event for session s and passes on dispatch's answer, which is true when the table
    // took the event.
    bool send(int code, std::string_view name) {
        webevent e;
        e.code = code;
        e.name = name;
        e.session = &s;
        return t.dispatch(e);
    }
};

// An exact name wins over a prefix: "toolstcp_reboot" fits all three tools rows and goes to the
// exact one. "toolstcp_setclock" fits both prefixes and goes to the longer, while
// "toolsusb_setclock" fits "tools" alone.
TEST_F(tablefixture, routesbyexactnamethenlongestprefix) {
    t.add(pageroute::pressed, "connectusb", note("usb"));
    t.addprefix(pageroute::pressed, "toolstcp_", note("tcp"));
    t.addprefix(pageroute::pressed, "tools", note("tools"));
    t.add(pageroute::pressed, "toolstcp_reboot", note("reboot"));
    t.addprefix(pageroute::changed, "logview_", note("view"));
    struct {
        int code;
        const char* name;
        const char* expect;  // nullptr: no row
    } cases[] = {
        {evpressed, "connectusb", "usb:connectusb"},
        {evpressed, "toolstcp_setclock", "tcp:toolstcp_setclock"},
        {evpressed, "toolstcp_reboot", "reboot:toolstcp_reboot"},
        {evpressed, "toolsusb_setclock", "tools:toolsusb_setclock"},
        {evpressed, "connectusbx", nullptr},
        {evchanged, "connectusb", nullptr},  // another route's row
        {evchanged, "logview_pdf", "view:logview_pdf"},
        {evdoubleclick, "logview_pdf", nullptr},
    };
    for (const auto& c : cases) {
        // Emptied for each case, so the comparison below sees this event's calls alone.
        ran.clear();
        bool taken = send(c.code, c.name);
        EXPECT_EQ(taken, c.expect != nullptr) << c.name;
        if (c.expect) EXPECT_EQ(ran, std::vector<std::string>{c.expect}) << c.name;
        else EXPECT_TRUE(ran.empty()) << c.name;
    }
}

TEST_F(tablefixture, unknowncodeschangenothing) {
    // Every name starts with the empty prefix, so each of these routes has a row that would take
    // "x". A refusal below can then come only from the event code.
    for (pageroute r : {pageroute::changed, pageroute::pressed, pageroute::created, pageroute::timer,
                        pageroute::menu, pageroute::key, pageroute::doubleclick})
        t.addprefix(r, "", note("any"));
    t.afteranytimer(note("after"));
    t.onsecondrequest(note("second"));
    // Set away from its starting value, so that a reset by one of the codes would show.
    appvalues(s).connecting = true;
    for (int code : {0, 4, 6, 9, 10, 11, 12, 13, 14, 19, 99}) EXPECT_FALSE(send(code, "x")) << code;
    EXPECT_TRUE(ran.empty());
    EXPECT_TRUE(appvalues(s).connecting);
    EXPECT_EQ(s.timerinterval.load(), 0u);
}

// A key event carries the key code as its name, so its row is looked up by the session's current
// page instead. The handler still receives "38".
TEST_F(tablefixture, keysgobythecurrentpageandtimersrunthefollowups) {
    t.add(pageroute::key, "panel", note("panelkey"));
    t.add(pageroute::timer, "minilog", note("minilog"));
    t.afteranytimer(note("after"));
    s.menu.currentpage = "home";
    EXPECT_FALSE(send(evkey, "38"));
    s.menu.currentpage = "panel";
    EXPECT_TRUE(send(evkey, "38"));
    // The answer tells whether a row matched, not whether anything ran: the follow-up is recorded
    // although this is false. With a row, as for "minilog", the row's handler runs before the
    // follow-up.
    EXPECT_FALSE(send(evtimer, "connectedstatusinfo"));  // no row, the follow-up still runs
    EXPECT_TRUE(send(evtimer, "minilog"));
    EXPECT_EQ(ran, (std::vector<std::string>{"panelkey:38", "after:connectedstatusinfo", "minilog:minilog",
                                             "after:minilog"}));
}

// Both requests are taken without any row in the table. The second one empties minilogshown, puts
// the page's pictures on the cached list and calls the onsecondrequest handler; the first one does
// not call it.
TEST_F(tablefixture, firstrequestsetsupthepageandsecondrequestresendsthestatusarea) {
    t.onsecondrequest(note("restore"));
    appvalues(s).minilogshown = "old";
    EXPECT_TRUE(send(evfirstrequest, ""));
    EXPECT_EQ(s.timerinterval.load(), pagetimerms);
    EXPECT_EQ(s.bgcolour, pagebackground);
    // Cleared by hand here, so the pictures found below must have been listed by the second
    // request.
    s.page.cachedimages.clear();  // what the page reset of the first request does
    EXPECT_TRUE(send(evsecondrequest, ""));
    EXPECT_EQ(appvalues(s).minilogshown, "");
    auto& pics = s.page.cachedimages;
    EXPECT_NE(std::find(pics.begin(), pics.end(), "Connect.png"), pics.end());
    EXPECT_NE(std::find(pics.begin(), pics.end(), "velt.jpg"), pics.end());
    EXPECT_EQ(std::find(pics.begin(), pics.end(), "favicon.ico"), pics.end());
    EXPECT_EQ(ran, std::vector<std::string>{"restore:"});
}

// The parameters are filled with "1", so a record that read its values from them would not start
// as false and 0. The 7 stored for a must not show in b, and the parameter list must keep its
// eight entries.
TEST(appsessionrecord, isthesessionsownandapartfromuserparameters) {
    websession a, b;
    a.userparams = {"1", "1", "1", "1", "1", "1", "1", "1"};
    EXPECT_FALSE(appvalues(a).connecting);
    EXPECT_EQ(appvalues(a).programnumber, 0);
    appvalues(a).programnumber = 7;
    EXPECT_EQ(appvalues(a).programnumber, 7);
    EXPECT_EQ(appvalues(b).programnumber, 0);
    EXPECT_EQ(a.userparams.size(), 8u);
}

}  // namespace
}  // namespace velt
