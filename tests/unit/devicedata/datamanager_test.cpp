/*
 * Drives the data manager's commands and checks their answers, the files in the data folder, the
 * status messages and the outcome counts. The fixture steps the worker on the test thread, so
 * after a command has run the test may read the process-wide device record directly. Tests that
 * need a device first send a faked read, which opens or creates its folder and merges the read
 * into it; later commands then work on that open device. Counters outlive a test, so they are
 * compared with a value noted earlier. The closing test instead starts the real thread and checks
 * who may touch the record.
 */
#include "devicedata/datamanager.h"

#include <gtest/gtest.h>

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
    // The worker and folder are new for each test, but the record, the messages and the change
    // counters are not. Record and messages are cleared; the counters are just noted, and later
    // checks ask whether they moved on from here.
    void SetUp() override {
        process().appdatadir = dir.path();
        registerdatamanagercommands(w);
        currentdevice().reset();  // the record is process-wide
        statusmessages().clear();
        dataseen = datamanagerstate().newdata.now();
        ftpseen = datamanagerstate().newftpdata.now();
    }

    // Posts the command and runs rounds until the queue is empty; its answer.
    template <typename C>
    std::optional<typename C::result> run(C c) {
        const ticket<typename C::result> t = w.post(std::move(c));
        // Ends at the first round that reports no work. The bound of 1000 keeps a command that
        // goes on producing work from hanging the test.
        for (int i = 0; i < 1000 && w.runround(); ++i) {
        }
        // A command left without an answer is reported by name here; otherwise a failed comparison
        // in the caller would be hard to trace to its command.
        EXPECT_TRUE(t.ready()) << C::name;
        return t.get();
    }

    // Hands over what one full read yields: the registers, two logs and the bottles. The answer
    // tells whether the merge was stored, so a failing write gives false even though the command
    // itself ran.
    std::optional<bool> devdata(const std::string& serial, const fakeread& r) {
        return run(cmd::devdata{serial, {r.regs, r.log1, r.log2, r.bottles}});
    }

    // An FTP log entry in May 2018 at 10:20:30. With equal arguments two calls give equal entries,
    // which the duplicate check relies on; the defaults are P0 = 0 and P1 = 1.
    static cmd::checkentry entry(std::string serial, int day, int p0 = 0, int p1 = 1) {
        return cmd::checkentry{std::move(serial), logfilerecord{day, 5, 2018, 10, 20, 30, p0, 2, p1, 0, 0}};
    }

    // Message texts without their time table.
    std::vector<std::string> messages() {
        std::vector<std::string> out;
        for (const std::string& l : statusmessages().lines()) {
            // The text is taken from behind the first time cell up to the last table end, so
            // markup inside a message stays in the result.
            const std::string head = "&nbsp;</td><td>";
            const size_t from = l.find(head);
            const size_t to = l.rfind("</td></tr></table>");
            out.push_back(l.substr(from + head.size(), to - from - head.size()));
        }
        return out;
    }

    // Members are destroyed in reverse order, so the worker is gone before the folder it writes
    // to.
    tempfolder dir;
    datamanagerworker w{"datamanagerthread", "data"};
    // changedsince has to move the value it is given forward: the FTP test asks twice with the
    // same variable and expects false the second time, when nothing was saved in between.
    uint64_t dataseen = 0, ftpseen = 0;
};

TEST_F(datamanagertest, devdataofanewdevicethenknownevents) {
    fakeread r("Zulauf");
    r.event(false, 2, 1, 5, 2018, 10, 20, 30, 0, 1);
    r.event(false, 6, 3, 5, 2018, 8, 0, 0, 0);
    EXPECT_EQ(devdata("SN9", r), true);
    // Two messages in this order: the folder was created, then the two events of the read counted
    // as new.
    EXPECT_EQ(messages(), (std::vector<std::string>{"|Gerät| SN9 |angelegt|", "2 |neue Datensätze|"}));
    EXPECT_TRUE(datamanagerstate().newdata.changedsince(dataseen));
    EXPECT_EQ(currentdeviceserial(), "SN9");
    EXPECT_EQ(currentdevicename(), "Zulauf");
    // Days are written month first and listed newest first, so 3 May 2018 comes out as 05-03-2018
    // above 1 May.
    EXPECT_EQ(run(cmd::getdatalist{}), "05-03-2018\n05-01-2018\n");

    statusmessages().clear();
    devdata("SN9", r);
    EXPECT_TRUE(messages().empty());  // nothing new: no message

    EXPECT_EQ(run(cmd::openoffline{"SN9"}), true);
    EXPECT_TRUE(datamanagerstate().newdata.changedsince(dataseen));
    const auto m = messages();
    ASSERT_EQ(m.size(), 4u);
    // The 35 counts bytes, and ä and ö take two each in UTF-8, so the cut falls right behind the
    // opening bracket. What follows it is not compared.
    EXPECT_EQ(m[0].substr(0, 35), "|Gerät| SN9 \"Zulauf\" |geöffnet| (");
    // The counts come from the files the first read left behind: two events, and neither bottles
    // nor program starts.
    EXPECT_EQ(m[1], "2 |Logeinträge geladen|");
    EXPECT_EQ(m[2], "0 |Flaschenlogeinträge geladen|");
    EXPECT_EQ(m[3], "0 |Programmstarteinträge geladen|");
}

TEST_F(datamanagertest, regdataonlyforthecurrentdevice) {
    fakeread r("Name1");
    devdata("SN1", r);
    fakeread other("Name2");
    // Changes the first byte of the image, so one byte of the regs file shows whether it was
    // replaced.
    other.regs[0] = 0x42;
    // SN1 is open, so registers sent for SN2 are refused and must not end up in the file of SN1.
    EXPECT_EQ(run(cmd::regdata{"SN2", other.regs}), false);
    EXPECT_EQ(readfile(dir / "dev_SN1/regs")[0], 0);
    EXPECT_EQ(run(cmd::regdata{"SN1", other.regs}), true);
    EXPECT_EQ(readfile(dir / "dev_SN1/regs")[0], 0x42);
}

TEST_F(datamanagertest, ftpentriescheckedsavedandcounted) {
    devdata("SN3", fakeread("A"));
    statusmessages().clear();
    // Restarts the count that lognewftpentries reports at the end; without it, entries counted
    // earlier could be included.
    run(cmd::resetnewentries{});
    run(entry("SN3", 1));
    // Differs from the entry before in P0 alone, which is enough to make it an event of its own.
    run(entry("SN3", 1, 1));
    run(entry("SN3", 1, 1));                 // known
    run(entry("OTHER", 2));                  // another device
    // A day file keeps P1 in two bytes, so 65535 is the largest value that fits.
    run(entry("SN3", 2, 0, 70000));          // P1 does not fit a day file
    // No month has a day 32, so this entry is dropped and adds nothing to the count.
    run(entry("SN3", 32));
    EXPECT_FALSE(readfile(dir / "dev_SN3/log_20180501").size());  // not saved before saveandinformui
    EXPECT_EQ(run(cmd::saveandinformui{}), true);
    // Two accepted entries of 11 bytes each; the known, foreign and out-of-range ones left no
    // trace.
    EXPECT_EQ(readfile(dir / "dev_SN3/log_20180501").size(), 22u);
    EXPECT_TRUE(datamanagerstate().newftpdata.changedsince(ftpseen));
    run(cmd::lognewftpentries{});
    EXPECT_EQ(messages(), (std::vector<std::string>{"|FTP-Daten vom| 01.05.2018 |gelesen|",
                                                    "|FTP beendet,| 2 |neue Einträge|"}));
    run(cmd::saveandinformui{});  // nothing changed since
    EXPECT_FALSE(datamanagerstate().newftpdata.changedsince(ftpseen));
}

TEST_F(datamanagertest, devicenameandlists) {
    fakeread r("Alt");
    r.bottleblock(0, 3, 8, 1, 4);
    devdata("SN4", r);
    // The comma matters because other files of the folder separate fields with it; the name must
    // come back uncut.
    EXPECT_EQ(run(cmd::setcurrentdevicename{"Neu, mit Komma"}), true);
    EXPECT_EQ(currentdevicename(), "Neu, mit Komma");
    EXPECT_EQ(readfile(dir / "dev_SN4/devname.txt"), "Neu, mit Komma");
    using list = cmd::getdatalist::list;
    // The faked bottle block lies on 3 February 2022 at 8 o'clock, again written month first.
    EXPECT_EQ(run(cmd::getdatalist{list::bottles}), "02-03-2022 08:00:00\n");
    // This variant puts a line for the current set above the stored ones.
    EXPECT_EQ(run(cmd::getdatalist{list::bottleswithcurrent}), "|aktuell|\n02-03-2022 08:00:00\n");
}

TEST_F(datamanagertest, programcommands) {
    fakeread r("Prog");
    // The image holds two bytes per register, low byte first, so byte 2 * n sets register n to a
    // small value.
    r.regs[2 * (programbase(3) + programactiveoffset)] = 1;
    r.regs[2 * (programbase(3) + 10)] = 1;
    devdata("SN5", r);
    EXPECT_EQ(run(cmd::getprogramactivestatus{3}), true);
    EXPECT_EQ(run(cmd::getprogramactivestatus{4}), false);
    // Register 10 of the program is 1 here, which shows as the time row. value_or turns a missing
    // answer into a failed search instead of an access to an empty optional.
    EXPECT_NE(run(cmd::getprograminfo{3}).value_or("").find("<td>|Zeit|</td>"), std::string::npos);

    const auto name = run(cmd::saveprogs{});
    ASSERT_TRUE(name && !name->empty());
    // The name is built from the serial and the device name, both in lower case.
    EXPECT_EQ(*name, "progdata_sn5_prog.qvprg");
    const auto file = memfiles().data(*name);
    ASSERT_TRUE(file);
    // Unpacking the file again proves that what was stored has the form a later load expects.
    const auto regs = unpackprogramfile(std::span(reinterpret_cast<const uint8_t*>(file->data()), file->size()));
    ASSERT_TRUE(regs);

    // The block starts at register regprogramdata, not at 0, so device register numbers are
    // reduced by that before they are doubled to a byte position.
    memblock block(2 * programdataregisters, 0);
    block[2 * (programbase(3) + 10 - regprogramdata)] = 5;
    block[2 * (programbase(3) + programactiveoffset - regprogramdata)] = 1;
    EXPECT_EQ(run(cmd::loadsavedprogram{block}), true);
    // The block marks program 3 as active, yet after loading it must be inactive. Its content does
    // arrive: register 10 goes from 1 to 5, and the information now names a different start
    // condition.
    EXPECT_EQ(run(cmd::getprogramactivestatus{3}), false);
    EXPECT_NE(run(cmd::getprograminfo{3}).value_or("").find("|Ereignis Menge analog|"), std::string::npos);
}

TEST_F(datamanagertest, configurationfiles) {
    devdata("SN6", fakeread("Cfg"));
    // The address labels are shortened to one letter here and written out in the parser's own
    // tests, so their wording must not matter.
    testsupport::writefile(dir / "dev_SN6/ip_config.cfg", "IP: 1.2.3.4\nM: 255.0.0.0\nG: 1.2.3.1\nD: 9.9.9.9\nDHCP aus\n");
    testsupport::writefile(dir / "dev_SN6/mail_cfg.cfg", "mail_serv: smtp.x\nmail_pass: cHc=\n");
    run(cmd::readipconfig{});
    run(cmd::readmailconfig{});
    EXPECT_EQ(currentdevice().ip.ip[3], 4u);
    EXPECT_EQ(currentdevice().mail.server, "smtp.x");
    // The password is Base64 in the file and plain text in the record.
    EXPECT_EQ(currentdevice().mail.password, "pw");
}

TEST_F(datamanagertest, outcomesofopeningmergingandsaving) {
    fakeread r("Zulauf");
    r.event(false, 2, 1, 5, 2018, 10, 20, 30, 0, 1);
    // The outcome counts are never reset here, so each step takes a new snapshot and looks at the
    // difference.
    outcomecounts before = outcomes().now();
    devdata("SN9", r);
    EXPECT_EQ(outcomes().now().since(before, outcome::mergesaved), 1u);

    // A write of the merge fails: the registers cannot replace a folder.
    std::filesystem::remove(dir / "dev_SN9/regs");
    // The file had to go first, as no folder can be made where a file stands. The x inside keeps
    // the folder from being empty, so neither a rename onto it nor a plain remove gets past it.
    std::filesystem::create_directories(dir / "dev_SN9/regs/x");
    before = outcomes().now();
    EXPECT_EQ(devdata("SN9", r), false);  // the answer says so, whoever else watches
    EXPECT_EQ(outcomes().now().since(before, outcome::mergefailed), 1u);
    EXPECT_EQ(outcomes().now().since(before, outcome::mergesaved), 0u);
    EXPECT_EQ(messages().back().substr(0, 41), "|Fehler beim Speichern der Gerätedaten| ");

    // FTP events: the save says whether they reached the device's day files.
    run(entry("SN9", 3));
    // The entry waits in the record of SN9: a save asked for another serial answers false and
    // loses nothing, and the next call writes the day file.
    EXPECT_EQ(run(cmd::saveandinformui{"OTHER"}), false);  // another device is open
    EXPECT_EQ(run(cmd::saveandinformui{"SN9"}), true);
    EXPECT_TRUE(std::filesystem::exists(dir / "dev_SN9/log_20180503"));
    run(entry("SN9", 4));
    // Blocks the day file of 4 May alone, so the entry is accepted but its save fails.
    std::filesystem::create_directories(dir / "dev_SN9/log_20180504/x");
    EXPECT_EQ(run(cmd::saveandinformui{"SN9"}), false);

    // A folder of the older naming ("-" kept) that cannot be merged in: the open says so, and the
    // folder stays for the next try.
    std::filesystem::create_directories(dir / "dev_SN-7");
    testsupport::writefile(dir / "dev_SN-7/bottlelog", "0,3,2,2022,8,0,0,1\n1,0,0,0,0,0,9,0,0,0,0\n");
    std::filesystem::create_directories(dir / "dev_SN_7/bottlelog/x");  // the joined one has no place
    statusmessages().clear();
    before = outcomes().now();
    // The serial is turned into SN_7 before the folder is chosen, and the messages and the record
    // use that form too. The device opens although the merge failed.
    run(cmd::openoffline{"SN-7"});
    EXPECT_EQ(outcomes().now().since(before, outcome::mergefailed), 1u);
    EXPECT_EQ(messages().front(), "|Fehler: älteren Geräteordner nicht zusammengeführt| SN_7");
    EXPECT_TRUE(std::filesystem::exists(dir / "dev_SN-7/bottlelog"));
    EXPECT_EQ(currentdeviceserial(), "SN_7");

    // A folder that cannot be made.
    process().appdatadir = dir / "missing/parent";
    statusmessages().clear();
    before = outcomes().now();
    // The parent folders are not created along the way, so opening fails before there is anything
    // to merge.
    EXPECT_EQ(devdata("SN1", r), false);
    EXPECT_EQ(outcomes().now().since(before, outcome::folderfailed), 1u);
    // The folder error stands alone; no save error follows it.
    EXPECT_EQ(messages(), (std::vector<std::string>{"|Fehler: Geräteordner nicht geöffnet| SN1"}));
}

TEST_F(datamanagertest, commandswithoutadevicechangenothing) {
    EXPECT_EQ(run(cmd::setcurrentdevicename{"X"}), false);
    EXPECT_EQ(run(cmd::saveandinformui{}), false);
    // An empty serial must not pass as that of the current device while none is open.
    run(entry("", 1));
    EXPECT_EQ(run(cmd::devdata{}), false);
    // The lists and the file name answer with an empty text, not with a missing answer, so a
    // caller still gets a result.
    EXPECT_EQ(run(cmd::getdatalist{}), "");
    EXPECT_EQ(run(cmd::saveprogs{}), "");
    EXPECT_TRUE(messages().empty());
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST_F(datamanagertest, settingsofthepages) {
    fakeread r("Set");
    for (int i = 0; i < 4; ++i) r.regs[2 * (320 + i)] = uint8_t(10 + i);  // the DHCP address
    r.regs[2 * 6271] = 32;
    // Flag i sits in register 6270 + i as bit value 32, so flags 1 and 2 are set here. The extra 1
    // shows later whether clearing the flag spares the other bits.
    r.regs[2 * 6272] = 32 + 1;  // other bits stay
    devdata("SN7", r);
    // Before the device's files came, the settings are marked as no device values.
    const auto before = run(cmd::getipconfig{});
    ASSERT_TRUE(before);
    EXPECT_FALSE(before->ip.fromdevice);
    EXPECT_EQ(before->ip.ip, (ipv4{0, 0, 0, 0}));
    EXPECT_EQ(before->assigned, (ipv4{10, 11, 12, 13}));
    const auto unread = run(cmd::getmailconfig{});
    ASSERT_TRUE(unread);
    EXPECT_FALSE(unread->mail.fromdevice);
    EXPECT_TRUE(unread->flags[1] && unread->flags[2] && !unread->flags[0]);  // the flags are registers
    testsupport::writefile(dir / "dev_SN7/ip_config.cfg", "IP: 1.2.3.4\nM: 255.0.0.0\nG: 1.2.3.1\nD: 9.9.9.9\nDHCP: ein\n");
    testsupport::writefile(dir / "dev_SN7/mail_cfg.cfg", "mail_serv: smtp.x\nmail_pass: cHc=\nmail_msg: Hi\n");
    run(cmd::readipconfig{});
    run(cmd::readmailconfig{});
    const ipv4 assigned{10, 11, 12, 13};
    auto ip = run(cmd::getipconfig{});
    ASSERT_TRUE(ip);
    EXPECT_EQ(ip->ip.ip, (ipv4{1, 2, 3, 4}));
    EXPECT_EQ(ip->ip.subnet, (ipv4{255, 0, 0, 0}));
    EXPECT_EQ(ip->ip.gateway, (ipv4{1, 2, 3, 1}));
    EXPECT_EQ(ip->ip.dns, (ipv4{9, 9, 9, 9}));
    EXPECT_TRUE(ip->ip.dhcp);
    EXPECT_TRUE(ip->ip.fromdevice);
    EXPECT_EQ(ip->assigned, assigned);
    // Answers with the address from registers 320 to 323, not with the one from the settings file.
    EXPECT_EQ(run(cmd::setdhcp{false}), assigned);
    const ipconfig typed{{5, 6, 7, 8}, {255, 255, 0, 0}, {5, 6, 7, 1}, {1, 1, 1, 1}, true};
    // DHCP was just switched off, so finding it on afterwards shows that the typed settings
    // replaced the whole set.
    run(cmd::setipconfig{typed});
    ip = run(cmd::getipconfig{});
    ASSERT_TRUE(ip);
    EXPECT_EQ(ip->ip.ip, typed.ip);
    EXPECT_EQ(ip->ip.dns, typed.dns);
    EXPECT_TRUE(ip->ip.dhcp);
    EXPECT_TRUE(ip->ip.fromdevice);  // still the device's settings, as typed

    const auto mail = run(cmd::getmailconfig{});
    ASSERT_TRUE(mail);
    EXPECT_EQ(mail->mail.server, "smtp.x");
    EXPECT_EQ(mail->mail.password, "pw");
    EXPECT_EQ(mail->mail.testtext, "Hi");
    EXPECT_TRUE(mail->mail.fromdevice);
    for (size_t i = 0; i < mail->flags.size(); ++i) EXPECT_EQ(mail->flags[i], i == 1 || i == 2) << i;
    // keep leaves a flag; on and off set and clear bit value 32 only.
    cmd::setmailflags change;
    change.flags[0] = cmd::setmailflags::change::on;
    change.flags[2] = cmd::setmailflags::change::off;
    // Register by register: 0 becomes 32, 32 is kept, 33 loses its 32 and leaves 1, and 0 is kept.
    // Entries not set in the change stay at keep.
    const auto regs = run(change);
    ASSERT_TRUE(regs);
    EXPECT_EQ((*regs)[0], 32);
    EXPECT_EQ((*regs)[1], 32);
    EXPECT_EQ((*regs)[2], 1);
    EXPECT_EQ((*regs)[3], 0);
    EXPECT_EQ(currentdevice().regs[6270], 32);
    EXPECT_EQ(currentdevice().regs[6272], 1);
}

#if defined(VELT_CHECKED) && !defined(__SANITIZE_THREAD__)
// While the data manager's thread runs, the record is that thread's: another thread that takes
// it ends the program, so a page or a test that reads it behind the thread's back is found.
TEST(datamanagerthread, therecordisthethreadsonlywhileitruns) {
    // This style runs the test program anew for the child instead of only forking it, which suits
    // a statement that starts a thread.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The wait is needed because the owner is known only once the loop has noted its thread id;
    // without it the access could come too early to be refused. The expected text is a regular
    // expression, hence the escaped brackets.
    EXPECT_DEATH(
        {
            workers::datamanager().start();
            while (workers::datamanager().loopthread() == std::thread::id()) std::this_thread::yield();
            currentdevice();
        },
        "currentdevice\\(\\) used off datamanagerthread");
}
#endif

}  // namespace
}  // namespace velt
