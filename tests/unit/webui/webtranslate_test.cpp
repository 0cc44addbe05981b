/*
 * Checks that texts between bars are translated, that unknown texts are added to the language
 * file, and that this file survives being saved and loaded. The shared translations object keeps
 * its entries in memory, so the tests call reset and then loadall to make it read the file again.
 * Its starting state comes from the fixture: Start=Home and Speicher=Memory for English, held as
 * entries 0 and 1.
 */
#include "webui/webtranslate.h"

#include <gtest/gtest.h>

#include "foundation/files.h"
#include "webuifixture.h"

namespace velt {
namespace {

using translatetest = webuifixture;

// translateline changes its argument in place, so it works on a copy here.
std::string tr(const std::string& line, int language) {
    std::string s = line;
    translations().translateline(s, language);
    return s;
}

TEST_F(translatetest, linesaretranslatedwithbarsandcomments) {
    int en = translations().languageindex("en");
    // Index 0 is the source language, whose texts come back unchanged, so English must be above
    // it.
    ASSERT_GT(en, 0);
    addwebresource("x", "");
    struct row {
        const char* line;
        int language;
        const char* result;
    };
    // A double bar stands for one literal bar, and a // note inside the bars is dropped with the
    // space before it. A bar that is never closed loses the text after it.
    const row rows[] = {
        {"|Start| page", 0, "Start page"},
        {"|Start| page", en, "Home page"},
        {"a||b", 0, "a|b"},
        {"a||b", en, "a|b"},
        {"|x //note|", 0, "x"},
        {"open |Speicher", en, "open "},
        {"no marks", en, "no marks"},
    };
    for (const row& r : rows) EXPECT_EQ(tr(r.line, r.language), r.result) << r.line;
}

TEST_F(translatetest, unknowntextsareaddedtothelanguagefileonce) {
    int en = translations().languageindex("en");
    EXPECT_EQ(tr("|Neu|", en), "Neu");
    std::string longtext(70, 'x');
    EXPECT_EQ(tr("|" + longtext + "|", en), longtext);
    EXPECT_EQ(tr("|a=b|", en), "a=b");
    auto file = loadfile(webtranslate::languagefilename("en"));
    ASSERT_TRUE(file);
    // New entries have an empty translation, and lookups then give the source text. A long text,
    // or one containing =, is written as a #de/#en pair, since a=b on a single line would split at
    // the wrong place.
    EXPECT_EQ(*file, "Start=Home\nSpeicher=Memory\nNeu=\n#de:" + longtext + "\n#en:\n#de:a=b\n#en:\n\n");
    // The offset skips the folder and its slash.
    EXPECT_EQ(webtranslate::languagefilename("en").substr(dir.string().size() + 1, 8), "lang_en_");
    // The new entry follows the two from the fixture's file.
    EXPECT_EQ(translations().slot("en").find("Neu"), 2);
}

// A source that starts with "#" would read back as the first line of a pair: it is saved as one.
TEST_F(translatetest, asourcestartingwithahashsurvivesasaveandaload) {
    int en = translations().languageindex("en");
    EXPECT_EQ(tr("|#1 Flasche|", en), "#1 Flasche");
    auto file = loadfile(webtranslate::languagefilename("en"));
    ASSERT_TRUE(file);
    EXPECT_NE(file->find("#de:#1 Flasche\n#en:\n"), std::string::npos) << *file;
    translations().reset();
    translations().loadall();
    languageslot s = translations().slot("en");
    EXPECT_GE(s.find("#1 Flasche"), 0);
    // The entry must not come back with its # stripped.
    EXPECT_EQ(s.find("1 Flasche"), -1);
}

// A text read from a line ending in several CRs keeps none of them, so a save and a load give it back.
TEST_F(translatetest, crsbeforealineendarenopartofthetext) {
    ASSERT_TRUE(savefile(webtranslate::languagefilename("en"), "Start=Home\r\r\r\n#de:Log\r\r\n#en:Entries\r\r\n"));
    translations().reset();
    translations().loadall();
    int en = translations().languageindex("en");
    // Round 0 reads the file written by hand, round 1 the one that savelanguage made from it.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(tr("|Start| |Log|", en), "Home Entries") << round;
        translations().savelanguage(en);
        translations().reset();
        translations().loadall();
    }
}

TEST_F(translatetest, pairsoldfilesandscriptblocks) {
    std::string old = dir.string() + "/lang_en_jan_1_2000_00_00_00.txt";
    ASSERT_TRUE(savefile(old, "#de:Ein=Aus\n#en:On=Off\nkein gleich\nAlt=Old\n"));
    translations().reset();
    translations().loadall();
    // Loading takes over the entries of a file with an old dated name and then removes it.
    EXPECT_FALSE(fileexists(old));
    int en = translations().languageindex("en");
    EXPECT_EQ(tr("|Ein=Aus| |Alt|", en), "On=Off Old");
    languageslot s = translations().slot("en");
    // A line with neither = nor a pair marker is skipped.
    EXPECT_EQ(s.find("kein gleich"), -1);

    std::string reply = "a |Start|\n<script type=\"x\">\nvar a='|Start|';\n</script>|Start|";
    translations().translatereply(reply, en);
    // Script blocks keep their bars, while line ends become CR LF throughout and one is added at
    // the end.
    EXPECT_EQ(reply, "a Home\r\n<script type=\"x\">\r\nvar a='|Start|';\r\n</script>Home\r\n");
}

TEST_F(translatetest, translationpageeditsandsaves) {
    std::string page = translations().translationpagecontent();
    EXPECT_NE(page.find("#radio_translatelanguage_en,en\n"), std::string::npos);
    EXPECT_NE(page.find("#lineinput_translate_en_0,xs=300,text=Home\n"), std::string::npos);
    EXPECT_NE(page.find("#checkbox_deltranslateentry_en_1,delete entry\r\n"), std::string::npos);
    translations().seteditlanguage("en");
    translations().deleteentry(0);
    // Indexes do not shift after a deletion: entry 1 is still Speicher although entry 0 is gone.
    translations().setentry(1, "Store");
    translations().saveall();
    auto file = loadfile(webtranslate::languagefilename("en"));
    ASSERT_TRUE(file);
    EXPECT_EQ(*file, "Speicher=Store\n");
}

}  // namespace
}  // namespace velt
