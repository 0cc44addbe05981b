/*
 * Checks how small XML trees are written, parsed and queried, and how the settings store uses a
 * file. Values are set and read by dotted paths such as "group.count", where each part names a
 * node one level deeper. The getters report a missing or unsuitable value through their result, so
 * a number that cannot be read differs from 0. The settings are shared by the whole process, so
 * their test resets them at its start and end.
 */
#include "foundation/xml.h"

#include <gtest/gtest.h>

#include "foundation/settings.h"
#include "support/logcapture.h"

namespace velt {
namespace {

TEST(Xml, WritesTheFileLayout) {
    // The root stays unnamed because xmlwrite takes the outer element's name as its second
    // argument. First-level elements are indented by four spaces and the next level by six, and a
    // space inside a value is written as "&#160;".
    xmlnode root;
    xmlsettext(root, "firmwarefolder", "C:/fw dir");
    xmlsetnumber(root, "group.count", 5);
    xmlsettext(root, "group.name", "x");
    EXPECT_EQ(xmlwrite(root, "settings"),
              "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n"
              "<settings>\r\n"
              "    <firmwarefolder>C:/fw&#160;dir</firmwarefolder>\r\n"
              "    <group>\r\n"
              "      <count>5</count>\r\n"
              "      <name>x</name>\r\n"
              "    </group>\r\n"
              "</settings>\r\n");
}

TEST(Xml, ValuesRoundTrip) {
    xmlnode root;
    xmlsettext(root, "t", "a b<c");
    xmlsettext(root, "empty", "");
    // Eight digits still read as a number, nine are only available as text, so the pair marks the
    // limit on both sides.
    xmlsettext(root, "eight", "12345678");
    xmlsettext(root, "nine", "123456789");
    xmlsettext(root, "dec", "1.5");
    xmlsettext(root, "neg", "-5");
    xmlsettext(root, "pin", "0815");
    std::string file = xmlwrite(root, "settings");
    EXPECT_NE(file.find("<t>a&#160;b&lt;c</t>"), std::string::npos);
    // An empty text is written as one space. It parses as the number 0, so the second write below
    // gives "0": an empty value does not survive a round trip.
    EXPECT_NE(file.find("<empty> </empty>"), std::string::npos);

    xmlnode back;
    xmlparse(back, file);
    EXPECT_EQ(back.name, "settings");
    std::string v;
    ASSERT_TRUE(xmlgettext(back, "t", v));
    EXPECT_EQ(v, "a b<c");
    // An empty text comes back as the number 0.
    EXPECT_EQ(xmlgetnumber(back, "empty"), 0);
    ASSERT_TRUE(xmlgettext(back, "empty", v));
    EXPECT_EQ(v, "0");
    EXPECT_EQ(xmlgetnumber(back, "eight"), 12345678);
    EXPECT_FALSE(xmlgetnumber(back, "nine"));
    ASSERT_TRUE(xmlgettext(back, "nine", v));
    EXPECT_EQ(v, "123456789");
    EXPECT_FALSE(xmlgetnumber(back, "dec"));
    EXPECT_FALSE(xmlgetnumber(back, "neg"));  // a sign makes it text
    EXPECT_FALSE(xmlgettext(back, "missing", v));
    // The node "t" exists but has no children, so a path that goes on below it finds nothing.
    EXPECT_FALSE(xmlgettext(back, "t.deeper", v));
    // Digits with a leading zero read as the number and, as text, as written.
    EXPECT_EQ(xmlgetnumber(back, "pin"), 815);
    ASSERT_TRUE(xmlgettext(back, "pin", v));
    EXPECT_EQ(v, "0815");
    std::string again = xmlwrite(back, "settings");
    EXPECT_NE(again.find("<pin>0815</pin>"), std::string::npos);
    EXPECT_NE(again.find("<empty>0</empty>"), std::string::npos);
    EXPECT_NE(again.find("<t>a&#160;b&lt;c</t>"), std::string::npos);
}

TEST(Xml, NestedPathsAndCutText) {
    xmlnode root;
    xmlparse(root,
             "<?xml version=\"1.0\"?>\r\n<cfg>\r\n  <a>\r\n    <b>\r\n      <c>deep&#160;value</c>\r\n"
             "    </b>\r\n  </a>\r\n  <n>  42 \r\n</n>\r\n</cfg>\r\n");
    std::string v;
    ASSERT_TRUE(xmlgettext(root, "a.b.c", v));
    EXPECT_EQ(v, "deep value");
    // The last argument limits the length: "deep value" is cut to its first 4 characters, and the
    // call still counts as a success.
    ASSERT_TRUE(xmlgettext(root, "a.b.c", v, 4));
    EXPECT_EQ(v, "deep");
    // The blanks and the line break around 42 in the input do not keep it from being read as a
    // number.
    EXPECT_EQ(xmlgetnumber(root, "n"), 42);
    EXPECT_FALSE(xmlgettext(root, "a.b", v));  // a node without a value
}

TEST(Xml, MalformedInputKeepsWhatItCanRead) {
    testsupport::logcapture cap;
    struct {
        const char* text;
        const char* path;
        const char* value;
    } cases[] = {
        {"<s><a>1</a><b>two", "a", "1"},          // unclosed element at the end
        {"<s><a>1</a><b x=\"y\">2</b></s>", "a", "1"},  // attributes: whole tag as name
        {"<s><a>1</a></s><t>", "a", "1"},
        {"", nullptr, nullptr},
        {"<<<>>>", nullptr, nullptr},
        {"<s><a>", nullptr, nullptr},
        {"no xml at all", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        xmlnode root;
        xmlparse(root, c.text);
        // Cases without a path only require that the parser returns.
        if (!c.path) continue;
        std::string v;
        EXPECT_TRUE(xmlgettext(root, c.path, v)) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
    }
    xmlnode attr;
    xmlparse(attr, "<s><a>1</a><b x=\"y\">2</b></s>");
    // Tags are not split into name and attributes, so the path has to repeat the tag's whole text.
    EXPECT_EQ(xmlgetnumber(attr, "b x=\"y\""), 2);
    EXPECT_NE(cap.text().find("error parsing xml data"), std::string::npos);
}

TEST(Settings, SaveAndLoadThroughTheFile) {
    testsupport::tempfolder dir;
    std::string path = dir / "settings.xml";
    settings::reset();
    // The file does not exist yet, so load fails, but it still sets the path: the two setters
    // below write to this file without being given its name.
    EXPECT_FALSE(settings::load(path));
    EXPECT_TRUE(settings::settext("firmwarefolder", "/home/u/fw 1"));
    EXPECT_TRUE(settings::setnumber("count", 3));
    std::string file = testsupport::readfile(path);
    EXPECT_EQ(file.rfind("<?xml", 0), 0u);
    EXPECT_NE(file.find("<settings>\r\n"), std::string::npos);
    // Clears the values in memory, so that what is read after the load can only come from the
    // file.
    settings::reset();
    EXPECT_TRUE(settings::load(path));
    EXPECT_EQ(settings::gettext("firmwarefolder").value_or(""), "/home/u/fw 1");
    EXPECT_EQ(settings::getnumber("count"), 3);
    EXPECT_FALSE(settings::gettext("webpass"));
    // No temporary file is left beside it.
    int files = 0;
    for (auto& e : std::filesystem::directory_iterator(dir.path())) {
        (void)e;
        ++files;
    }
    EXPECT_EQ(files, 1);
    // Settings hold passwords: the file is its owner's alone.
    EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    settings::reset();
}

}  // namespace
}  // namespace velt
