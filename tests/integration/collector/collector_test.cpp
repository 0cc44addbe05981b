// The collector against simulated samplers over real TCP (and their FTP servers), each collection
// a real `veltconnect read tcp`; a stand-in program hangs or crashes where a real read cannot be
// made to. Waits are on the collector's records (latches), never on elapsed time.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "app/fleetreasons.h"
#include "collector/collector.h"
#include "collector/devicelock.h"
#include "devicedata/connections.h"
#include "devicedata/devicefolder.h"
#include "platform/childprocess.h"
#include "samplersim_launcher.h"
#include "support/tempfolder.h"

namespace velt::collector {
namespace {

// A data folder whose known connections the test makes (the children read the same files).
struct datafolder {
    testsupport::tempfolder dir;
    std::string path() const { return dir / "data"; }
    datafolder(int ftpport = 0) {
        dir.write("data/settings.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n<settings>\r\n  <ftpport>" +
                                           std::to_string(ftpport) + "</ftpport>\r\n</settings>\r\n");
        connections().load(path());
    }
    void add(const std::string& url, const std::string& user, const std::string& password,
             const std::string& serial = "") {
        connections().addorupdate(url, user, password, 0);
        if (!serial.empty()) connections().setserial(url, serial);
    }
};

std::string address(const samplersim::Launcher& sim) { return "127.0.0.1:" + std::to_string(sim.tcp_port); }

// Collects the records as they are made; wait() is the latch.
struct recorder {
    std::mutex m;
    std::condition_variable changed;
    std::vector<attempt> seen;
    void hook(collector& c) {
        c.onattempt([this](const attempt& a) {
            std::lock_guard g(m);
            seen.push_back(a);
            changed.notify_all();
        });
    }
    // Until n records are in (the test's own timeout ends a collector that never records).
    std::vector<attempt> wait(size_t n) {
        std::unique_lock g(m);
        changed.wait(g, [&] { return seen.size() >= n; });
        return seen;
    }
};

std::map<std::string, attempt> byaddress(const std::vector<attempt>& all) {
    std::map<std::string, attempt> out;
    for (const attempt& a : all) out[a.address] = a;
    return out;
}

collectsettings quick(uint32_t deadline = 60, bool setclock = false) {
    collectsettings s;
    s.concurrency = 4;
    s.deadlineseconds = deadline;
    s.clockdeviationseconds = 60;
    s.setclock = setclock;
    return s;
}

// Runs the program to its end with the password on standard input; the exit code.
int runprogram(const std::vector<std::string>& args, const std::string& input, std::string& out, std::string& err) {
    platform::childprocess p;
    if (!p.start(VELT_PROGRAM, args, true)) return -1000;
    p.writeinput(input);
    p.closeinput();
    while (!p.finished()) {
        p.waitoutput(1000);
        p.readavailable(out, err, 1 << 20);
    }
    p.readavailable(out, err, 1 << 20);
    return p.exitstatus();
}

TEST(collector, eachCollectionEndsInItsOwnRecordAndAHangACrashOrARefusalTouchesNoOther) {
    samplersim::Launcher good, strict;
    // The good device's clock is an hour ahead: the collection sets it. Its history ends on a past
    // day, so that no event falls due between the two collections (a live one logs every hour and
    // more, and the hang's deadline lies between them).
    ASSERT_TRUE(good.start({"--tcp", "127.0.0.1:0", "--ftp", "127.0.0.1:0", "--days", "3", "--today", "2026-03-15",
                            "--clock-offset", "3600"}))
        << good.output;
    ASSERT_TRUE(strict.start({"--tcp", "127.0.0.1:0", "--serial", "SK4-777", "--password", "right"})) << strict.output;
    datafolder data(good.ftp_port);
    data.add(address(good), good.user, good.password);
    data.add(address(strict), strict.user, "wrong");
    data.add("hang.invalid", "admin", "x");
    data.add("crash.invalid", "admin", "x");
    // A stand-in for the program that hangs (deaf to SIGTERM) or crashes for two addresses and
    // is the program itself for the others.
    data.dir.write("standin.sh", std::string("#!/bin/sh\n"
                                             "case \"$3\" in\n"
                                             "  hang.invalid) trap '' TERM; exec sleep 1000 ;;\n"
                                             "  crash.invalid) kill -SEGV $$ ;;\n"
                                             "esac\n"
                                             "exec '") + VELT_PROGRAM + "' \"$@\"\n");
    ASSERT_EQ(::chmod((data.dir / "standin.sh").c_str(), 0755), 0);

    collector c({.appdatadir = data.path(),
                 .program = data.dir / "standin.sh",
                 .settings = quick(20, true),
                 .killgracems = 200,
                 .lookms = 20});
    recorder r;
    r.hook(c);
    ASSERT_TRUE(c.start());
    ASSERT_TRUE(c.collectnow(""));
    auto got = byaddress(r.wait(4));

    const attempt& ok = got[address(good)];
    EXPECT_EQ(ok.result, attemptresult::ok) << ok.reason;
    EXPECT_EQ(ok.exitcode, 0);
    EXPECT_EQ(ok.serial, "SK4_20417");  // as the device link names it (its folder's rule)
    EXPECT_GT(ok.newevents, 0u);
    EXPECT_GT(ok.bytes, 10000u);
    ASSERT_TRUE(ok.clockdiff.has_value());
    EXPECT_NEAR(double(*ok.clockdiff), 3600, 10);
    EXPECT_TRUE(ok.clockset);
    EXPECT_TRUE(hasdevicefolder(data.path(), "SK4-20417"));

    const attempt& refused = got[address(strict)];
    EXPECT_EQ(refused.result, attemptresult::refused);
    EXPECT_EQ(refused.exitcode, 4);
    EXPECT_NE(refused.reason.find("was not accepted"), std::string::npos) << refused.reason;

    const attempt& hung = got["hang.invalid"];
    EXPECT_EQ(hung.result, attemptresult::timeout);
    EXPECT_EQ(hung.exitcode, -9) << "deaf to SIGTERM, so SIGKILL ended it";
    EXPECT_NE(hung.reason.find("no end within 20 s"), std::string::npos) << hung.reason;

    const attempt& crashed = got["crash.invalid"];
    EXPECT_EQ(crashed.result, attemptresult::crashed);
    EXPECT_EQ(crashed.exitcode, -11);
    EXPECT_NE(crashed.reason.find("signal 11"), std::string::npos) << crashed.reason;
    // Each is a sentence the pages show in their own language.
    for (const attempt* a : {&refused, &hung, &crashed}) EXPECT_TRUE(knownreason(a->reason)) << a->reason;

    // Collected again, the clock that was set is close to the PC's, and nothing is new.
    ASSERT_TRUE(c.collectnow(address(good)));
    const attempt again = r.wait(5).back();
    EXPECT_EQ(again.result, attemptresult::ok) << again.reason;
    ASSERT_TRUE(again.clockdiff.has_value());
    EXPECT_LE(std::llabs(*again.clockdiff), 10);
    EXPECT_FALSE(again.clockset);
    EXPECT_EQ(again.newevents, 0u);
    c.stop();

    // The records on disk are the same five; the state follows them.
    const std::vector<attempt> stored = attemptstore(data.path()).read(0);
    EXPECT_EQ(stored.size(), 5u);
    for (const connectionstate& s : c.states()) {
        ASSERT_TRUE(s.last.has_value()) << s.address;
        EXPECT_EQ(s.consecutivefailures, s.address == address(good) ? 0u : 1u) << s.address;
    }
}

TEST(collector, failingDevicesHoldAtMostHalfThePlaces) {
    // Two places: failing devices may hold one. The stand-in fails the f devices at once the
    // first time, then holds each of them until the test writes a line to the pipe "release";
    // h succeeds at once. Hourly schedules with a deadline of a day: a failing device's
    // collection would reach past the others' next regular time, so the share holds.
    datafolder data;
    for (const char* a : {"f1.invalid", "f2.invalid", "h1.invalid"}) data.add(a, "admin", "x");
    schedulebook book;
    book.defaults = schedule {true, std::time(nullptr) / 3600 * 3600, 3600, 0, 60, 0};
    ASSERT_TRUE(saveschedules(data.path(), book));
    const std::string release = data.dir / "release", second = data.dir / "second";
    ASSERT_EQ(::mkfifo(release.c_str(), 0600), 0);
    data.dir.write("standin.sh", "#!/bin/sh\n"
                                 "case \"$3\" in\n"
                                 "  h*) exit 0 ;;\n"
                                 "  f*) [ -e '" + second + "' ] && read x < '" + release + "'; exit 1 ;;\n"
                                 "esac\n");
    ASSERT_EQ(::chmod((data.dir / "standin.sh").c_str(), 0755), 0);
    collectsettings s = quick(86400);
    s.concurrency = 2;
    collector c({.appdatadir = data.path(), .program = data.dir / "standin.sh", .settings = s, .lookms = 20});
    recorder r;
    r.hook(c);
    ASSERT_TRUE(c.start());
    r.wait(3);  // each collected once, as never collected: f1 and f2 now fail

    data.dir.write("second", "");
    ASSERT_TRUE(c.collectnow(""));
    // h goes first and ends; one failing device holds the other place until it is released.
    EXPECT_EQ(r.wait(4).back().address, "h1.invalid");
    auto releaseone = [&] { std::ofstream(release) << "go\n"; };  // opens once a reader waits
    releaseone();
    const attempt first = r.wait(5).back();
    releaseone();
    const attempt next = r.wait(6).back();
    c.stop();
    EXPECT_EQ(first.address.front(), 'f');
    EXPECT_EQ(next.address.front(), 'f');
    EXPECT_NE(first.address, next.address);
    EXPECT_GE(next.start, first.end) << "the second failing device started while the first held the share";
}

TEST(collector, oneDeviceIsReadByOneReaderAtATime) {
    // Slow answers keep the command line's read busy long enough to meet the others.
    samplersim::Launcher sim;
    ASSERT_TRUE(sim.start({"--tcp", "127.0.0.1:0", "--ftp", "127.0.0.1:0", "--latency-ms", "30"})) << sim.output;
    datafolder data(sim.ftp_port);
    data.add(address(sim), sim.user, sim.password, "SK4-20417");
    const std::vector<std::string> readline = {"read", "tcp", address(sim), sim.user, "--datadir", data.path()};
    collector c({.appdatadir = data.path(), .program = VELT_PROGRAM, .settings = quick(), .lookms = 20});
    recorder r;
    r.hook(c);
    ASSERT_TRUE(c.start());

    // The page's connect holds the device (the device link's claim, as the program's page makes it).
    ASSERT_TRUE(claimlinkdevice(data.path(), "SK4-20417"));
    ASSERT_TRUE(c.collectnow(address(sim)));
    attempt skipped = r.wait(1).back();
    EXPECT_EQ(skipped.result, attemptresult::skipped);
    EXPECT_NE(skipped.reason.find("being read elsewhere"), std::string::npos) << skipped.reason;
    EXPECT_TRUE(knownreason(skipped.reason)) << skipped.reason;
    std::string out, err;
    EXPECT_EQ(runprogram(readline, sim.password + "\n", out, err), readexitbusy) << out << err;
    EXPECT_NE(err.find("is being read elsewhere"), std::string::npos) << err;
    releaselinkdevice();

    // The command line's read holds it: the page and the collector are turned away meanwhile.
    platform::childprocess cli;
    ASSERT_TRUE(cli.start(VELT_PROGRAM, readline, true));
    cli.writeinput(sim.password + "\n");
    cli.closeinput();
    std::string cliout, clierr;
    bool met = false;
    while (!cli.finished() && !met) {
        cli.waitoutput(50);
        cli.readavailable(cliout, clierr, 1 << 20);
        met = devicebusy(data.path(), "SK4-20417");
    }
    ASSERT_TRUE(met) << "the read ended before it was seen holding the device\n" << cliout << clierr;
    EXPECT_FALSE(claimlinkdevice(data.path(), "SK4-20417"));
    ASSERT_TRUE(c.collectnow(address(sim)));
    skipped = r.wait(2).back();
    EXPECT_EQ(skipped.result, attemptresult::skipped);
    while (!cli.finished()) {
        cli.waitoutput(1000);
        cli.readavailable(cliout, clierr, 1 << 20);
    }
    EXPECT_EQ(cli.exitstatus(), 0) << cliout << clierr;

    // Free again: the next collection reads it, and a skip was never counted as a failure.
    ASSERT_TRUE(c.collectnow(address(sim)));
    const attempt done = r.wait(3).back();
    EXPECT_EQ(done.result, attemptresult::ok) << done.reason;
    c.stop();
    EXPECT_EQ(c.states().at(0).consecutivefailures, 0u);
}

TEST(collector, collectOnceExitCodes) {
    samplersim::Launcher sim;
    ASSERT_TRUE(sim.start({"--tcp", "127.0.0.1:0", "--ftp", "127.0.0.1:0", "--days", "2"})) << sim.output;
    schedule on;
    on.on = true;
    on.intervalseconds = 3600;
    struct row {
        const char* what;
        const char* password;  // nullptr: no known connection
        bool holddevice;       // a reader has the device
        bool othercollector;   // a collector runs on the data folder
        std::vector<std::string> extra;
        int want;
        const char* says;
    };
    const row rows[] = {
        {"nothing known, nothing due", nullptr, false, false, {}, 0, "nothing was due"},
        {"read and saved", "sampler", false, false, {"--concurrency", "2"}, 0, " ok"},
        {"the login is refused", "wrong", false, false, {}, 1, "refused"},
        {"the device is being read elsewhere", "sampler", true, false, {}, 4, "skipped"},
        {"another collector runs", "sampler", false, true, {}, 3, "another collector"},
        {"bad command line", "sampler", false, false, {"--concurrency", "0"}, 2, "--concurrency"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        datafolder data(sim.ftp_port);
        if (r.password) {
            data.add(address(sim), sim.user, r.password, "SK4-20417");
            schedulebook book;
            book.byaddress[address(sim)] = {on, false};
            ASSERT_TRUE(saveschedules(data.path(), book));
        }
        if (r.holddevice) {
            ASSERT_TRUE(claimlinkdevice(data.path(), "SK4-20417"));
        }
        std::optional<collector> other;
        if (r.othercollector) {
            other.emplace(collector::config {.appdatadir = data.path(), .program = VELT_PROGRAM, .settings = quick()});
            ASSERT_TRUE(other->start());
        }
        std::vector<std::string> args = {"collect", "--once", "--datadir", data.path()};
        args.insert(args.end(), r.extra.begin(), r.extra.end());
        std::string out, err;
        EXPECT_EQ(runprogram(args, "", out, err), r.want) << out << err;
        EXPECT_NE((out + err).find(r.says), std::string::npos) << out << err;
        if (r.want == 0 && r.password) {
            // The fleet table shows the attempt just recorded.
            std::string table, tableerr;
            EXPECT_EQ(runprogram({"status", "--json", "--datadir", data.path()}, "", table, tableerr), 0) << tableerr;
            EXPECT_NE(table.find("\"" + address(sim) + "\""), std::string::npos) << table;
            EXPECT_NE(table.find("\"ok\""), std::string::npos) << table;
        }
        if (other) other->stop();
        releaselinkdevice();
    }
}

}  // namespace
}  // namespace velt::collector
