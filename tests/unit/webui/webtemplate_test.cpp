/*
 * Checks how template text becomes objects and HTML, how later changes become update records, and
 * which requests the server answers for which session and client. Some tests render straight into
 * a local webpage, which hides the fixture's string of the same name. The others send requests
 * through the fixture: open stores the whole page and returns its session id, event sends one
 * browser action for that id, and the recorded events show what reached the handler. Limits are
 * read from the server, so the session tests follow its settings.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "foundation/version.h"
#include "webui/webescape.h"
#include "webui/webobject.h"
#include "webui/webpictures.h"
#include "webui/webrender.h"
#include "webui/webreply.h"
#include "webuifixture.h"

namespace velt {
namespace {

using webpagetest = webuifixture;

// Renders template text as the content of a fresh page's body.
std::string render(webpage& page, const std::string& text) {
    // The text replaces that of an earlier call while the page's objects stay, so a test can
    // render twice into one page.
    page.body->settext("html", text);
    std::string out;
    rendercontent(page, *page.body, out);
    return out;
}

// Fixed arguments leave the state of the page as the only thing that differs between two replies.
std::string buildreplybody(webpage& page) { return buildreply(page, "s", "t", 0); }

TEST_F(webpagetest, tokensdeclareobjectswiththeiroptions) {
    webpage page;
    std::string html = render(page,
                              "// #button_hidden,x\n"
                              "#button_lang_de,,img=lang_de.png\n"
                              "#lineinput_a,xs=100,text=a,b\n"
                              "#lineinput_b,text=a\n"
                              "#button_off,Off,disabled\n"
                              "#button_gone,Gone,deactivated\n"
                              "#version\n#builtyear\n"
                              "price 5$ @ home\n");
    // The token stands behind // in the template, so it declares nothing.
    EXPECT_FALSE(page.exists("hidden"));
    webobject* lang = page.first("lang_de");
    ASSERT_NE(lang, nullptr);
    // Objects are looked up by name without the type prefix, while the id keeps it: button_lang_de
    // is found as lang_de.
    EXPECT_EQ(lang->id, "button_lang_de");
    // The empty field between the two commas is the label; img= is not taken for it.
    EXPECT_EQ(lang->gettext("label"), "");
    EXPECT_EQ(lang->gettext("img"), "lang_de.png");
    // text= takes the rest of the line, so its comma does not start another option.
    EXPECT_EQ(page.first("a")->gettext("defaulttext"), "a,b");
    EXPECT_FALSE(page.first("b")->has("defaulttext"));
    // A disabled button still shows; only deactivated hides it.
    EXPECT_FALSE(page.first("off")->hidden);
    EXPECT_TRUE(page.first("gone")->hidden);
    EXPECT_NE(html.find(std::string(programversion())), std::string::npos);
    std::string_view date = builddatetext();
    // The year is what follows the last space of the build date.
    EXPECT_NE(html.find(std::string(date.substr(date.rfind(' ') + 1))), std::string::npos);
    // $ and @ separate the parts of update records, so page text carries them as entities.
    EXPECT_NE(html.find("price 5&#36; &#64; home"), std::string::npos);
    EXPECT_NE(html.find("value=\"a,b\""), std::string::npos);
}

TEST_F(webpagetest, redeclaringkeepsfieldsandradiogroupsswitchoff) {
    webpage page;
    render(page, "#radio_logview_html,HTML,checked\n#radio_logview_pdf,PDF\n#listbox_l,xs=80,ys=40\n");
    EXPECT_EQ(page.getvalue("logview_html"), 1);
    // Both names begin with logview_, which makes them one group: switching one on switches the
    // other off.
    page.setvalue("logview_pdf", 1);
    EXPECT_EQ(page.getvalue("logview_html"), 0);
    EXPECT_EQ(page.getvalue("logview_pdf"), 1);
    // Only ys is given this time, so it changes from 40 to 60 while xs keeps the 80 of the first
    // declaration.
    render(page, "#listbox_l,ys=60\n");
    EXPECT_EQ(page.first("l")->getint("xs"), 80);
    EXPECT_EQ(page.first("l")->getint("ys"), 60);
}

// A template renders the same every time: a name over the width finds the object it declared.
TEST_F(webpagetest, renderingagaindeclaresnothingnew) {
    webpage page;
    // The names are 10 characters and 1 character over the width, so both the clear case and the
    // edge are covered.
    const std::string name(webobjectnamewidth + 10, 'n'), other(webobjectnamewidth + 1, 'o');
    const std::string text = "#button_" + name + ",Go\n#text_" + other + "\n";
    const std::string first = render(page, text);
    ASSERT_EQ(page.body->children.size(), 2u);
    EXPECT_EQ(render(page, text), first);
    EXPECT_EQ(page.body->children.size(), 2u);
    // The lookup gets the full overlong name and must still reach the one object stored for it.
    EXPECT_EQ(page.find(name).size(), 1u);
}

// The colour dialog's picture is drawn in memory from the template's width: bounded.
TEST_F(webpagetest, colourdialogwidthisbounded) {
    webpage page;
    const std::string html = render(page, "#colordialog_c,xs=2000000000\n");
    // The height is half the bounded width, 500 for 1000.
    EXPECT_NE(html.find("width:1000px;height:500px;"), std::string::npos);
    // The bound is stored in the object too, not just applied to the HTML.
    EXPECT_EQ(page.first("c")->getint("xs"), colordialogmaxwidth);
}

TEST(webescape, cleaningforhtmlandvalues) {
    // The named placeholders turn into characters first, and those with a meaning in HTML or in
    // records come out as entities; % and # stay plain.
    EXPECT_EQ(cleanoutput("a@b$c<percent><ampersand><pipe><hash><lt>x<gt>", cleanmode::html),
              "a&#64;b&#36;c%&amp;&#124;#&lt;x&gt;");
    // Value mode leaves the placeholders as they are.
    EXPECT_EQ(cleanoutput("<lt>x<gt>", cleanmode::value), "<lt>x<gt>");
    EXPECT_EQ(htmlescape("<b>\"R&D\" | 5$@x</b>"), "&lt;b&gt;&quot;R&amp;D&quot; &#124; 5&#36;&#64;x&lt;/b&gt;");
}

TEST_F(webpagetest, firstrequestgivesthewholepageandpollsgetupdates) {
    std::string id = open();
    ASSERT_FALSE(id.empty());
    EXPECT_NE(page.find("<!DOCTYPE html>"), std::string::npos);
    EXPECT_NE(page.find("id=\"button_menu_home\""), std::string::npos);
    EXPECT_NE(page.find(">Home</button>"), std::string::npos);  // translated
    EXPECT_NE(page.find("id=\"div_status\""), std::string::npos);
    EXPECT_EQ(page.find("tvar=setInterval"), std::string::npos);  // no timer set by the handler
    EXPECT_TRUE(saw(evfirstrequest, ""));
    EXPECT_TRUE(saw(evcreated, "status"));

    // A reply with nothing to report consists of the closing 999 record alone.
    EXPECT_EQ(event(id, "timer"), "code999@\r\n");
    EXPECT_TRUE(saw(evsecondrequest, ""));
    // The poll was answered by the session that open made; no second one appeared.
    EXPECT_EQ(server.sessioncount(), 1u);
}

TEST_F(webpagetest, handlerchangesbecomeupdaterecords) {
    onevent = [](const webevent& e) {
        // Opening the page raises events as well, so the handler must pass over them or its
        // changes would come before the button press.
        if (e.code != evpressed || e.name != "go") return;
        webpage& p = e.session->page;
        p.settext("status", "a@b");
        p.hide("go");
        p.show("go");
        p.setdownload("report.csv");
    };
    std::string id = open();
    std::string r = event(id, "btn_go");
    EXPECT_TRUE(saw(evpressed, "go"));
    // Within a record $ parts the fields and @ ends it, which is why the text a@b travels as
    // a&#64;b. Hide and show each leave their own record, in call order, instead of cancelling
    // out.
    EXPECT_EQ(r, "code1$div_status$a&#64;b@4$button_go@34$button_go@17$report.csv@999@\r\n");
    EXPECT_EQ(event(id, "timer"), "code999@\r\n");  // the download goes once
}

TEST_F(webpagetest, listrefillsdifferbybrowser) {
    webpage page;
    page.browser = browsermsie;
    page.browserversion = 10;
    render(page, "#listbox_l\n");
    page.sent = true;
    page.setentries("l", "a\nb");
    std::string r = buildreplybody(page);
    // This browser gets one record per entry with its text and index: a with 0, b with 1.
    EXPECT_NE(r.find("15$listbox_l@14$listbox_l$a$0@14$listbox_l$b$1@"), std::string::npos);
    page.browser = browserchrome;
    // The object has a browser field of its own beside the page's, so both are switched.
    page.first("l")->browser = browserchrome;
    // The entries have not changed since the last reply; the refresh makes them go out again, now
    // as one block of options.
    page.refreshentries("l");
    r = buildreplybody(page);
    EXPECT_NE(r.find("1$listbox_l$<option value=\"0\">a</option>\r\n<option value=\"1\">b</option>\r\n@"),
              std::string::npos);
}

TEST_F(webpagetest, menuswitchespagesandsubmenus) {
    std::string id = open();
    std::string r = event(id, "btn_menu_memory");
    // Choosing memory brings up its submenu buttons, loads the memory page into div_page and hides
    // the home page.
    EXPECT_NE(r.find("34$button_menu_memory:log@"), std::string::npos);
    EXPECT_NE(r.find("3$div_page$div_page_memory@"), std::string::npos);
    EXPECT_NE(r.find("4$div_page_home@"), std::string::npos);
    EXPECT_NE(r.find("listbox_days"), std::string::npos);
    EXPECT_TRUE(saw(evmenu, "memory"));
    // Cleared so that the checks below see only events of the next request.
    events.clear();
    r = event(id, "btn_menu_memory:btl");
    EXPECT_EQ(r.find("4$div_page_memory@"), std::string::npos);  // same page stays
    // Calling back() on an empty vector is undefined, so the test has to stop here if no event
    // came.
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().name, "memory");
    // The part after the colon arrives separately: memory:btl gives the name memory and the second
    // value btl.
    EXPECT_EQ(events.back().second, "btl");
    events.clear();
    event(id, "btn_menu_memory:btl");  // the active entry again
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().code, evmenu);
    // English is not language 0: help comes from its English variant.
    r = event(id, "btn_menu_help");
    // The fixture supplies help only as page_help_en.txt, so this text proves that the language
    // variant was chosen.
    EXPECT_NE(r.find("english help"), std::string::npos);
}

TEST_F(webpagetest, unknownsessiongetsonepagethenreload) {
    std::string first = event("nosuch", "timer");
    EXPECT_NE(first.find("<!DOCTYPE html>"), std::string::npos);
    // The first answer puts the unknown id on the blocked list, so the same id is told to reload
    // from then on.
    EXPECT_EQ(event("nosuch", "timer"), "reload");
}

TEST_F(webpagetest, sessionsansweronlytheirownclient) {
    std::string id = open();
    EXPECT_EQ(event(id, "timer", "127.0.0.2"), "reload");
    // The request from the other address was refused without ending the session for its owner.
    EXPECT_EQ(event(id, "timer"), "code999@\r\n");
}

TEST_F(webpagetest, remoteclientsareheldattheloginuntilloggedin) {
    // A remote client gets this page in place of the home page it names, so div_status from
    // page_home.txt must not appear.
    addwebresource("page_homepi.txt", "#lineinput_webpassword\n#button_weblogin,Login\n");
    std::string id = open("home=page_home.txt", "192.168.1.20");
    EXPECT_NE(page.find("lineinput_webpassword"), std::string::npos);
    EXPECT_EQ(page.find("div_status"), std::string::npos);
    event(id, "btn_go", "192.168.1.20");
    // Before the login, a button press does not even reach the handler.
    EXPECT_FALSE(saw(evpressed, "go"));
    onevent = [](const webevent& e) {
        // The session is unlocked by the handler setting loggedin; no password is compared in this
        // test.
        if (e.code == evpressed && e.name == "weblogin") e.session->loggedin = true;
    };
    event(id, "btn_weblogin", "192.168.1.20");
    EXPECT_TRUE(saw(evpressed, "weblogin"));
    event(id, "btn_menu_memory", "192.168.1.20");
    EXPECT_TRUE(saw(evmenu, "memory"));
}

TEST_F(webpagetest, templatenamesnameonlytemplates) {
    // The program's private files lie in the data folder; none is ever a template.
    const char* privates[] = {"connections.key", "connections", "settings.xml", "tcplog.txt", "page_x.txt"};
    // These lie in the data folder. The name page_x.txt looks like a template's, yet it must not
    // be found there either.
    for (const char* name : privates) std::ofstream(dir / name) << "SECRET-" << name << "\n";
    std::filesystem::path bin = dir / "bin";
    std::filesystem::create_directories(bin);
    std::ofstream(bin / "frame_kiosk.txt") << "kiosk frame\n#object_page\n";
    // Lies beside the program like the kiosk frame, but is refused because it does not end in
    // .txt.
    std::ofstream(bin / "kiosk.xml") << "SECRET-xml\n";
    // The program folder is shared by the whole process, so it is put back at the end. The checks
    // between are all EXPECTs, so a failed one does not skip that.
    std::string oldbin = process().bindir;
    process().bindir = bin.string();
    addwebresource("frame_plain.txt", "plain frame\n");
    addwebresource("page_homepi.txt", "#lineinput_webpassword\n");
    for (const char* client : {"127.0.0.1", "192.168.1.20"}) {
        for (const char* name : privates) {
            for (const char* arg : {"frame=", "menu=", "home="}) {
                open(std::string(arg) + name, client);
                EXPECT_EQ(page.find("SECRET"), std::string::npos) << arg << name << " from " << client;
            }
        }
        open("frame=kiosk.xml", client);
        EXPECT_EQ(page.find("SECRET"), std::string::npos) << client;
    }
    open("frame=connections.key");
    EXPECT_NE(page.find("frame.txt not found"), std::string::npos) << page;
    // Templates come from the table and as .txt files beside the program.
    open("frame=frame_kiosk.txt");
    EXPECT_NE(page.find("kiosk frame"), std::string::npos);
    open("frame=frame_plain.txt");
    EXPECT_NE(page.find("plain frame"), std::string::npos);
    // A remote client before its login gets the login page's templates whatever it names.
    open("frame=frame_plain.txt&menu=frame_kiosk.txt", "192.168.1.20");
    EXPECT_EQ(page.find("plain frame"), std::string::npos);
    EXPECT_EQ(page.find("kiosk"), std::string::npos);
    EXPECT_NE(page.find("lineinput_webpassword"), std::string::npos);
    process().bindir = oldbin;
}

TEST_F(webpagetest, exitisobeyedonlyfromapageoftheprogram) {
    running = true;
    std::string local = open();
    std::string remote = open("", "192.168.1.20");
    // Without a live session of the asking client, or asked by another site, nothing stops.
    const std::pair<std::string, std::string> refused[] = {
        {"index.cgi?zr4exit", "127.0.0.1"},
        {"index.cgi?sessionid=gone_1&zr4exit", "127.0.0.1"},
        {"index.cgi?sessionid=" + remote + "&zr4exit", "192.168.1.20"},
        {"index.cgi?sessionid=" + local + "&zr4exit", "192.168.1.21"},
    };
    // The four cases are no session id, an id without a session, a remote session that has not
    // logged in, and a local session used from a different address.
    for (const auto& [target, client] : refused) {
        get(target, client);
        EXPECT_TRUE(running) << target << " from " << client;
    }
    for (const char* field : {"Origin: http://attacker.example\r\n", "Origin: null\r\n",
                              "Sec-Fetch-Site: cross-site\r\n", "Host: attacker.example\r\n"}) {
        // The Host row brings its own Host line, so the usual one is left out to avoid sending
        // two.
        std::string host = std::string(field).rfind("Host", 0) == 0 ? "" : "Host: localhost:47234\r\n";
        // Built by hand because get() always sends the same header fields.
        server.answer(parserequest("GET /index.cgi?sessionid=" + local + "&zr4exit HTTP/1.1\r\n" + host + field + "\r\n",
                                   "127.0.0.1"));
        EXPECT_TRUE(running) << field;
    }
    // The same session succeeds once Host and Origin agree, so the refusals above came from the
    // header fields.
    server.answer(parserequest("GET /index.cgi?sessionid=" + local +
                                   "&zr4exit HTTP/1.1\r\nHost: localhost:47234\r\nOrigin: http://localhost:47234\r\n"
                                   "Sec-Fetch-Site: same-origin\r\n\r\n",
                               "127.0.0.1"));
    EXPECT_FALSE(running);
    running = true;
    // A logged-in remote page may stop it too.
    server.withsession(remote, [](websession& s) { s.loggedin = true; });
    get("index.cgi?sessionid=" + remote + "&zr4exit", "192.168.1.20");
    EXPECT_FALSE(running);
    running = true;
}

TEST_F(webpagetest, oneaddressholdsaboundednumberofsessions) {
    size_t cap = server.limits().sessionsperaddress;
    std::string mine = open();
    std::vector<std::string> ids;
    // Ten more than the cap are opened from one address, so the first ten, ids 0 to 9, must go.
    for (size_t i = 0; i < cap + 10; ++i) ids.push_back(open("", "127.0.0.2"));
    // The one extra session belongs to the other address, which is counted separately.
    EXPECT_EQ(server.sessioncount(), cap + 1);
    // The ones idle longest went; the newest and other clients' sessions stay.
    for (size_t i = 0; i < ids.size(); ++i)
        EXPECT_EQ(server.withsession(ids[i], [](websession&) {}), i >= 10) << i;
    EXPECT_TRUE(server.withsession(mine, [](websession&) {}));
    // A session in use is not the one that goes.
    server.withsession(ids[10], [](websession& s) { ++s.busy; });
    open("", "127.0.0.2");
    // The call reports whether the session still exists and also takes back the busy count.
    EXPECT_TRUE(server.withsession(ids[10], [](websession& s) { --s.busy; }));
    EXPECT_FALSE(server.withsession(ids[11], [](websession&) {}));
}

TEST_F(webpagetest, blockedidskeepthenewest) {
    size_t bound = server.limits().blockedids;
    // With 50 ids too many, gone_0 to gone_49 fall off the list and gone_50 onwards stay.
    for (size_t i = 0; i < bound + 50; ++i) event("gone_" + std::to_string(i), "timer", "127.0.0.2");
    EXPECT_EQ(server.blockedcount(), bound);
    EXPECT_EQ(event("gone_" + std::to_string(bound + 49), "timer", "127.0.0.2"), "reload");
    // The oldest were let go: such an id gets one fresh page again.
    EXPECT_NE(event("gone_0", "timer", "127.0.0.2"), "reload");
    // Each unknown id was given a page of its own, yet the cap per address still held.
    EXPECT_LE(server.sessioncount(), server.limits().sessionsperaddress);
}

TEST_F(webpagetest, languagebuttonreloadsinthenewlanguage) {
    std::string id = open("language=de");
    EXPECT_NE(page.find(">Start</button>"), std::string::npos);
    std::string r = event(id, "btn_lang_en");
    EXPECT_EQ(r, "code23$index.cgi?language=en@999@\r\n");
    EXPECT_TRUE(saw(evlanguage, "en"));
    // The old session ends with this reply; following the address in it opens a new one.
    EXPECT_EQ(server.sessioncount(), 0u);
    // A code from the request cannot end the record or start another.
    EXPECT_EQ(languagereloadreply("en@1$div_status$<img src=x onerror=alert(1)>"), "code23$index.cgi?language=en1div_statusimgsrcxonerroralert1@999@\r\n");
}

}  // namespace
}  // namespace velt
