// The login's password check of the Windows build (libgcrypt's Argon2), against hashes that
// Debian's argon2 tool made.
#include <gtest/gtest.h>

#include "webui/webpassword.h"

namespace velt {
namespace {

// Each row holds a stored setting, the password typed in and the expected verdict. Both readable
// hashes appear once with the right password and once with a wrong one, so a check that accepts or
// refuses everything cannot pass. The last three settings are not hashes: they are compared as
// clear text, and an empty setting refuses even an empty password.
TEST(webpasswordwindows, argon2hashesofthereferencetoolandourown) {
    struct row {
        const char* setting;
        const char* entered;
        bool ok;
    } rows[] = {
        {"$argon2id$v=19$m=65536,t=2,p=1$c2FsdHNhbHQxMjM0NTY3OA$bsvD611cGua1YuCDOo67UjsClUlu41NX4iXHQt+lo/o", "geheim", true},
        {"$argon2id$v=19$m=65536,t=2,p=1$c2FsdHNhbHQxMjM0NTY3OA$bsvD611cGua1YuCDOo67UjsClUlu41NX4iXHQt+lo/o", "Geheim", false},
        {"$argon2i$v=19$m=4096,t=3,p=2$b3RoZXJzYWx0MTIzNDU2Nw$f5bBb/57LXtNpfA5TgYTVZasUeWXvmvjHaUDlLrHc6k", "geheim", true},
        {"$argon2i$v=19$m=4096,t=3,p=2$b3RoZXJzYWx0MTIzNDU2Nw$f5bBb/57LXtNpfA5TgYTVZasUeWXvmvjHaUDlLrHc6k", "", false},
        // Damaged or unreadable settings match nothing.
        {"$argon2id$v=19$m=65536,t=2,p=1$c2FsdHNhbHQxMjM0NTY3OA$", "geheim", false},
        {"$argon2id$v=18$m=65536,t=2,p=1$c2FsdHNhbHQxMjM0NTY3OA$bsvD611cGua1YuCDOo67UjsClUlu41NX4iXHQt+lo/o", "geheim", false},
        {"$argon2id$v=19$m=99999999,t=2,p=1$c2FsdHNhbHQxMjM0NTY3OA$bsvD611cGua1YuCDOo67UjsClUlu41NX4iXHQt+lo/o", "geheim", false},
        {"$7$C6..../....SodiumChloride$kBGj9fHznVYFQMEn/qDCfrDevf9YDtcDdKvEqHJLV8D", "pleaseletmein", false},
        {"geheim", "geheim", true},
        {"geheim", "geheim2", false},
        {"", "", false},
    };
    // Setting and password are printed because the loop runs on after a failed row.
    for (const row& r : rows) EXPECT_EQ(checkwebpassword(r.entered, r.setting), r.ok) << r.setting << " " << r.entered;

    const std::string made = hashwebpassword("neu und sicher");
    // Searching backwards from position 0 can only match at the start, so this pins the variant
    // and cost parameters of new hashes.
    ASSERT_EQ(made.rfind("$argon2id$v=19$m=65536,t=2,p=1$", 0), 0u) << made;
    EXPECT_TRUE(ishashedwebpassword(made));
    EXPECT_TRUE(checkwebpassword("neu und sicher", made));
    // The trailing space counts: input is not trimmed before hashing.
    EXPECT_FALSE(checkwebpassword("neu und sicher ", made));
    EXPECT_NE(hashwebpassword("neu und sicher"), made);  // a new salt each time
}

}  // namespace
}  // namespace velt
