#include "devicedata/datamanager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "devicedata/programdata.h"
#include "fakeread.h"
#include "foundation/globals.h"
#include "foundation/memfile.h"
#include "foundation/outcomes.h"
#include "foundation/statusmessages.h"
#include "support/tempfolder.h"

namespace velt {
namespace {

using testing::fakeread;
using testsupport::readfile;
using testsupport::tempfolder;

// A data manager of the test's own, run round by round on the test thread.
class datamanagertest : public ::testing::Test {
protected:
    void SetUp() override {
        process().appdatadir = dir.path();
        registerdatamanagercommands(w);
        currentdevice().reset();  // the record is process-wide
        statusmessages().clear();
        datamanagerstate().newdata = false;
        datamanagerstate().newftpdata = false;
    }

    void run(const std::string& name, commandargs args = {}, std::vector<memblock> blocks = {}) {
        w.post(name, std::move(args), std::move(blocks));
        for (int i = 0; i < 1000 && w.runround(); ++i) {
        }
    }

    // Rounds until the caller has its answer; bounded in time, so that a lost call fails.
    void roundsuntil(const std::atomic<bool>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done && std::chrono::steady_clock::now() < deadline)
            if (!w.runround()) std::this_thread::yield();
        EXPECT_TRUE(done) << "the call was not answered";
    }

    // A synchronous call as a page makes it, answered by a round on this thread.
    std::optional<std::string> call(const std::string& name, commandargs args = {}, std::vector<memblock> blocks = {}) {
        std::optional<std::string> result;
        std::atomic<bool> done{false};
        std::thread caller([&] {
            result = w.call(name, std::move(args), std::move(blocks));
            done = true;
        });
        roundsuntil(done);
        caller.join();
        return result;
    }

    int32_t callstatus(const std::string& name, commandargs args = {}, std::vector<memblock> blocks = {}) {
        int32_t result = -1;
        std::atomic<bool> done{false};
        std::thread caller([&] {
            result = w.callstatus(name, std::move(args), -1, std::move(blocks));
            done = true;
        });
        roundsuntil(done);
        caller.join();
        return result;
    }

    void devdata(const std::string& serial, const fakeread& r) {
        run("devdata", {serial}, {r.regs, r.log1, r.log2, r.bottles});
    }

    // Message texts without their time table.
    std::vector<std::string> messages() {
        std::vector<std::string> out;
        for (const std::string& l : statusmessages().lines()) {
            const std::string head = "&nbsp;</td><td>";
            const size_t from = l.find(head);
            const size_t to = l.rfind("</td></tr></table>");
            out.push_back(l.substr(from + head.size(), to - from - head.size()));
        }
        return out;
    }

    tempfolder dir;
    workerthread w{"datamanagerthread", "data"};
};

TEST_F(datamanagertest, devdataofanewdevicethenknownevents) {
    fakeread r("Zulauf");
    r.event(false, 2, 1, 5, 2018, 10, 20, 30, 0, 1);
    r.event(false, 6, 3, 5, 2018, 8, 0, 0, 0);
    devdata("SN9", r);
    EXPECT_EQ(messages(), (std::vector<std::string>{"|Gerät| SN9 |angelegt|", "2 |neue Datensätze|"}));
    EXPECT_TRUE(datamanagerstate().newdata);
    EXPECT_EQ(currentdeviceserial(), "SN9");
    EXPECT_EQ(currentdevicename(), "Zulauf");
    EXPECT_EQ(call("getdatalist"), "05-03-2018\n05-01-2018\n");

    statusmessages().clear();
    devdata("SN9", r);
    EXPECT_TRUE(messages().empty());  // nothing new: no message

    run("openoffline", {"SN9"});
    const auto m = messages();
    ASSERT_EQ(m.size(), 4u);
    EXPECT_EQ(m[0].substr(0, 35), "|Gerät| SN9 \"Zulauf\" |geöffnet| (");
    EXPECT_EQ(m[1], "2 |Logeinträge geladen|");
    EXPECT_EQ(m[2], "0 |Flaschenlogeinträge geladen|");
    EXPECT_EQ(m[3], "0 |Programmstarteinträge geladen|");
}

TEST_F(datamanagertest, regdataonlyforthecurrentdevice) {
    fakeread r("Name1");
    devdata("SN1", r);
    fakeread other("Name2");
    other.regs[0] = 0x42;
    run("regdata", {"SN2"}, {other.regs});
    EXPECT_EQ(readfile(dir / "dev_SN1/regs")[0], 0);
    run("regdata", {"SN1"}, {other.regs});
    EXPECT_EQ(readfile(dir / "dev_SN1/regs")[0], 0x42);
}

TEST_F(datamanagertest, ftpentriescheckedsavedandcounted) {
    devdata("SN3", fakeread("A"));
    statusmessages().clear();
    run("resetnewentries");
    run("checkentry", {"SN3", "1", "5", "2018", "10", "20", "30", "0", "2", "1", "0", "0"});
    run("checkentry", {"SN3", "1", "5", "2018", "10", "20", "30", "1", "2", "1", "0", "0"});
    run("checkentry", {"SN3", "1", "5", "2018", "10", "20", "30", "1", "2", "1", "0", "0"});      // known
    run("checkentry", {"OTHER", "2", "5", "2018", "10", "20", "30", "0", "2", "1", "0", "0"});    // another device
    run("checkentry", {"SN3", "2", "5", "2018", "10", "20", "30", "0", "2", "70000", "0", "0"});  // P1 does not fit a day file
    run("checkentry", {"SN3", "32", "5", "2018", "10", "20", "30", "0", "2", "1", "0", "0"});
    EXPECT_FALSE(readfile(dir / "dev_SN3/log_20180501").size());  // not saved before saveandinformui
    run("saveandinformui");
    EXPECT_EQ(readfile(dir / "dev_SN3/log_20180501").size(), 22u);
    EXPECT_TRUE(datamanagerstate().newftpdata);
    run("lognewftpentries");
    EXPECT_EQ(messages(), (std::vector<std::string>{"|FTP-Daten vom| 01.05.2018 |gelesen|",
                                                    "|FTP beendet,| 2 |neue Einträge|"}));
    datamanagerstate().newftpdata = false;
    run("saveandinformui");  // nothing changed since
    EXPECT_FALSE(datamanagerstate().newftpdata);
}

TEST_F(datamanagertest, devicenameandlists) {
    fakeread r("Alt");
    r.bottleblock(0, 3, 8, 1, 4);
    devdata("SN4", r);
    run("setcurrentdevicename", {"Neu, mit Komma"});
    EXPECT_EQ(currentdevicename(), "Neu, mit Komma");
    EXPECT_EQ(readfile(dir / "dev_SN4/devname.txt"), "Neu, mit Komma");
    EXPECT_EQ(call("getdatalistbottle"), "02-03-2022 08:00:00\n");
    EXPECT_EQ(call("getdatalistbottlewithcurrent"), "|aktuell|\n02-03-2022 08:00:00\n");
}

TEST_F(datamanagertest, programcommands) {
    fakeread r("Prog");
    r.regs[2 * (programbase(3) + programactiveoffset)] = 1;
    r.regs[2 * (programbase(3) + 10)] = 1;
    devdata("SN5", r);
    EXPECT_EQ(callstatus("getprogramactivestatus", {"3"}), 1);
    EXPECT_EQ(callstatus("getprogramactivestatus", {"4"}), 0);
    EXPECT_NE(call("getprograminfo", {"3"})->find("<td>|Zeit|</td>"), std::string::npos);

    const auto name = call("saveprogs");
    ASSERT_TRUE(name);
    EXPECT_EQ(*name, "progdata_sn5_prog.qvprg");
    const auto file = memfiles().data(*name);
    ASSERT_TRUE(file);
    const auto regs = unpackprogramfile(std::span(reinterpret_cast<const uint8_t*>(file->data()), file->size()));
    ASSERT_TRUE(regs);

    memblock block(2 * programdataregisters, 0);
    block[2 * (programbase(3) + 10 - regprogramdata)] = 5;
    block[2 * (programbase(3) + programactiveoffset - regprogramdata)] = 1;
    EXPECT_EQ(callstatus("loadsavedprogram", {}, {block}), 1);
    EXPECT_EQ(callstatus("getprogramactivestatus", {"3"}), 0);
    EXPECT_NE(call("getprograminfo", {"3"})->find("|Ereignis Menge analog|"), std::string::npos);
}

TEST_F(datamanagertest, configurationfiles) {
    devdata("SN6", fakeread("Cfg"));
    testsupport::writefile(dir / "dev_SN6/ip_config.cfg", "IP: 1.2.3.4\nM: 255.0.0.0\nG: 1.2.3.1\nD: 9.9.9.9\nDHCP aus\n");
    testsupport::writefile(dir / "dev_SN6/mail_cfg.cfg", "mail_serv: smtp.x\nmail_pass: cHc=\n");
    run("readipconfig");
    run("readmailconfig");
    EXPECT_EQ(currentdevice().ip.ip[3], 4u);
    EXPECT_EQ(currentdevice().mail.server, "smtp.x");
    EXPECT_EQ(currentdevice().mail.password, "pw");
}

TEST_F(datamanagertest, outcomesofopeningmergingandsaving) {
    fakeread r("Zulauf");
    r.event(false, 2, 1, 5, 2018, 10, 20, 30, 0, 1);
    outcomecounts before = outcomes().now();
    devdata("SN9", r);
    EXPECT_EQ(outcomes().now().since(before, outcome::mergesaved), 1u);

    // A write of the merge fails: the registers cannot replace a folder.
    std::filesystem::remove(dir / "dev_SN9/regs");
    std::filesystem::create_directories(dir / "dev_SN9/regs/x");
    before = outcomes().now();
    devdata("SN9", r);
    EXPECT_EQ(outcomes().now().since(before, outcome::mergefailed), 1u);
    EXPECT_EQ(outcomes().now().since(before, outcome::mergesaved), 0u);
    EXPECT_EQ(messages().back().substr(0, 41), "|Fehler beim Speichern der Gerätedaten| ");

    // FTP events: the save says whether they reached the device's day files.
    run("checkentry", {"SN9", "3", "5", "2018", "10", "20", "30", "0", "2", "1", "0", "0"});
    EXPECT_EQ(callstatus("saveandinformui", {"OTHER"}), 0);  // another device is open
    EXPECT_EQ(callstatus("saveandinformui", {"SN9"}), 1);
    EXPECT_TRUE(std::filesystem::exists(dir / "dev_SN9/log_20180503"));
    run("checkentry", {"SN9", "4", "5", "2018", "10", "20", "30", "0", "2", "1", "0", "0"});
    std::filesystem::create_directories(dir / "dev_SN9/log_20180504/x");
    EXPECT_EQ(callstatus("saveandinformui", {"SN9"}), 0);

    // A folder of the older naming ("-" kept) that cannot be merged in: the open says so, and the
    // folder stays for the next try.
    std::filesystem::create_directories(dir / "dev_SN-7");
    testsupport::writefile(dir / "dev_SN-7/bottlelog", "0,3,2,2022,8,0,0,1\n1,0,0,0,0,0,9,0,0,0,0\n");
    std::filesystem::create_directories(dir / "dev_SN_7/bottlelog/x");  // the joined one has no place
    statusmessages().clear();
    before = outcomes().now();
    run("openoffline", {"SN-7"});
    EXPECT_EQ(outcomes().now().since(before, outcome::mergefailed), 1u);
    EXPECT_EQ(messages().front(), "|Fehler: älteren Geräteordner nicht zusammengeführt| SN_7");
    EXPECT_TRUE(std::filesystem::exists(dir / "dev_SN-7/bottlelog"));
    EXPECT_EQ(currentdeviceserial(), "SN_7");

    // A folder that cannot be made.
    process().appdatadir = dir / "missing/parent";
    statusmessages().clear();
    before = outcomes().now();
    devdata("SN1", r);
    EXPECT_EQ(outcomes().now().since(before, outcome::folderfailed), 1u);
    EXPECT_EQ(messages(), (std::vector<std::string>{"|Fehler: Geräteordner nicht geöffnet| SN1"}));
}

TEST_F(datamanagertest, commandswithoutadevicechangenothing) {
    run("setcurrentdevicename", {"X"});
    run("saveandinformui");
    run("checkentry", {"", "1", "5", "2018", "10", "20", "30", "0", "2", "1", "0", "0"});
    run("devdata", {""});
    EXPECT_EQ(call("getdatalist"), "");
    EXPECT_FALSE(call("saveprogs"));
    EXPECT_TRUE(messages().empty());
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST_F(datamanagertest, settingsofthepages) {
    fakeread r("Set");
    for (int i = 0; i < 4; ++i) r.regs[2 * (320 + i)] = uint8_t(10 + i);  // the DHCP address
    r.regs[2 * 6271] = 32;
    r.regs[2 * 6272] = 32 + 1;  // other bits stay
    devdata("SN7", r);
    // Before the device's files came, the settings are marked as no device values.
    EXPECT_EQ(call("getipconfig"), "0.0.0.0\n0.0.0.0\n0.0.0.0\n0.0.0.0\n0\n10.11.12.13\n0\n");
    EXPECT_EQ(call("getmailconfig").value_or("").substr(8), "011" + std::string(27, '0') + "\n0\n");  // the flags are registers
    testsupport::writefile(dir / "dev_SN7/ip_config.cfg", "IP: 1.2.3.4\nM: 255.0.0.0\nG: 1.2.3.1\nD: 9.9.9.9\nDHCP: ein\n");
    testsupport::writefile(dir / "dev_SN7/mail_cfg.cfg", "mail_serv: smtp.x\nmail_pass: cHc=\nmail_msg: Hi\n");
    run("readipconfig");
    run("readmailconfig");
    EXPECT_EQ(call("getipconfig"), "1.2.3.4\n255.0.0.0\n1.2.3.1\n9.9.9.9\n1\n10.11.12.13\n1\n");
    EXPECT_EQ(call("setdhcp", {"0"}), "10.11.12.13");
    run("setipconfig", {"5.6.7.8", "255.255.0.0", "5.6.7.1", "1.1.1.1", "1"});
    EXPECT_EQ(call("getipconfig"), "5.6.7.8\n255.255.0.0\n5.6.7.1\n1.1.1.1\n1\n10.11.12.13\n1\n");

    std::string flags(30, '0');
    flags[1] = flags[2] = '1';
    EXPECT_EQ(call("getmailconfig"), "smtp.x\n\npw\n\n\n\n\nHi\n" + flags + "\n1\n");
    // '-' leaves a flag; '1' and '0' set and clear bit value 32 only.
    std::string change(30, '-');
    change[0] = '1';
    change[2] = '0';
    const std::string regs = call("setmailflags", {change}).value_or("");
    EXPECT_EQ(regs.substr(0, 9), "32,32,1,0");
    EXPECT_EQ(std::count(regs.begin(), regs.end(), ','), 29);
    EXPECT_EQ(currentdevice().regs[6270], 32);
    EXPECT_EQ(currentdevice().regs[6272], 1);
}

}  // namespace
}  // namespace velt
