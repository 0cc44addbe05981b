// The handlers of the communicatorthread, run round by round against the simulator.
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
    communicatorworker& w = workers::communicator();
    communicator& c = devicelink();

    const auto connected = w.post(cmd::connect{cmd::connect::via::tcp, sim.hostport(), "admin", "sampler"});
    EXPECT_TRUE(w.runround());
    ASSERT_TRUE(connected.ready());
    ASSERT_TRUE(connected.get() && connected.get()->ok);
    EXPECT_FALSE(connected.get()->merge.ready());  // handed to the data manager, which no one runs here

    memblock program(2700);
    for (std::size_t i = 0; i < program.size(); i += 2) program[i] = static_cast<std::uint8_t>(i / 2);
    const auto loaded = w.post(cmd::loadsavedprogram{std::move(program)});
    const auto written = w.post(cmd::writeregsptr{6270, 3, memblock{32, 0, 0, 0, 32, 0}});
    const auto none = w.post(cmd::writeregsptr{6270, 0, {}});
    const auto pressed = w.post(cmd::key{"ent"});
    EXPECT_TRUE(w.runround());
    EXPECT_EQ(loaded.get(), true);
    EXPECT_EQ(written.get(), true);
    EXPECT_EQ(none.get(), false);  // nothing to write is refused
    EXPECT_EQ(pressed.get(), true);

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

    const auto ended = w.post(cmd::disconnect{});
    w.runround();
    EXPECT_TRUE(ended.get());
    EXPECT_EQ(c.type, conntype::none);
}

}  // namespace
}  // namespace velt
