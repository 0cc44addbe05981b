// The token store and the per-token rates, on a data folder of the test's own.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "dataout/apitokens.h"
#include "foundation/globals.h"
#include "support/tempfolder.h"
#include "webui/httprequest.h"

namespace velt {
namespace {

// Gives each test a data folder of its own. The folder is also set in process(), because
// checkbearer, tokenallows and apirefusal take no folder argument, while addapitoken and
// removeapitoken do. The token state is reset before and after, so that rates used up in one test
// do not count in the next.
class apitokens : public ::testing::Test {
protected:
    void SetUp() override {
        process().appdatadir = folder.path();
        resetapitokens();
    }
    void TearDown() override { resetapitokens(); }
    // Must stay declared before dir: members are initialised in order of declaration, and dir
    // takes its value from folder.
    testsupport::tempfolder folder;
    const std::string dir = folder.path();
};

TEST_F(apitokens, storekeepsonlyhashesinaprivatefileandreadsbackwhatitwrote) {
    const tokenchange a = addapitoken(dir, "ci", 5);
    ASSERT_TRUE(a.ok) << a.error;
    EXPECT_EQ(a.token.rfind(apitokenprefix, 0), 0u);
    EXPECT_EQ(a.token.size(), 4u + 64);
    const std::string stored = testsupport::readfile(apitokenpath(dir));
    // Looks for the token without its prefix, so that a file holding just the 64 secret characters
    // would fail as well.
    EXPECT_EQ(stored.find(a.token.substr(4)), std::string::npos);
    struct stat st {};
    ASSERT_EQ(::stat(apitokenpath(dir).c_str(), &st), 0);
    // st_mode also carries the file type; the mask leaves only the permission bits, which must be
    // read and write for the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    EXPECT_FALSE(addapitoken(dir, "ci", 5).ok);  // the name is taken
    ASSERT_TRUE(addapitoken(dir, "dash.board_2", 600).ok);
    std::vector<apitoken> listed;
    ASSERT_TRUE(listapitokens(dir, listed));
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].name, "ci");
    EXPECT_EQ(listed[0].rate, 5);
    // stored was read while "ci" was the only token; parsing and encoding it must give the same
    // bytes again.
    EXPECT_EQ(encodeapitokens(parseapitokens(stored)), stored);

    // Damaged lines are skipped, whole ones kept; a cut last line is no token.
    const std::string line = stored.substr(0, stored.find('\n') + 1);
    // One whole line stands among four bad ones: a name with a space in it, a rate of 0, a hash of
    // the right length ending in g, which is no hex digit, and the whole line again lacking just
    // its line feed.
    const std::string damaged = "bad name 5 1 00\n" + line + "x 0 1 " + std::string(64, 'a') + "\n" +
                                "y 5 1 " + std::string(63, 'a') + "g\n" + line.substr(0, line.size() - 1);
    ASSERT_EQ(parseapitokens(damaged).size(), 1u);

    EXPECT_TRUE(removeapitoken(dir, "ci").ok);
    // The name is gone after the first call, so removing it again has to be reported as a failure.
    EXPECT_FALSE(removeapitoken(dir, "ci").ok);
    ASSERT_TRUE(listapitokens(dir, listed));
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].name, "dash.board_2");
}

TEST_F(apitokens, namesarecheckedbeforeanythingisstored) {
    for (const char* bad : {"", "a b", "a/b", "../x", "ä", "a\nb"}) EXPECT_FALSE(addapitoken(dir, bad, 5).ok) << bad;
    // The longest name taken has 64 characters. A rate of 0 is refused here just as it is when the
    // file is read.
    EXPECT_FALSE(addapitoken(dir, std::string(65, 'a'), 5).ok);
    EXPECT_TRUE(addapitoken(dir, std::string(64, 'a'), 5).ok);
    EXPECT_FALSE(addapitoken(dir, "rate", 0).ok);
}

TEST_F(apitokens, eachtokenhasitsownrateandachangedstorecountsatonce) {
    const tokenchange a = addapitoken(dir, "a", 3), b = addapitoken(dir, "b", 3);
    ASSERT_TRUE(a.ok && b.ok);
    std::string name;
    // A rate of 3 lets three requests through at once; the check after them is the fourth, and it
    // is limited.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(tokenallows(a.token, &name)) << i;
    EXPECT_EQ(name, "a");
    const bearercheck limited = checkbearer(a.token);
    EXPECT_EQ(limited.result, bearercheck::outcome::limited);
    EXPECT_GE(limited.retryafterseconds, 1u);
    EXPECT_LE(limited.retryafterseconds, 20u);  // a third of a minute fills one request
    // Token b still passes although a is used up, so the two do not draw on one common count.
    EXPECT_TRUE(tokenallows(b.token, &name));
    EXPECT_EQ(name, "b");
    // This token has the right form but was never added, so form alone does not let a request in.
    EXPECT_FALSE(tokenallows("vct_" + std::string(64, '0'), &name));
    EXPECT_FALSE(tokenallows("", &name));

    // Removed by another process (the command line): refused at the next check.
    ASSERT_TRUE(removeapitoken(dir, "b").ok);
    EXPECT_EQ(checkbearer(b.token).result, bearercheck::outcome::unknown);
}

TEST_F(apitokens, localclientspasswithoutatokenremoteonesneedaknownone) {
    const tokenchange a = addapitoken(dir, "a", 100);
    ASSERT_TRUE(a.ok);
    // The client's address is handed over apart from the request text, so a row can pair any
    // address with any Host header.
    auto request = [](std::string_view address, std::string_view host, std::string_view authorization) {
        std::string raw = "GET /api/v1/devices HTTP/1.1\r\nHost: " + std::string(host) + "\r\n";
        if (!authorization.empty()) raw += "Authorization: " + std::string(authorization) + "\r\n";
        return parserequest(raw + "\r\n", address);
    };
    struct row {
        std::string address, host, authorization;
        int status;  // 0: allowed
    } rows[] = {
        {"127.0.0.1", "127.0.0.1:1", "", 0},
        {"127.0.0.1", "localhost", "", 0},
        {"127.0.0.1", "evil.example:1", "", 401},  // a rebinding page is remote
        {"127.0.0.2", "127.0.0.1:1", "", 401},
        {"127.0.0.2", "127.0.0.1:1", "Bearer " + a.token, 0},
        {"127.0.0.2", "127.0.0.1:1", "bearer  " + a.token, 0},
        {"127.0.0.2", "127.0.0.1:1", "Basic " + a.token, 401},
        {"127.0.0.2", "127.0.0.1:1", "Bearer vct_wrong", 401},
        {"127.0.0.1", "127.0.0.1:1", "Bearer vct_wrong", 401},  // a token given is checked
    };
    for (const row& r : rows) {
        std::string name;
        const auto refused = apirefusal(request(r.address, r.host, r.authorization), &name);
        // apirefusal returns nothing when the request may go on, which the table writes as 0.
        EXPECT_EQ(refused ? refused->head.status : 0, r.status) << r.address << " " << r.host << " " << r.authorization;
        if (refused) {
            EXPECT_NE(refused->head.ownedlines.find("WWW-Authenticate: Bearer"), std::string::npos);
            EXPECT_EQ(refused->body.front(), '{');
        }
    }
}

}  // namespace
}  // namespace velt
