#include "webui/webpassword.h"

#include <gtest/gtest.h>

namespace velt {
namespace {

TEST(webpassword, clearandhashedsettingsmatchonlytheirpassword) {
    std::string hash = hashwebpassword("geheim");
    ASSERT_TRUE(ishashedwebpassword(hash));
    EXPECT_EQ(hash.find("geheim"), std::string::npos);
    EXPECT_TRUE(checkwebpassword("geheim", hash));
    EXPECT_FALSE(checkwebpassword("Geheim", hash));
    EXPECT_TRUE(checkwebpassword("geheim", "geheim"));
    EXPECT_FALSE(checkwebpassword("gehei", "geheim"));
    EXPECT_FALSE(checkwebpassword("", ""));
    EXPECT_FALSE(checkwebpassword("x", ""));
}

}  // namespace
}  // namespace velt
