// A full device read of the simulated sampler through the device link (USB on a
// pseudo-terminal) into a fresh device folder, then the folder opened offline.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "device/communicatorthread.h"
#include "app/assembly.h"
#include "devicedata/datamanager.h"
#include "devicedata/devicefolder.h"
#include "devicedata/programdata.h"
#include "foundation/clock.h"
#include "foundation/globals.h"
#include "foundation/statusmessages.h"
#include "foundation/text.h"
#include "foundation/threads.h"
#include "foundation/workers.h"
#include "platform/system.h"
#include "samplersim_launcher.h"
#include "support/tempfolder.h"

namespace velt {
namespace {

constexpr uint32_t readtimeoutms = 120000;

TEST(deviceread, simulatorreadreopensofflinewiththesamecounts) {
    const testsupport::tempfolder folder;
    const std::filesystem::path dir = folder.path();
    samplersim::Launcher sim;
    // A fixed history: the seed and the last day decide every record the device holds.
    ASSERT_TRUE(sim.start({"--no-tcp", "--pty", (dir / "ttyACM0").string(), "--seed", "5", "--days", "40", "--today",
                           "2026-03-15"}));
    setenv("VELTCONNECT_SERIAL_PORTS", sim.pty_link.c_str(), 1);

    process().appdatadir = (dir / "data").string();
    std::filesystem::create_directories(process().appdatadir);
    registermainthread();
    app::installparts();
    ASSERT_NE(workers::communicator().start(), 0);
    ASSERT_NE(workers::datamanager().start(), 0);

    uint64_t dataseen = datamanagerstate().newdata.now();
    const auto read = workers::communicator().post(cmd::connect{}).wait(readtimeoutms);
    ASSERT_TRUE(read && read->ok) << "the device read failed";
    ASSERT_EQ(read->merge.wait(readtimeoutms), true) << "no device read was saved";
    EXPECT_TRUE(datamanagerstate().newdata.changedsince(dataseen));
    workers::datamanager().call(cmd::getdatalist{});  // every command before it was answered

    devicerecord offline;
    const openresult res = opendevicefolder(offline, process().appdatadir, sim.serial);
    EXPECT_TRUE(res.ok);
    EXPECT_FALSE(res.created);

    // A program file saved from this device and loaded back reaches both copies of the
    // register image, the data manager's and the communicator's, with no program active.
    devicerecord changed = offline;
    for (int i = 0; i < programdataregisters; ++i) changed.regs[regprogramdata + i] = static_cast<uint16_t>(i + 1);
    const std::vector<uint8_t> file = packprogramfile(changed);
    EXPECT_FALSE(loaduploadedprogram("programs.txt", file));  // another extension: ignored
    const auto loaded = loaduploadedprogram("<b>programs.qvprg", file);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->record.wait(readtimeoutms), true);
    EXPECT_EQ(loaded->link.wait(readtimeoutms), true);
    const auto messages = statusmessages().lines();
    ASSERT_GE(messages.size(), 2u);
    EXPECT_NE(messages[messages.size() - 2].find("|Programmierung aus Datei gelesen:|"), std::string::npos);
    EXPECT_NE(messages.back().find("&lt;b&gt;programs.qvprg"), std::string::npos);  // the name is shown, not run

    // The records belong to their threads while these run: they are looked at once they ended.
    running = false;
    workers::communicator().queue().wakeall();
    workers::datamanager().queue().wakeall();
    threadexit();
    EXPECT_TRUE(waitallthreads(12000));

    const devicerecord& live = currentdevice();
    EXPECT_EQ(live.serial, serialname(sim.serial));
    uint32_t events = 0;
    for (const dayrecord& d : live.days) events += static_cast<uint32_t>(d.entries.size());
    // That history: 3615 valid events on its 40 days (as many as its FTP day files list; the
    // invalid records among them are left out), 40 bottle records and 40 program starts.
    ASSERT_EQ(live.days.size(), 40u);
    EXPECT_EQ(std::vector<int>({live.days.front().day, live.days.front().month, live.days.front().year}),
              std::vector<int>({4, 2, 2026}));
    EXPECT_EQ(std::vector<int>({live.days.back().day, live.days.back().month, live.days.back().year}),
              std::vector<int>({15, 3, 2026}));
    EXPECT_EQ(events, 3615u);
    EXPECT_EQ(live.newftpentries, events);  // a fresh folder: everything was new
    EXPECT_EQ(live.bottles.size(), 40u);
    EXPECT_EQ(live.progstarts.size(), 40u);

    EXPECT_EQ(offline.loadedlogentries, events);
    EXPECT_EQ(offline.loadedbottleentries, live.bottles.size());
    EXPECT_EQ(offline.loadedprogstarts, live.progstarts.size());
    EXPECT_EQ(offline.name, live.name);
    EXPECT_EQ(offline.daylist(), live.daylist());
    // The folder holds the registers as read; the live record has the loaded programs since.
    ASSERT_EQ(offline.regs.size(), live.regs.size());
    for (size_t r = 0; r < live.regs.size(); ++r) {
        const bool program = r >= size_t(regprogramdata) && r < size_t(regprogramdata + programdataregisters);
        if (!program) {
            ASSERT_EQ(offline.regs[r], live.regs[r]) << "register " << r;
        }
    }
    for (int p = 1; p <= programcount; ++p) {
        const int first = programbase(p);
        EXPECT_EQ(live.regs[first + programactiveoffset], 0);
        EXPECT_EQ(devicelink().reg(static_cast<uint32_t>(first + programactiveoffset)), 0);
        EXPECT_EQ(live.regs[first + 10], first + 10 - regprogramdata + 1);
        EXPECT_EQ(devicelink().reg(static_cast<uint32_t>(first + 10)), first + 10 - regprogramdata + 1);
    }
    sim.stop();
}

}  // namespace
}  // namespace velt
