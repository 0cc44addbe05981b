// The control panel's key zones, browser keys and screenshot names; the console account rule.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/pages.h"
#include "app/panelpage.h"

namespace velt {
namespace {

// Neighbouring points pin the zone edges, which belong to the zone: "down" still holds at x 335
// and y 170 but not at 336 or 171. The 0 key reaches x 194, while the 3 key above it ends at 193.
// Points between keys, outside the picture or below zero give an empty text.
TEST(panel, clickpositionsgivethekeydrawnthere) {
    struct {
        int x, y;
        const char* key;
    } cases[] = {
        {300, 150, "down"},  {290, 122, "down"},  {335, 170, "down"}, {336, 150, ""},   {300, 171, ""},
        {300, 19, "up"},     {300, 18, ""},       {233, 76, "left"},  {282, 112, "left"}, {388, 100, "right"},
        {241, 182, "esc"},   {302, 232, "esc"},   {318, 200, "ent"},  {383, 200, ""},   {16, 15, "1"},
        {100, 30, "2"},      {193, 56, "3"},      {194, 30, ""},      {40, 90, "4"},    {100, 100, "5"},
        {150, 114, "6"},     {20, 131, "7"},      {128, 176, "8"},    {143, 150, "9"},  {70, 30, ""},
        {16, 191, "0"},      {193, 232, "0"},     {194, 232, "0"},    {195, 200, ""},   {100, 233, "0"},
        {100, 234, ""},      {100, 190, ""},      {0, 0, ""},         {-5, 150, ""},    {399, 244, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(keyatposition(c.x, c.y), c.key) << c.x << "," << c.y;
}

// 47 and 58 lie just outside the digit codes 48 to 57 and guard both ends of that range.
TEST(panel, browserkeycodes) {
    struct {
        int code;
        const char* key;
    } cases[] = {{38, "up"}, {40, "down"}, {37, "left"}, {39, "right"}, {13, "ent"}, {27, "esc"},
                 {48, "0"},  {53, "5"},    {57, "9"},    {47, ""},      {58, ""},    {32, ""},   {65, ""}};
    for (const auto& c : cases) EXPECT_EQ(keyforcode(c.code), c.key) << c.code;
}

// Blanks at the ends are cut, and a name with nothing left becomes "display". Separators, colons
// and control characters become one "_" each, so "\r\n" gives two. A pair of dots becomes "__",
// which leaves the third dot of "..." standing; a single dot inside a name stays.
TEST(panel, screenshotnamesstayinsidetheirfolder) {
    struct {
        const char* typed;
        const char* base;
    } cases[] = {
        {"", "display"},          {"   ", "display"},     {" Klärwerk Nord ", "Klärwerk Nord"},
        {"../x", "___x"},         {"a/b\\c", "a_b_c"},     {"..", "__"},
        {"...", "__."},           {".", "_"},             {"report.v2", "report.v2"},
        {"a\r\nb", "a__b"},       {"c:\\x", "c__x"},       {"/etc/passwd", "_etc_passwd"},
    };
    for (const auto& c : cases) EXPECT_EQ(screenshotbase(c.typed), c.base) << c.typed;
    // Long names are cut to 100 characters, not refused.
    EXPECT_EQ(screenshotbase(std::string(300, 'x')).size(), 100u);
}

// Numbers start at 1 and gaps are filled: with 1 and 3 present the next path ends in _2, not _4.
TEST(panel, screenshotstakethesmallestfreenumber) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("dev16shots_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    EXPECT_EQ(freescreenshotpath(dir.generic_string(), "display"), (dir / "display_1.png").generic_string());
    std::ofstream(dir / "display_1.png") << "x";
    std::ofstream(dir / "display_3.png") << "x";
    EXPECT_EQ(freescreenshotpath(dir.generic_string(), "display"), (dir / "display_2.png").generic_string());
    // No fixture cleans up here. The checks above are EXPECTs, which let the test go on after a
    // failure, so this line is still reached.
    fs::remove_all(dir);
}

// The user name needs 2 to 20 characters, and so does a password unless it is empty. An empty
// password beside the present user name, or the present pair typed again, counts as unchanged;
// beside a new name such as "ab" it is valid. The names of 20 and 21 letters mark the upper limit.
TEST(account, twototwentycharacterseach) {
    struct {
        const char* user;
        const char* password;
        accountchange verdict;
    } cases[] = {
        {"admin", "", accountchange::unchanged},        {"admin", "sampler", accountchange::unchanged},
        {"admin", "newpass", accountchange::valid},     {"ab", "", accountchange::valid},
        {"a", "", accountchange::invalid},              {"", "", accountchange::invalid},
        {"abcdefghijklmnopqrst", "xy", accountchange::valid},
        {"abcdefghijklmnopqrstu", "", accountchange::invalid},
        {"tech", "p", accountchange::invalid},          {"tech", "123456789012345678901", accountchange::invalid},
    };
    for (const auto& c : cases)
        EXPECT_EQ(checkaccountchange(c.user, c.password, "admin", "sampler"), c.verdict) << c.user << "/" << c.password;
}

}  // namespace
}  // namespace velt
