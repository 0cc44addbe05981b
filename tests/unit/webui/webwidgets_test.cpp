/*
 * Checks the page widgets from two sides. The slider and the colour dialog are called directly on
 * bare objects, while the folder picker, list box, images and a slider also run inside a session.
 * The session tests keep one order: page text and start conditions first, then open(), then events
 * sent as strings. Results are read back from the session's page inside withsession, from the page
 * text, or from the events that saw() looks up.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "codecs/base64.h"
#include "codecs/pngmem.h"
#include "foundation/globals.h"
#include "webui/webenv.h"
#include "webui/webfolder.h"
#include "webui/webobject.h"
#include "webui/webpictures.h"
#include "webui/webrender.h"
#include "webuifixture.h"

namespace velt {
namespace {

using widgettest = webuifixture;

TEST(webwidgets, sliderknobandvalueareinverse) {
    webobject s;
    s.type = woslider;
    struct row {
        int value, knob;
    };
    // The rows fit knob = 2 + value * 86 / 1000: 500 gives 2 + 43 = 45, and knob 45 leads back to
    // 500.
    for (row r : {row{0, 2}, row{500, 45}, row{1000, 88}}) {
        s.setint("value", r.value);
        EXPECT_EQ(sliderknob(s), r.knob);
        EXPECT_EQ(slidervalue(s, r.knob), r.value);
    }
    // Positions beyond either end are held to the range 0 to 1000.
    EXPECT_EQ(slidervalue(s, -50), 0);
    EXPECT_EQ(slidervalue(s, 500), 1000);
}

// The checks in here do not stop the test. A picture that fails to load comes back empty, so the
// caller must assert the size before it reads pixels.
pngpicture decodeurl(const std::string& url) {
    std::string prefix = "data:image/png;base64,";
    EXPECT_EQ(url.rfind(prefix, 0), 0u);
    auto bytes = base64decodebytes(std::string_view(url).substr(prefix.size()));
    auto p = pngmem::load(bytes);
    EXPECT_TRUE(p.has_value());
    return p.value_or(pngpicture{});
}

TEST(webwidgets, colordialogpictureandclicks) {
    webobject d;
    d.type = wocolordialog;
    d.setint("xs", 200);
    d.colour = 0xff0000;
    d.setint("value", 0x123456);
    pngpicture p = decodeurl(colordialogpicture(d));
    ASSERT_EQ(p.width, 200);
    ASSERT_EQ(p.height, 100);
    // Pixels lie row by row; the mask drops the top byte so that plain RGB values can be compared.
    auto at = [&](int x, int y) { return p.pixels[size_t(y * p.width + x)] & 0xffffff; };
    EXPECT_EQ(at(0, 50), 0x000000u);   // black at the left
    EXPECT_EQ(at(99, 0), 0xfc0000u);   // the colour at the top right (99/100 of it)
    EXPECT_EQ(at(99, 99), 0xfcfafau);  // near white at the bottom right
    EXPECT_EQ(at(115, 0), 0xff0000u);  // hue bar starts red
    EXPECT_EQ(at(145, 10), 0x123456u); // the value's square
    EXPECT_EQ(at(140, 10), 0x000000u); // its outline

    EXPECT_TRUE(colordialogclick(d, 115, 50));  // hue bar middle: cyan
    EXPECT_EQ(d.colour, 0x00ffffu);
    // A click on the hue bar sets the value along with the colour.
    EXPECT_EQ(d.getint("value"), 0x00ffff);
    // Builds on the cyan of the click before: halfway across the top row, 255 becomes about 128,
    // hence 0x008080.
    EXPECT_TRUE(colordialogclick(d, 50, 0));
    EXPECT_EQ(uint32_t(d.getint("value")), 0x008080u);
    EXPECT_FALSE(colordialogclick(d, 180, 50));
}

TEST_F(widgettest, folderobjectwalksdirectories) {
    // The dollar sign has to be escaped in the page and still lead to the real directory when its
    // entry is picked.
    std::filesystem::create_directories(dir / "a$b" / "inner");
    std::filesystem::create_directories(dir / "z");
    process().profiledir = dir.generic_string();
    addwebresource("page_home.txt", "#folder_f,xs=400\n");
    std::string id = open();
    // It starts at the home folder.
    EXPECT_NE(page.find("<option value=\"0\" >a&#36;b</option>"), std::string::npos);
    // Entry 0 is a$b, listed ahead of z; "inner" in the answer shows that the list was read anew.
    std::string r = event(id, "lb_internalused_f_dirs:0");
    EXPECT_NE(r.find("inner"), std::string::npos);
    EXPECT_TRUE(saw(evchanged, "f"));
    std::string value;
    server.withsession(id, [&](websession& s) { s.page.gettext("f", value); });
    EXPECT_EQ(value, (dir / "a$b").generic_string());
    event(id, "btn_internalused_f_up");
    server.withsession(id, [&](websession& s) { s.page.gettext("f", value); });
    EXPECT_EQ(value, dir.generic_string());
    // Up to the top, which lists the system's folders.
    for (int i = 0; i < 20 && value != "/"; ++i) {
        // One level up per round. The limit of 20 ends the loop even if "/" is not reached, and
        // the check below then fails.
        event(id, "btn_internalused_f_up");
        server.withsession(id, [&](websession& s) { s.page.gettext("f", value); });
    }
    EXPECT_EQ(value, "/");
    EXPECT_NE(directoryentries("/").find("tmp"), std::string::npos) << directoryentries("/");
}

TEST_F(widgettest, folderobjectstartswherethepagesaysandjumpstoplaces) {
    std::filesystem::create_directories(dir / "last" / "here");
    process().profiledir = (dir / "home").generic_string();
    std::filesystem::create_directories(dir / "home");
    addwebresource("page_home.txt", "#folder_f,xs=400\n");
    // Must be set before open(), which creates the object and builds the page from its start path.
    onevent = [&](const webevent& e) {
        if (e.code == evcreated && e.name == "f" && e.object) e.object->settext("value", (dir / "last").generic_string());
    };
    std::string id = open();
    EXPECT_NE(page.find(">here</option>"), std::string::npos);
    // The places: the home folder and the top among them, each reached by its position.
    const std::vector<webplace> places = webplaces();
    // places.size() stands for "not found", so the assertions below stop the test before a missing
    // position is used.
    size_t top = places.size(), home = places.size();
    for (size_t i = 0; i < places.size(); ++i) {
        if (places[i].path == "/") top = i;
        if (places[i].path == (dir / "home").generic_string()) home = i;
    }
    ASSERT_LT(top, places.size());
    ASSERT_LT(home, top);  // drives, then home, then the top
    EXPECT_NE(page.find("Ordner (" + (dir / "home").generic_string() + ")"), std::string::npos);
    std::string value;
    // The top comes first, so that the jump home after it has to change the value.
    event(id, "lb_internalused_f_places:" + std::to_string(top));
    server.withsession(id, [&](websession& s) { s.page.gettext("f", value); });
    EXPECT_EQ(value, "/");
    event(id, "lb_internalused_f_places:" + std::to_string(home));
    server.withsession(id, [&](websession& s) { s.page.gettext("f", value); });
    EXPECT_EQ(value, (dir / "home").generic_string());
    event(id, "lb_internalused_f_places:999");  // no such place: stays
    server.withsession(id, [&](websession& s) { s.page.gettext("f", value); });
    EXPECT_EQ(value, (dir / "home").generic_string());
}

TEST_F(widgettest, eventsreachtheirobjects) {
    // The second image is cyclic as well but disabled, which lets the timer check below tell the
    // two apart.
    addwebresource("page_home.txt",
                   "#image_clock,data:image/png;base64,iVBORw0KGgo=,cyclic=1\n#image_off,x.png,cyclic=1,disabled\n"
                   "#listbox_m,multiple\n#imagebutton_map,map.png\n#slider_s,xs=100\n");
    onevent = [](const webevent& e) {
        if (e.code == evcreated && e.name == "m") e.session->page.setentries("m", "a\nb\nc");
    };
    std::string id = open();
    EXPECT_NE(page.find("src=\"data:image/png;base64,iVBORw0KGgo=\""), std::string::npos);
    event(id, "timer");
    EXPECT_TRUE(saw(evtimer, "clock"));
    EXPECT_FALSE(saw(evtimer, "off"));
    // Marks positions 0 and 2 of the entries a, b and c, which reads back as "101", one digit per
    // entry.
    event(id, "lbmd_m:0,2,");
    EXPECT_TRUE(saw(evdoubleclick, "m"));
    event(id, "imgbtn_map:12,3");
    EXPECT_TRUE(saw(evpressed, "map"));
    event(id, "slider_s:45");
    int slider = 0, map = 0;
    std::string selected;
    server.withsession(id, [&](websession& s) {
        slider = s.page.getvalue("s");
        map = s.page.getvalue("map");
        selected = s.page.first("m")->gettext("selected");
    });
    EXPECT_EQ(selected, "101");
    // The click at 12,3 is packed as y * 10000 + x: 3 * 10000 + 12.
    EXPECT_EQ(map, 30012);
    // The same scale as in the slider test: (45 - 2) * 1000 / 86 = 500.
    EXPECT_EQ(slider, 500);
}

}  // namespace
}  // namespace velt
