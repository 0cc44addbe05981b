// The command table of the communicatorthread, run round by round against the simulator.
#include "device/communicatorthread.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "foundation/globals.h"
#include "foundation/workers.h"
#include "support/simulator.h"

namespace velt {
namespace {

TEST(communicatorthread, commands_carry_their_arguments_and_blocks) {
    testsupport::tempfolder data;
    process().appdatadir = data.path();
    testsupport::simulator sim;
    ASSERT_TRUE(sim.ready());
    registercommunicatorcommands();
    workerthread& w = workers::communicator();
    communicator& c = devicelink();

    w.post("connect", {"tcp", sim.hostport(), "admin", "sampler"});
    EXPECT_TRUE(w.runround());
    ASSERT_TRUE(c.connectok);

    memblock program(2700);
    for (std::size_t i = 0; i < program.size(); i += 2) program[i] = static_cast<std::uint8_t>(i / 2);
    std::vector<memblock> blocks;
    blocks.push_back(std::move(program));
    w.post("loadsavedprogram", {}, std::move(blocks));
    memblock flags = {32, 0, 0, 0, 32, 0};
    blocks.clear();
    blocks.push_back(flags);
    w.post("writeregsptr", {"6270", "3"}, std::move(blocks));
    w.post("key", {"ent"});
    w.post("nosuchcommand", {"1"});
    EXPECT_TRUE(w.runround());

    EXPECT_TRUE(c.programchanged);
    EXPECT_EQ(c.reg(8000), 0);
    EXPECT_EQ(c.reg(8005), 5);
    EXPECT_EQ(c.reg(8151), 0);  // no program marked active
    EXPECT_EQ(c.reg(8152), 152);
    EXPECT_EQ(c.reg(6270), 32);
    EXPECT_EQ(c.reg(6272), 32);
    auto got = sim.received();
    EXPECT_NE(std::find_if(got.begin(), got.end(),
                           [](const std::string& l) { return l.rfind("wrbin 1 12540 6 ", 0) == 0; }),
              got.end());
    // The key restarted the panel (150 reads) and the round read the display at once.
    EXPECT_EQ(c.refreshcount(), 149);

    w.post("disconnect");
    w.runround();
    EXPECT_FALSE(c.connectok);
    EXPECT_EQ(c.type, conntype::none);
}

}  // namespace
}  // namespace velt
