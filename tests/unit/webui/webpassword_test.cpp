#include "webui/webpassword.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <sodium.h>

#include "foundation/settings.h"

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

// The output of a shell command, without its last line end.
std::string run(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[512];
        while (size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
        ::pclose(p);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

// The recipe the README gives for the gateway's password, as written there.
std::string readmerecipe() {
    const char* source = std::getenv("VELT_SOURCE_DIR");
    std::ifstream readme(std::string(source ? source : ".") + "/README.md");
    std::string line;
    while (std::getline(readme, line))
        if (line.find("| argon2 ") != std::string::npos && line.find("printf") != std::string::npos)
            return line.substr(line.find_first_not_of(' '));
    return {};
}

// The hash travels through settings.xml as an administrator would put it there.
std::string throughsettings(const std::string& hash) {
    auto file = std::filesystem::temp_directory_path() / ("webpass_" + std::to_string(::getpid()) + ".xml");
    std::ofstream(file) << "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<settings>\n  <webpass>" << hash
                        << "</webpass>\n</settings>\n";
    settings::reset();
    settings::load(file.string());
    std::string read = settings::gettext("webpass", webpasswordsettingmax).value_or("");
    settings::reset();
    std::filesystem::remove(file);
    return read;
}

TEST(webpassword, thereadmerecipeandlongencodingslogin) {
    const std::string recipe = readmerecipe();
    ASSERT_NE(recipe.find("'the password'"), std::string::npos) << recipe;
    // Debian's argon2 tool (scripts/packages) makes the hash; the salt is random each time.
    const std::string readmehash = run(recipe);
    ASSERT_EQ(readmehash.rfind("$argon2id$v=19$m=65536,t=3,p=1$", 0), 0u) << readmehash;
    EXPECT_GT(readmehash.size(), 99u);
    // A long salt makes an encoding of more than 256 characters; libsodium's scrypt form too.
    const std::string longhash = run("printf %s 'the password' | argon2 " + std::string(200, 's') + " -id -t 1 -m 10 -p 1 -e");
    ASSERT_GT(longhash.size(), 256u) << longhash;
    char scrypt[crypto_pwhash_scryptsalsa208sha256_STRBYTES];
    ASSERT_EQ(crypto_pwhash_scryptsalsa208sha256_str(scrypt, "the password", 12,
                                                    crypto_pwhash_scryptsalsa208sha256_OPSLIMIT_INTERACTIVE,
                                                    crypto_pwhash_scryptsalsa208sha256_MEMLIMIT_INTERACTIVE),
              0);
    for (const std::string& hash : {readmehash, longhash, std::string(scrypt)}) {
        const std::string setting = throughsettings(hash);
        EXPECT_EQ(setting, hash);
        EXPECT_TRUE(ishashedwebpassword(setting)) << hash;
        EXPECT_TRUE(checkwebpassword("the password", setting)) << hash;
        EXPECT_FALSE(checkwebpassword("the passwort", setting)) << hash;
        // The encoding itself is no password.
        EXPECT_FALSE(checkwebpassword(setting, setting)) << hash;
    }
}

}  // namespace
}  // namespace velt
