// Pages never wait for the data manager inside a request: while a long report is being made, the
// tab that asked for it and another tab are answered at once (the first shows its busy state), and
// the answers show on the timer polls after the data manager gave them. The program's own page
// tables and templates, the session layer answering from memory; the data manager's thread runs
// stand-in handlers, the report one held by a latch.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "app/pagedispatch.h"
#include "app/pages.h"
#include "foundation/globals.h"
#include "foundation/workers.h"
#include "support/tempfolder.h"
#include "webui/httprequest.h"
#include "webui/webevents.h"
#include "webui/webserver.h"
#include "webui/webtranslate.h"

namespace velt {
namespace {

constexpr char loginfo[] = "<b>log of the day</b>";
constexpr char programtext[] = "program text of the test";

// A one-shot latch of a mutex and a condition variable. std::latch of mingw's GCC 12 can lose its
// wake-up (its wait without a futex checks the count before it takes the lock) and hang for good.
class gate {
public:
    void open() {
        std::lock_guard g(m_);
        open_ = true;
        cv_.notify_all();
    }
    void wait() {
        std::unique_lock g(m_);
        cv_.wait(g, [this] { return open_; });
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool open_ = false;
};

class pagewait : public ::testing::Test {
protected:
    void SetUp() override {
        process().appdatadir = folder.path();
        translations().reset();
        translations().loadall(false);
        translations().setdefaultlanguage("de");
        auto& dm = workers::datamanager();
        dm.handle<cmd::getdatalist>([](cmd::getdatalist&) { return std::string("03-10-2026\n03-09-2026\n"); });
        dm.handle<cmd::report>([this](cmd::report&) {
            reportstarted.open();
            release.wait();
            return cmd::reportanswer {loginfo, false};
        });
        dm.handle<cmd::getprograminfo>([](cmd::getprograminfo&) { return std::string(programtext); });
        dm.handle<cmd::getprogramactivestatus>([](cmd::getprogramactivestatus&) { return true; });
        dm.handle<cmd::resetnewentries>([](cmd::resetnewentries&) {});
        registerpages(pages());
        setwebeventhandler(handlewebevent);
        worker = std::thread([this, &dm] {
            while (!stop)
                if (!dm.runround()) dm.queue().waitforwork(workerthread::idlesleepms);
        });
    }
    void TearDown() override {
        if (!released) release.open();
        stop = true;
        workers::datamanager().queue().wakeall();
        worker.join();
        setwebeventhandler(nullptr);
        pages().clear();
        translations().reset();
    }

    std::string get(const std::string& target) {
        httprequest r = parserequest("GET /" + target + " HTTP/1.1\r\nHost: localhost\r\n"
                                     "User-Agent: Mozilla/5.0 Chrome/120.0 Safari/537.36\r\n\r\n",
                                     "127.0.0.1");
        return replybytes(server.answer(r));
    }
    // A new tab: its session id.
    std::string open() {
        const std::string page = get("index.cgi");
        size_t at = page.find("var sessionid='");
        if (at == std::string::npos) return {};
        at += 15;
        return page.substr(at, page.find('\'', at) - at);
    }
    std::string event(const std::string& id, const std::string& w) {
        return get("index.cgi?sessionid=" + id + "&w=" + w + "&random=1");
    }
    // Everything posted to the data manager before now has been answered.
    void drain() {
        ASSERT_TRUE(workers::datamanager().post(cmd::resetnewentries {}).wait(workerthread::calltimeoutms));
    }

    testsupport::tempfolder folder;
    webserver server;
    gate reportstarted, release;
    bool released = false;
    std::atomic<bool> stop {false};
    std::thread worker;
};

TEST_F(pagewait, anothertabisansweredwhilealongreportismade) {
    const std::string a = open();
    ASSERT_FALSE(a.empty());
    event(a, "timer");
    event(a, "btn_menu_memory:log");
    drain();
    // The list came: the view of its newest day is asked for, and the page says so.
    EXPECT_NE(event(a, "timer").find("Bericht wird erstellt..."), std::string::npos);
    reportstarted.wait();

    // The data manager is inside the report: both tabs are answered.
    EXPECT_NE(event(a, "timer").find("200 OK"), std::string::npos);
    const std::string b = open();
    ASSERT_FALSE(b.empty());
    event(b, "timer");
    const std::string program = event(b, "btn_menu_program") + event(b, "timer");
    EXPECT_NE(program.find("200 OK"), std::string::npos);
    EXPECT_EQ(program.find(programtext), std::string::npos);

    release.open();
    released = true;
    drain();
    const std::string view = event(a, "timer");
    EXPECT_NE(view.find(loginfo), std::string::npos) << view;
    EXPECT_NE(view.find("vom 10.03.2026"), std::string::npos) << view;
    EXPECT_EQ(view.find("Bericht wird erstellt..."), std::string::npos);
    const std::string shown = event(b, "timer");
    EXPECT_NE(shown.find(programtext), std::string::npos) << shown;
    EXPECT_NE(shown.find("aktiv"), std::string::npos);
}

}  // namespace
}  // namespace velt
