/*
 * Checks two readers of device text: number skips leading spaces, stops at the first character
 * after the digits and refuses values beyond 32 bits, and fields splits at commas.
 */
#include "device/devtext.h"

#include <gtest/gtest.h>

namespace velt {
namespace {

TEST(devtext, numbers_refuse_overflow) {
    EXPECT_EQ(devtext::number("  480 x", 0), 480u);
    EXPECT_EQ(devtext::number("4294967295", 0), 4294967295u);
    EXPECT_FALSE(devtext::number("4294967296", 0));
    EXPECT_FALSE(devtext::number("x1", 0));
}

TEST(devtext, fields_keep_empty_ones) {
    EXPECT_EQ(devtext::fields("tcp,h,,p"), (std::vector<std::string>{"tcp", "h", "", "p"}));
    EXPECT_EQ(devtext::fields(""), (std::vector<std::string>{""}));
}

}  // namespace
}  // namespace velt
