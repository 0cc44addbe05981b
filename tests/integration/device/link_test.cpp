// The communicator against the simulated sampler, over real TCP and pseudo-terminals.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "device/communicator.h"
#include "device/outlets.h"
#include "device/serialport.h"
#include "device/tcpclient.h"
#include "foundation/globals.h"
#include "foundation/settings.h"
#include "foundation/statusmessages.h"
#include "foundation/workers.h"
#include "foundation/outcomes.h"
#include "peers.h"
#include "integration/device/hostileconsole.h"
#include "support/simulator.h"

namespace velt {
namespace {

using testsupport::simulator;

struct devdata {
    std::string kind;  // the command's name
    std::string serial;
    std::vector<memblock> blocks;
};

class link : public ::testing::Test {
protected:
    void SetUp() override {
        process().appdatadir = data_.path();
        statusmessages().clear();
        while (workers::datamanager().queue().take()) {
        }
        while (workers::ftp().queue().take()) {
        }
        // The workers are not started: the test runs their rounds and records what came.
        workers::datamanager().handle<cmd::devdata>([this](cmd::devdata& c) {
            posted_.push_back({"devdata", c.serial, std::move(c.blocks)});
            return true;
        });
        workers::datamanager().handle<cmd::regdata>([this](cmd::regdata& c) {
            posted_.push_back({"regdata", c.serial, {std::move(c.registers)}});
            return true;
        });
        workers::ftp().handle<cmd::ftpread>([this](cmd::ftpread& c) {
            ftpreads_.push_back(c);
            return true;
        });
    }
    void TearDown() override { ::unsetenv("VELTCONNECT_SERIAL_PORTS"); }

    // Every status message so far, without its time frame.
    std::string messages() const {
        std::string all;
        for (const std::string& l : statusmessages().lines()) all += l + "\n";
        return all;
    }
    bool said(const std::string& text) const { return messages().find(text) != std::string::npos; }

    std::vector<devdata> handedover(const char* name) {
        while (workers::datamanager().runround()) {
        }
        std::vector<devdata> out;
        for (devdata& d : posted_)
            if (d.kind == name) out.push_back(std::move(d));
        posted_.clear();
        return out;
    }

    std::vector<cmd::ftpread> ftpreads() {
        while (workers::ftp().runround()) {
        }
        std::vector<cmd::ftpread> out;
        out.swap(ftpreads_);
        return out;
    }

    static cmd::connect tcparg(const simulator& sim, const std::string& pass = "sampler", bool traffic = false) {
        return {cmd::connect::via::tcp, sim.hostport(), "admin", pass, traffic};
    }
    static cmd::connect usb() { return {}; }

    testsupport::tempfolder data_;
    std::vector<devdata> posted_;
    std::vector<cmd::ftpread> ftpreads_;
    uint64_t displayseen = 0;
};

bool allzero(const memblock& b) {
    return std::all_of(b.begin(), b.end(), [](std::uint8_t v) { return v == 0; });
}

std::string readfile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

TEST_F(link, tcp_connect_reads_the_device_and_hands_the_data_over) {
    simulator sim({"--password", "Geh,eim42"});  // a comma in the password
    ASSERT_TRUE(sim.ready());
    communicator c;
    ASSERT_TRUE(c.connect(tcparg(sim, "Geh,eim42", true)));
    EXPECT_EQ(c.type, conntype::tcp);
    EXPECT_EQ(c.serialnumber, "SK4_20417");  // "-" is not a letter or digit
    EXPECT_EQ(c.devicename, "Klaeranlage Nord");
    EXPECT_EQ(c.refreshcount(), 3);
    for (const char* m : {"|Verbindung zu| 127.0.0.1:", "|Login ok|", "|Verbunden mit| 127.0.0.1:",
                          "SK4_20417 \"Klaeranlage Nord\"", "|Daten gelesen.| ("})
        EXPECT_TRUE(said(m)) << m << "\n" << messages();

    auto dd = handedover("devdata");
    ASSERT_EQ(dd.size(), 1u);
    EXPECT_EQ(dd[0].serial, "SK4_20417");
    ASSERT_EQ(dd[0].blocks.size(), 4u);
    EXPECT_EQ(dd[0].blocks[0].size(), 40000u);
    EXPECT_EQ(dd[0].blocks[1].size(), 49152u);
    EXPECT_EQ(dd[0].blocks[2].size(), 32768u);
    EXPECT_EQ(dd[0].blocks[3].size(), 65536u);
    EXPECT_FALSE(allzero(dd[0].blocks[1]));
    EXPECT_TRUE(allzero(dd[0].blocks[2]));  // the second log area is not read over TCP

    EXPECT_TRUE(c.lastmerge.ready());  // the ticket of the merge the read handed over
    EXPECT_EQ(c.lastmerge.get(), true);
    auto ftp = ftpreads();
    ASSERT_EQ(ftp.size(), 1u);
    EXPECT_EQ(ftp[0].host, sim.hostport());
    EXPECT_EQ(ftp[0].user, "admin");
    EXPECT_EQ(ftp[0].password, "Geh,eim42");
    EXPECT_EQ(ftp[0].serial, "SK4_20417");
    EXPECT_EQ(c.lastsync.get(), true);

    std::string tcplog = readfile(data_.path() + "/tcplog.txt");
    EXPECT_NE(tcplog.find(" => login admin ********"), std::string::npos) << tcplog.substr(0, 2000);
    EXPECT_NE(tcplog.find(" <= <bindata 480 "), std::string::npos);
    EXPECT_EQ(tcplog.find("eim42"), std::string::npos);
    // Later traffic is not recorded.
    auto* tcp = dynamic_cast<tcpclient*>(c.port());
    ASSERT_NE(tcp, nullptr);
    EXPECT_FALSE(tcp->trafficflag);

    c.disconnect();
    EXPECT_EQ(c.type, conntype::none);
    EXPECT_TRUE(said("|Trenne| 127.0.0.1:"));
    EXPECT_TRUE(said("|Seriennummer| SK4_20417"));
}

// Records how far the reads of the link said they were.
struct progressrecorder : linkoutlets {
    std::vector<readprogress> reports;
    int hides = 0;
    void progress(const readprogress& p) override { reports.push_back(p); }
    void hideprogress() override { ++hides; }

    // Every report of one read: of `total`, never going back, and ending at exactly `total`,
    // with at least `steps` reports in between (each read of the device read but the last one
    // ends in one).
    void expectreadto(std::uint32_t total, std::size_t steps) {
        ASSERT_FALSE(reports.empty());
        std::size_t between = 0;
        for (std::size_t i = 0; i < reports.size(); ++i) {
            EXPECT_EQ(reports[i].total, total) << i;
            if (i > 0) {
                EXPECT_GE(reports[i].done, reports[i - 1].done) << i;
            }
            if (reports[i].done > 0 && reports[i].done < total) ++between;
        }
        EXPECT_EQ(reports.back().done, total);
        EXPECT_GE(between, steps);
        EXPECT_GT(reports.back().linebytes, total) << "the line carries more than the payload";
        EXPECT_GE(hides, 1) << "the progress line is not left behind";
        reports.clear();
        hides = 0;
    }
};

TEST_F(link, reads_report_progress_up_to_the_sum_of_their_lengths) {
    testsupport::tempfolder dev;
    simulator sim({}, {.tcp = true, .pty = dev.path() + "/ttyACM0"});
    ASSERT_TRUE(sim.ready());
    ::setenv("VELTCONNECT_SERIAL_PORTS", (dev.path() + "/ttyACM0").c_str(), 1);
    progressrecorder recorder;
    outlets::install(&recorder);

    communicator t;
    ASSERT_TRUE(t.connect(tcparg(sim)));
    recorder.expectreadto(27840 + 48000 + 64320, 2);
    ASSERT_TRUE(t.reloadreg());
    recorder.expectreadto(27840, 0);
    t.disconnect();

    // Over USB: the registers and three data areas.
    communicator u;
    ASSERT_TRUE(u.connect(usb()));
    recorder.expectreadto(28000 + 49152 + 32768 + 64000, 3);
    // The display refresh afterwards is no device read.
    ASSERT_TRUE(u.periodic());
    EXPECT_TRUE(recorder.reports.empty());
    outlets::install(nullptr);
}

TEST_F(link, a_wrong_password_is_named_at_once) {
    simulator sim;
    ASSERT_TRUE(sim.ready());
    const outcomecounts before = outcomes().now();
    communicator c;
    EXPECT_FALSE(c.connect(tcparg(sim, "wrong")));
    EXPECT_EQ(c.type, conntype::none);
    EXPECT_EQ(c.loginproblem(), connectproblem::rejected);
    EXPECT_TRUE(said("|Anmeldung abgelehnt: Benutzer oder Passwort falsch.|"));
    EXPECT_FALSE(said("|Login ok|"));
    const outcomecounts after = outcomes().now();
    EXPECT_EQ(after.since(before, outcome::loginrejected), 1u);
    EXPECT_EQ(after.since(before, outcome::readfailed), 1u);
    // The refusal is the answer: the login is not sent again.
    auto got = sim.received();
    EXPECT_EQ(std::count(got.begin(), got.end(), "login admin wrong"), 1);
}

TEST_F(link, a_failed_connect_names_its_cause) {
    int closedport = 0;
    {
        testpeers::tcpserver gone;  // a port that refuses once its listener is gone
        closedport = gone.port();
    }
    simulator silent({"--silent"});
    simulator chatter({"--chatter"});
    ASSERT_TRUE(silent.ready() && chatter.ready());
    struct row {
        std::string host;
        connectproblem want;
        outcome counted;
        const char* message;
    };
    const std::vector<row> rows = {
        {"127.0.0.1:" + std::to_string(closedport), connectproblem::unreachable, outcome::unreachable,
         "|Adresse unbekannt, Verbindung abgewiesen oder keine Antwort.|"},
        {"no-such-host.invalid", connectproblem::unreachable, outcome::unreachable, "|Keine Verbindung zu| no-such-host"},
        {silent.hostport(), connectproblem::unreachable, outcome::unreachable, "|Keine Verbindung zu|"},
        {chatter.hostport(), connectproblem::notsampler, outcome::notsampler, "|antwortet kein Probenehmer.|"},
    };
    // The ones that wait out the login's schedule run side by side.
    std::vector<std::thread> runs;
    std::vector<connectproblem> got(rows.size(), connectproblem::failed);
    const outcomecounts before = outcomes().now();
    for (size_t i = 0; i < rows.size(); ++i)
        runs.emplace_back([&, i] {
            communicator c;
            c.connect({cmd::connect::via::tcp, rows[i].host, "admin", "sampler", false});
            got[i] = c.loginproblem();
            EXPECT_EQ(c.lastproblem, rows[i].want) << rows[i].host;  // what the connect answers with
        });
    for (std::thread& t : runs) t.join();
    const outcomecounts after = outcomes().now();
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(got[i], rows[i].want) << rows[i].host;
        EXPECT_TRUE(said(rows[i].message)) << rows[i].host << "\n" << messages();
    }
    EXPECT_EQ(after.since(before, outcome::unreachable), 3u);
    EXPECT_EQ(after.since(before, outcome::notsampler), 1u);
    EXPECT_EQ(after.since(before, outcome::readfailed), 4u);
    EXPECT_FALSE(said("|Fehler TCP-Verbindung|"));
}

TEST_F(link, lost_and_damaged_blocks_are_read_again) {
    simulator clean;
    simulator faulty({"--drop", "0.03", "--corrupt", "0.03"});
    ASSERT_TRUE(clean.ready() && faulty.ready());
    communicator a, b;
    ASSERT_TRUE(a.connect(tcparg(clean)));
    auto want = handedover("devdata");
    ASSERT_TRUE(b.connect(tcparg(faulty)));
    auto got = handedover("devdata");
    ASSERT_EQ(want.size(), 1u);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(want[0].blocks[1] == got[0].blocks[1]) << "event log differs";
    EXPECT_TRUE(want[0].blocks[3] == got[0].blocks[3]) << "bottle area differs";
    EXPECT_EQ(a.serialnumber, b.serialnumber);
}

TEST_F(link, stalled_session_is_reconnected_once) {
    simulator sim({"--stall-after", "250"});
    ASSERT_TRUE(sim.ready());
    communicator c;
    ASSERT_TRUE(c.connect(tcparg(sim)));
    auto m = messages();
    std::size_t first = m.find("|Fehler, erneut verbinden...|");
    ASSERT_NE(first, std::string::npos) << m;
    EXPECT_EQ(m.find("|Fehler, erneut verbinden...|", first + 1), std::string::npos);
    EXPECT_EQ(handedover("devdata").size(), 1u);
}

TEST_F(link, register_writes_go_out_as_wrbin_lines) {
    simulator sim;
    ASSERT_TRUE(sim.ready());
    communicator c;
    ASSERT_TRUE(c.connect(tcparg(sim)));

    c.setreg(129, 2018);
    EXPECT_TRUE(c.writeregisters(129, 1));
    std::vector<std::uint8_t> flags(60, 0);
    for (int n = 0; n < 30; ++n) flags[2 * n] = n % 2 ? 32 : 0;
    EXPECT_TRUE(c.writeregsptr(6270, 30, flags));
    EXPECT_TRUE(c.setdevicename("Regenueberlaufbecken 12"));  // 23 characters: 20 are kept
    EXPECT_TRUE(said("|Name| \"Regenueberlaufbecken\" |geschrieben|"));

    std::vector<std::string> wr;
    for (const std::string& l : sim.received())
        if (l.rfind("wrbin ", 0) == 0) wr.push_back(l.substr(0, l.find(' ', l.find(' ', 8) + 1)));
    EXPECT_EQ(wr, (std::vector<std::string>{"wrbin 1 258 2", "wrbin 1 12540 20", "wrbin 1 12560 20",
                                            "wrbin 1 12580 20", "wrbin 1 8280 10", "wrbin 1 8290 10"}));
    auto got = sim.received();
    EXPECT_NE(std::find(got.begin(), got.end(), "wrbin 1 258 2 238 e207"), got.end());

    // The device took the writes: a register read shows them.
    ASSERT_TRUE(c.reloadreg());
    EXPECT_EQ(c.devicename, "Regenueberlaufbecken");
    EXPECT_EQ(c.reg(6271), 32);
    auto rd = handedover("regdata");
    ASSERT_EQ(rd.size(), 1u);
    EXPECT_EQ(rd[0].blocks.at(0).size(), 40000u);
}

// The device holds its texts one byte per character (ISO 8859-1): they are UTF-8 once read, and
// go back as the device's bytes, a character it cannot hold as "?".
TEST_F(link, device_name_is_decoded_when_read_and_encoded_when_written) {
    simulator sim({"--name", "Kl\u00e4rwerk \u00f6\u00fc\u00df \u00e9 \u20ac"});
    ASSERT_TRUE(sim.ready());
    communicator c;
    ASSERT_TRUE(c.connect(tcparg(sim)));
    EXPECT_EQ(c.devicename, "Kl\u00e4rwerk \u00f6\u00fc\u00df \u00e9 \u20ac");
    const auto& image = c.registerimage();
    EXPECT_EQ(std::string(image.begin() + 2 * 4140, image.begin() + 2 * 4140 + 16), "Kl\xe4rwerk \xf6\xfc\xdf \xe9 \x80");
    EXPECT_TRUE(said("\"Kl\u00e4rwerk \u00f6\u00fc\u00df \u00e9 \u20ac\"")) << messages();

    // 22 characters, 8 of them two bytes long in UTF-8: the first 20 characters are kept.
    const std::string name = "Sch\u00f6ne Gr\u00fc\u00dfe \u2013 Caf\u00e9\u00c4\u00d6\u00dc";
    EXPECT_TRUE(c.setdevicename(name));
    std::string written;
    for (const std::string& l : sim.received())
        if (l.rfind("wrbin 1 8280 10 ", 0) == 0 || l.rfind("wrbin 1 8290 10 ", 0) == 0) written += l.substr(l.rfind(' ') + 1);
    std::string bytes;
    for (size_t i = 0; i + 1 < written.size(); i += 2) bytes += static_cast<char>(std::stoi(written.substr(i, 2), nullptr, 16));
    EXPECT_EQ(bytes, std::string("Sch\xf6ne Gr\xfc\xdf" "e ? Caf\xe9\xc4"));
    ASSERT_TRUE(c.reloadreg());
    EXPECT_EQ(c.devicename, "Sch\u00f6ne Gr\u00fc\u00dfe ? Caf\u00e9\u00c4");
}

TEST_F(link, service_operations_on_the_console) {
    simulator sim({"--pass-reboot", "R3b00t"});
    ASSERT_TRUE(sim.ready());
    settings::settext("servicepassreboot", "R3b00t", false);
    struct accountrecorder : linkoutlets {
        std::vector<std::string> stored;
        void storecredentials(const std::string& serial, const std::string& user, const std::string& pass) override {
            stored = {serial, user, pass};
        }
    } recorder;
    outlets::install(&recorder);
    const std::vector<std::string>& stored = recorder.stored;
    communicator c;
    ASSERT_TRUE(c.connect(tcparg(sim)));

    // Login-only mode stops at " login ok", without "telnet".
    communicator only;
    ASSERT_TRUE(only.tcplogin(sim.hostport(), "admin", "sampler", true, true, false));
    only.port()->close();

    ASSERT_TRUE(c.setpctime());
    ASSERT_TRUE(c.changeuserpass("neu", "Pw2"));
    EXPECT_TRUE(said("|Benutzerdaten geändert.|"));
    EXPECT_EQ(stored, (std::vector<std::string>{"SK4_20417", "neu", "Pw2"}));
    EXPECT_EQ(c.saveduser, "neu");
    communicator again;
    EXPECT_TRUE(again.tcplogin(sim.hostport(), "neu", "Pw2", true, false, false));
    again.port()->close();

    // The web server reset leaves the console in monitor mode again.
    ASSERT_TRUE(c.resetwebserver());
    EXPECT_TRUE(said("|Webserver reset|"));
    EXPECT_TRUE(c.reloadreg());

    c.reboot();
    outlets::install(nullptr);

    std::vector<std::string> got;
    auto count = [&](const std::string& l) { return std::count(got.begin(), got.end(), l); };
    // The wire log holds the restart's lines once the device has read them.
    for (int i = 0; i < 2000; ++i) {
        got = sim.received();
        if (count("pw R3b00t") >= 3) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(count("login admin sampler"), 3);  // connect, login-only, account change
    EXPECT_EQ(count("login neu Pw2"), 3);        // the new login, the reset and the return
    EXPECT_EQ(count("telnet"), 1 + 3 + 1 + 1);   // connect, after the change, new login, return
    EXPECT_EQ(count("reset"), 1);
    EXPECT_GE(count("user user neu"), 1);
    EXPECT_GE(count("user pass Pw2"), 1);
    EXPECT_EQ(count("pw R3b00t"), 3);
    EXPECT_GE(count("exit"), 1);
    EXPECT_NE(std::find_if(got.begin(), got.end(),
                           [](const std::string& l) { return l.rfind("wrbin 1 254 14 ", 0) == 0; }),
              got.end());
}

// Runs the display refresh for up to `ms` until `done` holds.
template <class fn>
bool refreshuntil(communicator& c, int ms, fn done) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        c.periodic();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

TEST_F(link, key_press_changes_the_display_picture) {
    simulator sim;
    ASSERT_TRUE(sim.ready());
    communicator c;
    ASSERT_TRUE(c.connect(tcparg(sim)));
    displayseen = c.displaychanged.now();
    ASSERT_TRUE(refreshuntil(c, 20000, [&] { return c.displaychanged.changedsince(displayseen); }));
    image before = c.displayimage();
    ASSERT_EQ(before.width, 128);
    ASSERT_EQ(before.height, 64);
    EXPECT_TRUE(std::any_of(before.pixels.begin(), before.pixels.end(),
                            [](std::uint32_t p) { return p == communicator::kpixelon; }));

    // The refresh ran out after its three reads; a key press restarts it.
    ASSERT_TRUE(refreshuntil(c, 20000, [&] { return c.refreshcount() == 0; }));
    displayseen = c.displaychanged.now();
    ASSERT_TRUE(c.key("down"));
    EXPECT_EQ(c.refreshcount(), 150);
    ASSERT_TRUE(refreshuntil(c, 20000, [&] { return c.displaychanged.changedsince(displayseen); }));
    EXPECT_NE(c.displayimage().pixels, before.pixels);
}

TEST_F(link, cancel_ends_a_connect_at_once) {
    // A silent device keeps the login waiting for 12 s and is asked again in a new session
    // after 3 s: a connect that ends in the first session ended through the cancel.
    testpeers::hostileconsole device(testpeers::hostileconsole::kind::silent);
    communicator c;
    bool connected = true;
    std::thread t([&] { connected = c.connect({cmd::connect::via::tcp, device.hostport(), "admin", "sampler", false}); });
    // Cancel once the login is under way.
    for (int i = 0; i < 2000 && device.received() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    c.cancelconnect = true;
    t.join();
    EXPECT_GT(device.received(), 0);
    EXPECT_EQ(device.sessions(), 1);
    EXPECT_FALSE(connected);
    EXPECT_EQ(c.type, conntype::none);
    EXPECT_FALSE(c.lastproblem);  // a cancel is no failed login
    EXPECT_FALSE(said("|Fehler beim Datenlesen.|"));
}

// Over USB the first read, once the port is found, ends with the cancel too, without the read's
// error.
TEST_F(link, cancel_ends_a_usb_connects_first_read) {
    testsupport::tempfolder dev;
    simulator sim({"--latency-ms", "400"}, {.tcp = false, .pty = dev.path() + "/ttyACM0"});
    ASSERT_TRUE(sim.ready());
    ::setenv("VELTCONNECT_SERIAL_PORTS", (dev.path() + "/ttyACM0").c_str(), 1);
    communicator c;
    bool connected = true;
    std::thread t([&] { connected = c.connect(usb()); });
    for (int i = 0; i < 2000 && !said("|Verbunden mit|"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    c.cancelconnect = true;
    t.join();
    EXPECT_TRUE(said("|Verbunden mit|"));
    EXPECT_FALSE(connected);
    EXPECT_EQ(c.type, conntype::none);
    EXPECT_TRUE(handedover("devdata").empty());
    EXPECT_FALSE(said("|Fehler beim Datenlesen.|"));
}

// A stop of the program ends a connect to a device that keeps the login waiting, whatever the
// device does meanwhile, long before the login's own 12 s (in which a silent device is asked
// again in new sessions at 3, 6 and 9 s, and a dropping one gets a new session every 10 ms).
TEST_F(link, a_stop_ends_a_connect_to_a_device_that_keeps_it_waiting) {
    using testpeers::hostileconsole;
    const struct {
        hostileconsole::kind kind;
        const char* what;
        int fewer;  // sessions: fewer than the login alone would open
    } devices[] = {
        {hostileconsole::kind::silent, "silent", 4},
        {hostileconsole::kind::junklines, "streaming junk lines", 4},
        {hostileconsole::kind::endlessline, "streaming a line without end", 50},
        {hostileconsole::kind::drops, "dropping every session", 50},
    };
    for (const auto& d : devices) {
        hostileconsole device(d.kind);
        communicator c;
        bool connected = true;
        std::thread t([&] { connected = c.connect({cmd::connect::via::tcp, device.hostport(), "admin", "sampler", false}); });
        // The stop comes once the device has the login line.
        for (int i = 0; i < 20000 && device.received() == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        running = false;
        t.join();
        running = true;
        EXPECT_GT(device.received(), 0) << d.what;
        EXPECT_LT(device.sessions(), d.fewer) << d.what;  // no new sessions after the stop
        EXPECT_FALSE(connected) << d.what;
        EXPECT_EQ(c.type, conntype::none) << d.what;
    }
}

TEST_F(link, usb_first_pass_tries_only_usb_ports) {
    testsupport::tempfolder dev;
    simulator other({}, {.tcp = false, .pty = dev.path() + "/ttyS7"});
    simulator sim({}, {.tcp = true, .pty = dev.path() + "/ttyACM0"});
    ASSERT_TRUE(other.ready() && sim.ready());
    std::string ports = dev.path() + "/ttyS7:" + dev.path() + "/ttyACM0";
    ::setenv("VELTCONNECT_SERIAL_PORTS", ports.c_str(), 1);

    communicator c;
    ASSERT_TRUE(c.connect(usb()));
    EXPECT_EQ(c.type, conntype::usb);
    EXPECT_EQ(c.connectionline.rfind(dev.path() + "/ttyACM0", 0), 0u) << c.connectionline;
    EXPECT_EQ(c.serialnumber, "SK4_20417");  // the same rule as over TCP
    EXPECT_EQ(c.refreshcount(), -1);
    EXPECT_TRUE(said("|USB-Verbindung...|"));
    EXPECT_TRUE(said("|Verbunden mit| " + dev.path() + "/ttyACM0"));
    EXPECT_TRUE(other.received().empty()) << "the first pass opened a port without usb/ttyacm";
    auto dd = handedover("devdata");
    ASSERT_EQ(dd.size(), 1u);
    EXPECT_EQ(dd[0].serial, "SK4_20417");
    EXPECT_FALSE(allzero(dd[0].blocks[2]));  // both log areas over USB

    EXPECT_TRUE(c.connect(usb()));
    EXPECT_TRUE(said("|Bereits mit| usb |verbunden|"));

    // Over USB a register reload is a full read.
    ASSERT_TRUE(c.reloadreg());
    EXPECT_EQ(handedover("devdata").size(), 1u);

    // The same data as over TCP (the clock block and the display may move on).
    communicator t;
    ASSERT_TRUE(t.connect(tcparg(sim)));
    auto td = handedover("devdata");
    ASSERT_EQ(td.size(), 1u);
    EXPECT_TRUE(std::equal(td[0].blocks[1].begin(), td[0].blocks[1].begin() + 48000,
                           dd[0].blocks[1].begin()));
    EXPECT_TRUE(std::equal(td[0].blocks[3].begin(), td[0].blocks[3].begin() + 64000,
                           dd[0].blocks[3].begin()));
    EXPECT_TRUE(std::equal(td[0].blocks[0].begin() + 8280, td[0].blocks[0].begin() + 8300,
                           dd[0].blocks[0].begin() + 8280));

    // Key presses over USB change the picture too.
    displayseen = c.displaychanged.now();
    ASSERT_TRUE(refreshuntil(c, 20000, [&] { return c.displaychanged.changedsince(displayseen); }));
    image before = c.displayimage();
    displayseen = c.displaychanged.now();
    ASSERT_TRUE(c.key("down"));
    EXPECT_EQ(c.refreshcount(), -1);
    ASSERT_TRUE(refreshuntil(c, 20000, [&] { return c.displaychanged.changedsince(displayseen); }));
    EXPECT_NE(c.displayimage().pixels, before.pixels);
}

TEST_F(link, usb_second_pass_gives_up_a_silent_port) {
    testsupport::tempfolder dev;
    simulator silent({"--silent"}, {.tcp = false, .pty = dev.path() + "/ttyS1"});
    simulator sim({}, {.tcp = false, .pty = dev.path() + "/ttyS2"});
    ASSERT_TRUE(silent.ready() && sim.ready());
    std::string ports = dev.path() + "/ttyS1:" + dev.path() + "/ttyS2";
    ::setenv("VELTCONNECT_SERIAL_PORTS", ports.c_str(), 1);

    communicator c;
    ASSERT_TRUE(c.connect(usb()));
    EXPECT_EQ(c.connectionline.rfind(dev.path() + "/ttyS2", 0), 0u);
    EXPECT_TRUE(said("|Schnittstellen|:"));  // the first pass found no USB port
    // The silent port was asked before it was given up.
    const auto asked = silent.received();
    EXPECT_NE(std::find(asked.begin(), asked.end(), "rdbin 1 0 1 2"), asked.end());
}

}  // namespace
}  // namespace velt
