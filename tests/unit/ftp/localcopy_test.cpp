/*
 * Checks the names given to local copies of remote files and the way back, from a copy's name to
 * its remote file.
 */
#include "ftp/localcopy.h"

#include <gtest/gtest.h>

namespace velt {
namespace {

TEST(localcopy, nameCarriesSizeDateAndRemoteName) {
    // Only the date is changed, to lower case with underscores for blanks and colons.
    EXPECT_EQ(localcopyname(1234, "Mar 5 10:20", "log_20240305.csv"), "1234_mar_5_10_20_log_20240305.csv");
    EXPECT_EQ(localcopyname(0, "Dec 1 2023", "log_x.csv"), "0_dec_1_2023_log_x.csv");
}

TEST(localcopy, remoteNamesCannotLeaveTheFolder) {
    for (const char* remote : {"log_../../x.csv", "log_/etc/passwd.csv", "log_..\\x.csv"}) {
        std::string name = localcopyname(1, "Jan 1 00:00", remote);
        EXPECT_EQ(name.find('/'), std::string::npos) << name;
        EXPECT_EQ(name.find('\\'), std::string::npos) << name;
        EXPECT_TRUE(iscopyof(name, remote)) << name;
    }
}

TEST(localcopy, recognisesCopiesOfOneRemoteFileOnly) {
    EXPECT_TRUE(iscopyof("1234_mar_5_10_20_log_1.csv", "log_1.csv"));
    EXPECT_TRUE(iscopyof("77__log_1.csv", "log_1.csv"));
    EXPECT_FALSE(iscopyof("1234_mar_5_10_20_log_11.csv", "log_1.csv"));
    EXPECT_FALSE(iscopyof("log_1.csv", "log_1.csv"));
    EXPECT_FALSE(iscopyof("x_mar_log_1.csv", "log_1.csv"));
    // Size and date each end with an underscore. "77__log_1.csv" passes with an empty date, but
    // here the second underscore is missing.
    EXPECT_FALSE(iscopyof("12_log_1.csv", "log_1.csv"));
}

}  // namespace
}  // namespace velt
