// The FTP read sequence against a real FTP server, driven round by round as the FTP thread
// drives it, with what it posts to the data manager and the status messages as outcome.
#include "ftp/ftpthread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "devicedata/datamanager.h"
#include "foundation/log.h"
#include "foundation/outcomes.h"
#include "foundation/threads.h"

#include "ftp/ftpenv.h"
#include "ftp/localcopy.h"
#include "integration/ftp/ftpserverprocess.h"
#include "integration/ftp/workerprobe.h"

namespace velt {
namespace {

using testing::ftpserverprocess;
using testsupport::tempfolder;

// The serial number names the local folder, dev_4711, and leads the arguments of each checkentry
// command.
constexpr const char* serial = "4711";

// Four lines but three events. The first two share one second, which makes the running number in
// checkentry count 0 and then 1.
const std::string dayone =
    "log[1];01.05.2018;10:20:30;2;1;0;0\r\n"
    "log[2];01.05.2018;10:20:30;9;3;0;0\r\n"
    "log[3];01.05.2018;11:00:00;0;0;0;0\r\n"  // code 0: skipped, the file stays valid
    "log[4];01.05.2018;12:00:00;3;1;0;0\r\n";
const std::string daytwo = "log[5];02.05.2018;08:00:00;6;0;0;0\r\n";

class ftpsynctest : public ::testing::Test {
protected:
    void SetUp() override { probe.start(data.path()); }

    void startserver(const std::vector<std::string>& options = {}) {
        server = std::make_unique<ftpserverprocess>(device.path(), options);
        ASSERT_NE(server->port, 0) << "ftp server did not start";
        // The server takes a free port, a new one for each start, so the FTP side has to be told
        // before a read begins.
        probe.setftpport(server->port);
    }

    // A read handed to the worker as its thread would; its ticket.
    static ticket<bool> start(ftpworker& worker, const cmd::ftpread& c) {
        auto [t, a] = maketicket<bool>();
        // The answering end moves into the worker while the caller keeps the ticket. The login
        // already takes place in this call: afterwards the client is logged in, or the step is
        // idle because the login was refused.
        worker.read(c, std::move(a));
        return t;
    }

    // One read and then rounds until the sequence is idle again; its answer.
    std::optional<bool> read(const std::string& host = "127.0.0.1", size_t logfilebytes = ftpclient::maxfile) {
        // Each read gets a new worker, so a second read can know of the first only through the
        // files in the data folder.
        ftpworker worker;
        // Short time-outs, so that a test of a failing transfer or a silent server does not take
        // long.
        worker.sync().idlems = 1000;
        worker.sync().logfilebytes = logfilebytes;
        worker.client().replytimeout = 2000;
        const ticket<bool> t = start(worker, {host, ftpserverprocess::user, ftpserverprocess::password, serial, {}});
        // The bound of 1000 rounds turns a sequence that never becomes idle into a failed
        // expectation instead of a hanging test.
        for (int round = 0; round < 1000 && worker.current() != ftpworker::step::idle; ++round) worker.periodic();
        EXPECT_EQ(worker.current(), ftpworker::step::idle);
        // Being idle is not enough: the read must also have answered its ticket by then.
        EXPECT_TRUE(t.ready());
        return t.get();
    }

    std::string folder() const { return data.path() + "/dev_" + serial; }
    // A local copy has a longer name than the remote file, so iscopyof has to match the two. The
    // directory iterator throws when the device's folder does not exist, so call this only after a
    // read that created it.
    std::vector<std::string> copiesof(const std::string& remote) const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(folder()))
            if (iscopyof(e.path().filename().string(), remote)) names.push_back(e.path().filename().string());
        return names;
    }
    // Matches the start of a line only, so a longer prefix narrows the count:
    // "checkentry=4711,1,5," counts the events of 1 May and no others.
    size_t count(const std::vector<std::string>& lines, const std::string& prefix) const {
        return size_t(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(prefix); }));
    }

    tempfolder data;    // the program's data folder
    tempfolder device;  // what the device's FTP server serves
    // Declared after device and so destroyed before it: the server has stopped by the time the
    // folder it serves goes away.
    std::unique_ptr<ftpserverprocess> server;
    testing::workerprobe probe;
};

TEST_F(ftpsynctest, firstReadFetchesConfigurationAndAllLogFiles) {
    device.write("ip_config.cfg", "IP: 192.168.1.20\r\n");
    device.write("mail_cfg.cfg", "mail_serv: smtp.example.org\r\n");
    device.write("LOG/log_20180501.csv", dayone);
    device.write("LOG/log_20180502.csv", daytwo);
    // Lies among the log files without being one, to show that the read picks by name; no copy of
    // it may appear.
    device.write("LOG/notes.txt", "not a log file");
    startserver();
    read();

    EXPECT_EQ(data.read("dev_4711/ip_config.cfg"), "IP: 192.168.1.20\r\n");
    EXPECT_EQ(data.read("dev_4711/mail_cfg.cfg"), "mail_serv: smtp.example.org\r\n");
    // The mail configuration holds the device's mail password.
    EXPECT_EQ(std::filesystem::status(folder() + "/mail_cfg.cfg").permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    ASSERT_EQ(copiesof("log_20180501.csv").size(), 1u);
    EXPECT_EQ(data.read("dev_4711/" + copiesof("log_20180501.csv")[0]), dayone);
    EXPECT_EQ(copiesof("notes.txt").size(), 0u);

    auto posted = probe.datamanagercommands();
    // After the serial come day, month, year, hour, minute, second, the running number within that
    // second, the code and its three values. The first line of dayone, at 10:20:30 with 2;1;0;0,
    // becomes 10,20,30,0,2,1,0,0. Each file closes with its own saveandinformui, and
    // lognewftpentries comes once at the very end.
    std::vector<std::string> expected = {
        "readipconfig",
        "readmailconfig",
        "resetnewentries",
        "checkentry=4711,1,5,2018,10,20,30,0,2,1,0,0",
        "checkentry=4711,1,5,2018,10,20,30,1,9,3,0,0",
        "checkentry=4711,1,5,2018,12,0,0,0,3,1,0,0",
        "saveandinformui=4711",
        "checkentry=4711,2,5,2018,8,0,0,0,6,0,0,0",
        "saveandinformui=4711",
        "lognewftpentries",
    };
    // Comparing the whole list also checks the order and that nothing else was posted.
    EXPECT_EQ(posted, expected);
    auto status = probe.statusmessages();
    EXPECT_EQ(count(status, "ip_config.cfg ok"), 1u);
    EXPECT_EQ(count(status, "mail_cfg.cfg ok"), 1u);
    EXPECT_EQ(count(status, "|FTP-Verbindung ok|"), 1u);
}

TEST_F(ftpsynctest, unchangedFilesAreNotFetchedAgainAndChangedOnesReplaceTheirCopy) {
    device.write("LOG/log_20180501.csv", dayone);
    device.write("LOG/log_20180502.csv", daytwo);
    startserver();
    read();
    // Three events from dayone and one from daytwo.
    ASSERT_EQ(count(probe.datamanagercommands(), "checkentry="), 4u);

    read();
    // Each call hands over the commands posted since the call before, so the counts here belong to
    // the second read alone.
    auto second = probe.datamanagercommands();
    EXPECT_EQ(count(second, "checkentry="), 0u);
    EXPECT_EQ(count(second, "saveandinformui"), 0u);
    EXPECT_EQ(count(second, "lognewftpentries"), 1u);

    // The device appends an event: the new size names a new copy, which replaces the old one.
    const std::string grown = daytwo + "log[6];02.05.2018;09:00:00;6;0;0;0\r\n";
    device.write("LOG/log_20180502.csv", grown);
    read();
    auto third = probe.datamanagercommands();
    // The changed file is merged as a whole, so the event already known from the first read is
    // posted again beside the new one; dropping duplicates is left to the data manager.
    EXPECT_EQ(count(third, "checkentry=4711,2,5,2018,"), 2u);
    EXPECT_EQ(count(third, "checkentry=4711,1,5,2018,"), 0u);
    auto copies = copiesof("log_20180502.csv");
    ASSERT_EQ(copies.size(), 1u);
    // The copy's name begins with the file size. Both lines are 36 bytes long, so the new copy
    // starts with "72_" and the old one with "36_" must be gone.
    EXPECT_TRUE(copies[0].starts_with(std::to_string(grown.size()) + "_")) << copies[0];
    EXPECT_EQ(copiesof("log_20180501.csv").size(), 1u);
}

TEST_F(ftpsynctest, fileWithABadLineIsRetriedThenReportedAndNotMerged) {
    // The added line has six fields where the others have seven.
    device.write("LOG/log_20180501.csv", dayone + "log[9];01.05.2018;13:00:00;6;0;0\r\n");
    device.write("LOG/log_20180502.csv", daytwo);
    startserver();
    read();

    auto status = probe.statusmessages();
    // One message for the file, however many times it was fetched.
    EXPECT_EQ(count(status, "|FTP Fehler| log_20180501.csv"), 1u);
    EXPECT_EQ(copiesof("log_20180501.csv").size(), 0u);
    auto posted = probe.datamanagercommands();
    // The valid lines before the bad one are not posted either, so a file is checked to its end
    // before any of its events goes out.
    EXPECT_EQ(count(posted, "checkentry=4711,1,5,"), 0u);
    // The sequence goes on with the next file.
    EXPECT_EQ(count(posted, "checkentry=4711,2,5,"), 1u);
    EXPECT_EQ(count(posted, "lognewftpentries"), 1u);
}

// A log file that never ends is a failed file once it passes the bound, not one to fetch again
// and again; the configuration files have a bound of their own.
TEST_F(ftpsynctest, endlessFilesStopAtTheirBoundAndTheReadGoesOn) {
    device.write("ip_config.cfg", "IP: 192.168.1.20\r\n");
    device.write("LOG/log_20180501.csv", dayone);
    device.write("LOG/log_20180502.csv", daytwo);
    startserver({"--endless", "log_20180501.csv", "--endless", "ip_config.cfg"});
    // The counters run on through the whole test program, so a test looks at the difference from a
    // snapshot and not at the totals.
    const outcomecounts before = outcomes().now();
    // One failed file is enough to make the answer false, even though the second day is still
    // merged below.
    EXPECT_EQ(read("127.0.0.1", 200000), std::optional<bool>(false));
    // What arrived before the bound was reached must not be left behind as a configuration file.
    EXPECT_FALSE(std::filesystem::exists(folder() + "/ip_config.cfg"));
    const auto status = probe.statusmessages();
    EXPECT_EQ(count(status, "|FTP Fehler| log_20180501.csv"), 1u);
    EXPECT_EQ(count(status, "ip_config.cfg ok"), 0u);
    EXPECT_EQ(copiesof("log_20180501.csv").size(), 0u);
    auto posted = probe.datamanagercommands();
    EXPECT_EQ(count(posted, "checkentry=4711,1,5,"), 0u);
    EXPECT_EQ(count(posted, "checkentry=4711,2,5,"), 1u);
    EXPECT_EQ(count(posted, "lognewftpentries"), 1u);
    // Counted once per read, although two files failed in it.
    EXPECT_EQ(outcomes().now().since(before, outcome::syncfailed), 1u);
}

TEST_F(ftpsynctest, remoteNamesBecomeSafeLocalNames) {
    // The literal is split because a hex escape takes in every hex digit that follows, and the "d"
    // would otherwise become part of it. The two bytes are the letter ü in UTF-8.
    device.write("LOG/log_S\xc3\xbc" "d...csv", daytwo);
    startserver();
    read();
    auto copies = copiesof("log_S\xc3\xbc" "d...csv");
    ASSERT_EQ(copies.size(), 1u);
    // The capital S becomes small and ü becomes "ue"; the dots stay as they are.
    EXPECT_TRUE(copies[0].ends_with("_log_sued...csv")) << copies[0];
    EXPECT_EQ(count(probe.datamanagercommands(), "checkentry="), 1u);
}

TEST_F(ftpsynctest, consolePortOfTheHostIsNotTheFtpPort) {
    device.write("LOG/log_20180502.csv", daytwo);
    startserver();
    // 2323 has to be cut off the host. The server listens on the port given to the probe, so a
    // login at 2323 would bring no event.
    read("127.0.0.1:2323");
    EXPECT_EQ(count(probe.datamanagercommands(), "checkentry="), 1u);
}

TEST_F(ftpsynctest, passwordWithACommaLogsIn) {
    device.write("LOG/log_20180502.csv", daytwo);
    // This second --password overrides the default one. The comma shows that the password reaches
    // the login in one piece and is not split as a list would be.
    server = std::make_unique<ftpserverprocess>(device.path(), std::vector<std::string>{"--password", "a,b"});
    ASSERT_NE(server->port, 0);
    probe.setftpport(server->port);
    ftpworker worker;
    start(worker, {"127.0.0.1", "admin", "a,b", serial, {}});
    // Checked before any round has run, as the login is part of start.
    EXPECT_TRUE(worker.client().loggedin);
    for (int round = 0; round < 1000 && worker.current() != ftpworker::step::idle; ++round) worker.periodic();
    ASSERT_EQ(worker.current(), ftpworker::step::idle);
    EXPECT_EQ(count(probe.datamanagercommands(), "checkentry=4711,"), 1u);
}

TEST_F(ftpsynctest, failedLoginIsReported) {
    startserver();
    ftpworker worker;
    // After a refused password the client goes on waiting for another reply, so this time-out sets
    // how long the test takes.
    worker.client().replytimeout = 500;
    const outcomecounts before = outcomes().now();
    start(worker, {"127.0.0.1", "admin", "wrong", serial, {}});
    // No call of periodic is needed: a refused login ends the read inside start.
    EXPECT_EQ(worker.current(), ftpworker::step::idle);
    EXPECT_EQ(count(probe.statusmessages(), "|Fehler FTP-Verbindung|"), 1u);
    EXPECT_EQ(outcomes().now().since(before, outcome::syncfailed), 1u);
}

TEST_F(ftpsynctest, passwordsNeverReachTheProgramLog) {
    device.write("LOG/log_20180502.csv", daytwo);
    startserver();
    // The flag is global, so it is cleared again below; otherwise the tests that follow would
    // write logs too.
    filelogging = true;
    read();
    ftpworker refused;
    refused.client().replytimeout = 300;
    // A refused login takes another path through the client than the accepted one above, and it
    // must not log its password either.
    EXPECT_EQ(start(refused, {"127.0.0.1", "admin", "wr0ngpassw0rd", serial, {}}).get(), false);
    filelogging = false;
    // The log is closed before it is read back.
    closelogfile();

    std::string log;
    for (const auto& e : std::filesystem::directory_iterator(data.path() + "/log")) log += data.read("log/" + e.path().filename().string());
    // Without this check and the next one, an empty log would pass the two searches for passwords
    // below.
    ASSERT_NE(log.find("ftpc"), std::string::npos) << "nothing was logged";
    EXPECT_NE(log.find("error password"), std::string::npos);
    EXPECT_EQ(log.find(ftpserverprocess::password), std::string::npos);
    EXPECT_EQ(log.find("wr0ngpassw0rd"), std::string::npos);
}

TEST_F(ftpsynctest, sendfileStoresTheFileInTheRoot) {
    device.write("LOG/log_20180502.csv", daytwo);
    startserver();
    data.write("tmp/ip_config.cfg", "IP: 10.0.0.2\r\n");
    ftpworker worker;
    start(worker, {"127.0.0.1", "admin", ftpserverprocess::password, serial, {}});
    // In the middle of a read, after the directory was entered.
    for (int round = 0; round < 1000 && worker.current() != ftpworker::step::listing; ++round) worker.periodic();
    // The read has to be stopped half-way here, because the test is about sending a file while a
    // session is in use.
    ASSERT_EQ(worker.current(), ftpworker::step::listing);
    ASSERT_TRUE(worker.sendfile(data.path() + "/tmp/ip_config.cfg"));
    // The file must land in the root although the read had already entered the log directory.
    EXPECT_EQ(device.read("ip_config.cfg"), "IP: 10.0.0.2\r\n");
    EXPECT_EQ(count(probe.statusmessages(), "|gesendet|: ip_config.cfg"), 1u);
    // The read goes on with its own session.
    for (int round = 0; round < 1000 && worker.current() != ftpworker::step::idle; ++round) worker.periodic();
    ASSERT_EQ(worker.current(), ftpworker::step::idle);
    // The one event of daytwo arrives, so sending the file did not end or disturb the read.
    EXPECT_EQ(count(probe.datamanagercommands(), "checkentry="), 1u);

    // A local file that cannot be read gives false and a message with the bare file name, without
    // its folder.
    EXPECT_FALSE(worker.sendfile(data.path() + "/tmp/missing.cfg"));
    EXPECT_EQ(count(probe.statusmessages(), "|Fehler|: missing.cfg"), 1u);
}

TEST_F(ftpsynctest, resetwebserverGoesOnToTheCommunicator) {
    // The thread is registered but not started, so the posted command waits until runround below
    // handles it on the test's own thread.
    registerftpthread();
    const ticket<done> handed = workers::ftp().post(cmd::resetwebserver{});
    EXPECT_TRUE(workers::ftp().runround());
    EXPECT_TRUE(handed.get());
    // No communicator thread runs here, so the command passed on is still in its queue and can be
    // taken out and looked at.
    auto c = workers::communicator().queue().take();
    ASSERT_TRUE(c);
    EXPECT_EQ(c->logline(), "resetwebserver");
}

TEST_F(ftpsynctest, cancelEndsTheReadAtTheNextRound) {
    device.write("LOG/log_20180501.csv", dayone);
    startserver();
    ftpworker worker;
    const ticket<bool> cancelled = start(worker, {"127.0.0.1", "admin", ftpserverprocess::password, serial, {}});
    worker.periodic();
    // Taken before the cancel and used to the end of the test, so it covers both reads: one
    // failed, one merged.
    const outcomecounts before = outcomes().now();
    probe.cancelftp();
    // A single round must be enough to notice the cancel, answer the ticket with false and end the
    // session.
    worker.periodic();
    EXPECT_EQ(cancelled.get(), false);
    EXPECT_EQ(worker.current(), ftpworker::step::idle);
    EXPECT_FALSE(worker.client().loggedin);
    EXPECT_EQ(count(probe.datamanagercommands(), "checkentry="), 0u);
    EXPECT_EQ(outcomes().now().since(before, outcome::syncfailed), 1u);

    // The next read is not cancelled by the cancel that ended this one.
    const ticket<bool> next = start(worker, {"127.0.0.1", "admin", ftpserverprocess::password, serial, ftpenv::cancels()});
    for (int round = 0; round < 1000 && worker.current() != ftpworker::step::idle; ++round) worker.periodic();
    EXPECT_EQ(next.get(), true);
    // All three events of the file come now, since the cancelled read had posted none and left no
    // copy that would count as fetched.
    EXPECT_EQ(count(probe.datamanagercommands(), "checkentry="), 3u);
    EXPECT_EQ(outcomes().now().since(before, outcome::syncmerged), 1u);
}

TEST_F(ftpsynctest, aCancelAfterAReadWasQueuedEndsItBeforeItStarts) {
    device.write("LOG/log_20180501.csv", dayone);
    startserver();
    registerftpthread();
    // Queued at the connect, cancelled by the disconnect that follows before the thread takes it.
    const ticket<bool> queued = postftpread({"127.0.0.1", "admin", ftpserverprocess::password, serial});
    // With no thread running, the cancel is certain to fall between the post and the round that
    // takes the command.
    probe.cancelftp();
    const outcomecounts before = outcomes().now();
    EXPECT_TRUE(workers::ftp().runround());  // the thread's own worker takes it
    // The ticket is answered even though the read never started, so whoever waits for it is not
    // left hanging.
    EXPECT_EQ(queued.get(), false);
    EXPECT_EQ(outcomes().now().since(before, outcome::syncfailed), 1u);
    EXPECT_EQ(count(probe.datamanagercommands(), "checkentry="), 0u);
}

TEST_F(ftpsynctest, aFileWhoseEventsWereNotSavedHasNoCopyAndIsFetchedAgain) {
    device.write("LOG/log_20180501.csv", dayone);
    device.write("LOG/log_20180502.csv", daytwo);
    startserver();
    // The probe answers each save with this value in place of a real data manager.
    probe.saveanswer = 0;  // the data manager could not save (or had another device open)
    const outcomecounts before = outcomes().now();
    read();
    // A copy marks its file as done for later reads, so it may exist only once the save has been
    // confirmed.
    EXPECT_TRUE(copiesof("log_20180501.csv").empty());
    EXPECT_TRUE(copiesof("log_20180502.csv").empty());
    EXPECT_EQ(count(probe.statusmessages(), "|FTP Fehler| log_20180501.csv"), 1u);
    EXPECT_EQ(outcomes().now().since(before, outcome::syncfailed), 1u);
    EXPECT_EQ(outcomes().now().since(before, outcome::syncmerged), 0u);

    probe.saveanswer = 1;
    // Discards the commands of the failed read; otherwise the count below would be 8 instead of 4.
    probe.datamanagercommands();
    read();
    EXPECT_EQ(count(probe.datamanagercommands(), "checkentry="), 4u);
    EXPECT_EQ(copiesof("log_20180501.csv").size(), 1u);
    EXPECT_EQ(outcomes().now().since(before, outcome::syncmerged), 1u);
}

// One 16-byte record of the device's event log memory.
memblock logrecord(uint8_t code, uint8_t day, uint8_t month, uint16_t year, uint8_t hour, uint8_t minute,
                   uint8_t second, uint8_t p0, uint16_t p1) {
    // Numbers of two bytes are stored low byte first: 2018 is 0x07E2, so E2 comes before 07.
    memblock r = {code, day, month, uint8_t(year), uint8_t(year >> 8), hour, minute, second, p0, uint8_t(p1),
                  uint8_t(p1 >> 8), 0, 0, 0, 0, 0};
    unsigned sum = 0;
    // The last byte is the sum of the 15 before it, cut to eight bits. The record used below, code
    // 2 on 1 May 2018 at 10:20:30, adds up to 302 and stores 46.
    for (size_t i = 0; i < 15; ++i) sum += r[i];
    r[15] = uint8_t(sum);
    return r;
}

TEST_F(ftpsynctest, mergedEventsDoNotDuplicateTheDeviceRead) {
    probe.runrealdatamanager();  // before the post: the probe may take "devdata" at once
    // The device read already brought the first event of the first day.
    memblock area1(49152, 0), area2(32768, 0), bottles(65536, 0);
    // Same time, code and first value as the first line of dayone. The merge has to recognise it,
    // so that day's file ends at 33 bytes and not 44.
    memblock first = logrecord(2, 1, 5, 2018, 10, 20, 30, 0, 1);
    std::copy(first.begin(), first.end(), area1.begin());
    // The blocks carry no names, only their place in the vector, so the order of the four pushes
    // matters. area1 must be filled before it is moved in.
    std::vector<memblock> blocks;
    blocks.push_back(memblock(40000, 0));
    blocks.push_back(std::move(area1));
    blocks.push_back(std::move(area2));
    blocks.push_back(std::move(bottles));
    // Waits for the data manager's answer, so the device's event is stored before the FTP read
    // brings it a second time.
    EXPECT_EQ(workers::datamanager().post(cmd::devdata{serial, std::move(blocks)}).wait(60000), true);

    device.write("LOG/log_20180501.csv", dayone);
    device.write("LOG/log_20180502.csv", daytwo);
    startserver();
    for (int visit = 0; visit < 2; ++visit) {
        // Drops the messages of the visit before, so that its closing line is not counted again.
        velt::statusmessages().clear();
        read();
        probe.datamanagercommands();  // the data manager has run everything the read posted
        // Three events are new on the first visit (one was read from the device); none on the second.
        EXPECT_EQ(count(probe.statusmessages(), visit == 0 ? "|FTP beendet,| 3 |neue" : "|FTP beendet,| 0 |neue"), 1u)
            << visit;
    }
    // Day files hold 11 bytes per event.
    EXPECT_EQ(data.read("dev_4711/log_20180501").size(), 3u * 11);
    EXPECT_EQ(data.read("dev_4711/log_20180502").size(), 1u * 11);
}

TEST_F(ftpsynctest, ftpThreadRunsAPostedReadToItsEnd) {
    device.write("LOG/log_20180502.csv", daytwo);
    startserver();
    registerftpthread();
    // From here the read runs on the real FTP thread, and the test only watches from outside.
    ASSERT_NE(workers::ftp().start(), 0);
    const ticket<bool> synced =
        workers::ftp().post(cmd::ftpread{"127.0.0.1", "admin", ftpserverprocess::password, serial, std::nullopt});
    std::vector<std::string> posted;
    // Waits up to about ten seconds. Each call empties the probe's list, so the lines are gathered
    // in posted until the closing command is the last of them.
    for (int i = 0; i < 1000 && (posted.empty() || posted.back() != "lognewftpentries"); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        for (auto& line : probe.datamanagercommands()) posted.push_back(line);
    }
    EXPECT_EQ(count(posted, "checkentry=4711,2,5,2018,8,0,0,0,6,0,0,0"), 1u);
    // Has to stop the test, because back() on an empty vector is undefined.
    ASSERT_FALSE(posted.empty());
    EXPECT_EQ(posted.back(), "lognewftpentries");
    EXPECT_EQ(synced.wait(60000), true);  // the read's own answer: every file merged
    // Clearing the global flag tells the thread to end, and the wait makes sure it no longer uses
    // the probe and the folders when the fixture destroys them.
    running = false;
    EXPECT_TRUE(waitallthreads(5000));
}

}  // namespace
}  // namespace velt
