// The report commands as the pages send them to the data manager.
#include "reports/reportcommands.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "codecs/pngmem.h"
#include "devicedata/datamanager.h"
#include "foundation/memfile.h"

namespace velt {
namespace {

// Plays the data manager on the test's own thread: other threads wait in w.call while serve runs
// the rounds that answer them. A call made from the test thread itself would find no round
// running.
class reportcommandstest : public ::testing::Test {
protected:
    void SetUp() override {
        registerreportcommands(w);
        devicerecord& dev = currentdevice();
        // The current device is shared beyond this fixture, so it is cleared here and again in
        // TearDown.
        dev.reset();
        dev.serial = "SK4-9";
        dev.name = "Becken";
        for (int day : {9, 10}) {
            // The curves drift apart by the hour: at 23 h the value is 1100 + 9 * 23 = 1307 on the
            // 9th and 1330 on the 10th.
            dayrecord& d = dev.findorcreateday(day, 3, 2026);
            d.loaded = true;
            // A different voltage curve on each day.
            for (int h = 0; h < 24; ++h) d.entries.push_back({24, h, 0, 0, 0, 1100 + day * h, 0, 0});
            d.entries.push_back({6, 12, 0, 0, 0, 0, 0, 0});
        }
    }
    void TearDown() override { currentdevice().reset(); }

    // Answers the callers' commands on this thread until all of them are done.
    void serve(std::atomic<int>& pending) {
        while (pending > 0) w.runround();
    }

    // A request for one day of March 2026.
    static cmd::report day(int d, reportkind kind, reportformat format, std::string picture = {}) {
        reportrequest rq;
        rq.kind = kind;
        rq.format = format;
        rq.day = d, rq.month = 3, rq.year = 2026;
        return cmd::report{rq, std::move(picture)};
    }
    // A call without an answer becomes "(none)", so it cannot pass for the empty report that a day
    // without values gives.
    static std::string text(const std::optional<cmd::reportanswer>& a) { return a ? a->text : "(none)"; }

    datamanagerworker w{"datamanagerthread", "data"};
};

TEST_F(reportcommandstest, filesgotothememfilestore) {
    std::optional<std::string> pdf, csv, html;
    std::atomic<int> pending{1};
    std::thread caller([&] {
        html = text(w.call(day(9, reportkind::log, reportformat::html)));
        cmd::report p = day(9, reportkind::log, reportformat::pdf);
        p.rq.reverse = true;
        pdf = text(w.call(p));
        cmd::report c = day(9, reportkind::log, reportformat::csv);
        c.rq.filter = 8;
        c.rq.semicolon = true;
        csv = text(w.call(c));
        // Must be the caller's last step: serve stops its rounds at zero, and a call after that
        // would go unanswered.
        --pending;
    });
    serve(pending);
    // The caller thread writes the optionals, so they may be read here only after the join.
    caller.join();
    ASSERT_TRUE(html && pdf && csv);
    EXPECT_NE(html->find("|Systemstart|"), std::string::npos);
    EXPECT_TRUE(pdf->starts_with("protocol_SK4_9_09_03_2026_")) << *pdf;
    // For pdf and csv the answer's text is a name in the memory file store; for html it is the
    // report itself.
    const auto bytes = memfiles().data(*pdf);
    ASSERT_TRUE(bytes);
    EXPECT_TRUE(bytes->starts_with("%PDF-"));
    const auto table = memfiles().data(*csv);
    ASSERT_TRUE(table);
    EXPECT_NE(table->find("09.03.2026;12:00:00;\"Systemstart\""), std::string::npos) << *table;
}

TEST_F(reportcommandstest, eachcallerreadsitsownpicture) {
    // Two sessions ask for different days at once, each naming its own picture.
    std::optional<std::string> a, b;
    std::atomic<int> pending{2};
    std::thread first([&] {
        // Repeating the call gives the requests of the two sessions a chance to interleave.
        for (int i = 0; i < 5; ++i) a = text(w.call(day(9, reportkind::voltage, reportformat::html, "diagram_s1.png")));
        --pending;
    });
    std::thread second([&] {
        for (int i = 0; i < 5; ++i) b = text(w.call(day(10, reportkind::voltage, reportformat::html, "diagram_s2.png")));
        --pending;
    });
    serve(pending);
    first.join();
    second.join();
    ASSERT_TRUE(a && b);
    const auto p1 = memfiles().data("diagram_s1.png"), p2 = memfiles().data("diagram_s2.png");
    ASSERT_TRUE(p1 && p2);
    const auto d1 = pngmem::load({reinterpret_cast<const uint8_t*>(p1->data()), p1->size()});
    const auto d2 = pngmem::load({reinterpret_cast<const uint8_t*>(p2->data()), p2->size()});
    ASSERT_TRUE(d1 && d2);
    EXPECT_EQ(d1->width, 500);
    // Equal pixels would mean that one session's request had replaced the picture of the other.
    EXPECT_NE(d1->pixels, d2->pixels);

    // A day without voltage values removes the caller's old picture.
    std::atomic<int> last{1};
    std::thread third([&] {
        // SetUp fills only the 9th and the 10th, so the 11th has nothing to draw.
        a = text(w.call(day(11, reportkind::voltage, reportformat::html, "diagram_s1.png")));
        --last;
    });
    serve(last);
    third.join();
    EXPECT_EQ(a, "");
    EXPECT_FALSE(memfiles().exists("diagram_s1.png"));
}

}  // namespace
}  // namespace velt
