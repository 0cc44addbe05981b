// A TCP connect to the simulated sampler, with the communicator, the data manager and the FTP
// thread running as in the program: the device read and then the FTP synchronisation of the
// device's log files end in the device folder.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <thread>

#include "app/assembly.h"
#include "app/devicelinkview.h"
#include "devicedata/datamanager.h"
#include "foundation/globals.h"
#include "foundation/outcomes.h"
#include "foundation/settings.h"
#include "foundation/statusmessages.h"
#include "foundation/threads.h"
#include "foundation/workers.h"
#include "ftp/ftpthread.h"
#include "integration/device/hostileconsole.h"
#include "integration/ftp/ftpserverprocess.h"
#include "samplersim_launcher.h"

namespace velt {
namespace {

// Connects and follows the request's tickets: the device read, its merge and the FTP read after
// it; true when every one of them ended well.
bool connectandsync(const cmd::connect& how) {
    constexpr uint32_t limitms = 120000;
    const auto read = workers::communicator().post(how).wait(limitms);
    return read && read->ok && read->merge.wait(limitms).value_or(false) && read->sync.wait(limitms).value_or(false);
}

TEST(tcpconnect, endsWithTheDeviceLogFilesMerged) {
    testsupport::tempfolder data;
    samplersim::Launcher sim;
    ASSERT_TRUE(sim.start({"--tcp", "127.0.0.1:0", "--ftp", "127.0.0.1:0", "--days", "12"})) << sim.output;
    process().appdatadir = data.path();
    settings::reset();
    settings::settext("ftpport", std::to_string(sim.ftp_port), false);

    app::installparts();
    ASSERT_NE(workers::communicator().start(), 0);
    ASSERT_NE(workers::datamanager().start(), 0);
    ASSERT_NE(workers::ftp().start(), 0);

    const cmd::connect connect{cmd::connect::via::tcp, sim.tcp_host + ":" + std::to_string(sim.tcp_port), sim.user,
                               sim.password};
    const outcomecounts before = outcomes().now();
    bool ended = connectandsync(connect);
    // The counters agree: they are for monitoring, the tickets for the caller.
    EXPECT_EQ(outcomes().now().since(before, outcome::syncmerged), 1u);
    std::string shown;
    for (const std::string& line : statusmessages().lines()) shown += line + "\n";
    ASSERT_TRUE(ended) << shown;
    EXPECT_EQ(shown.find(linkview::progressline::mark), std::string::npos) << "progress line left behind";

    // The one device folder (its name is the serial made safe).
    std::string folder;
    for (const auto& e : std::filesystem::directory_iterator(data.path()))
        if (e.path().filename().string().starts_with("dev_")) folder = e.path().string();
    ASSERT_FALSE(folder.empty());
    size_t copies = 0, days = 0;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        std::string name = e.path().filename().string();
        if (name.ends_with(".csv")) ++copies;
        if (name.starts_with("log_") && !name.ends_with(".csv")) ++days;
    }
    EXPECT_EQ(copies, 12u);
    EXPECT_GE(days, 12u);
    EXPECT_TRUE(std::filesystem::exists(folder + "/ip_config.cfg"));
    EXPECT_TRUE(std::filesystem::exists(folder + "/mail_cfg.cfg"));

    // An event the device read brought and the same event from its log file must be one entry:
    // within a day file no two events differ in their order number alone.
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        std::string name = e.path().filename().string();
        if (!name.starts_with("log_") || name.ends_with(".csv")) continue;
        std::string bytes = data.read(folder.substr(data.path().size() + 1) + "/" + name);
        std::set<std::string> withoutp0;
        for (size_t at = 0; at + 11 <= bytes.size(); at += 11) {
            std::string record = bytes.substr(at, 11);
            record.erase(4, 1);
            EXPECT_TRUE(withoutp0.insert(record).second) << name << " holds an event twice";
        }
    }

    // Connecting again finds every file unchanged.
    statusmessages().clear();
    workers::communicator().post(cmd::disconnect{});
    ended = connectandsync(connect);
    workers::datamanager().post(cmd::getdatalist{}).wait(60000);  // after the read's last message
    bool nothingnew = false;
    for (const std::string& line : statusmessages().lines())
        nothingnew = nothingnew || line.find("|FTP beendet,| 0 |") != std::string::npos;
    EXPECT_TRUE(nothingnew);
    shown.clear();
    for (const std::string& line : statusmessages().lines()) shown += line + "\n";
    EXPECT_TRUE(ended) << shown;

    running = false;
    EXPECT_TRUE(waitallthreads(20000));
}

// The page shows its cancel button while the connect may still wait in the communicator's queue
// (behind a command before it, or on a busy machine): a cancel then ends the connect once it
// starts, in its first login session, before a silent device would be asked again after 3 s.
TEST(tcpconnect, aCancelWhileTheConnectIsQueuedEndsItAtItsStart) {
    testsupport::tempfolder data;
    process().appdatadir = data.path();
    settings::reset();
    app::installparts();
    testpeers::hostileconsole device(testpeers::hostileconsole::kind::silent);

    auto connect = linkview::connecttcp(device.hostport(), "admin", "sampler", false);
    linkview::cancel();
    ASSERT_NE(workers::communicator().start(), 0);
    const auto r = connect.wait(120000);
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->ok);
    EXPECT_FALSE(r->problem);  // cancelled, not failed
    EXPECT_LE(device.sessions(), 1);
    EXPECT_EQ(linkview::current().type, conntype::none);

    running = false;
    EXPECT_TRUE(waitallthreads(20000));
}

}  // namespace
}  // namespace velt
