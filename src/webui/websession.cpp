/*
 * Handles the requests of one browser session: it loads the page on the first request or when no
 * event is named, otherwise turns the event text into changes on page objects. Event handlers
 * mostly just mark objects; a later pass calls the application for each marked object, and the
 * reply is built after that. The session's lock is held through this whole sequence, so requests
 * of one session run one after another. A timer that arrives while another request is in progress
 * takes a short path without the lock. Until login, a remote client reaches a few events only.
 */
#include "webui/websession.h"

#include <cstdio>
#include <algorithm>
#include <cstdlib>

#include "foundation/log.h"
#include "webui/httpreply.h"
#include "webui/httprequest.h"
#include "webui/webenv.h"
#include "webui/webescape.h"
#include "webui/webevents.h"
#include "webui/webfolder.h"
#include "webui/webpictures.h"
#include "webui/webrender.h"
#include "webui/webreply.h"
#include "webui/webresources.h"
#include "webui/webtranslate.h"
#include "foundation/text.h"
#include "foundation/textlines.h"

namespace velt {

namespace {

const logmodule log_{"web "};
const logmodule mainlog_{"main"};

constexpr size_t templatenamewidth = 199;
constexpr size_t namewidth = 99;

// Folds only the letters A to Z of s, so word must be given in lower case. An empty word is found
// in every text.
bool containsnocase(std::string_view s, std::string_view word) {
    if (word.size() > s.size()) return false;
    for (size_t i = 0; i + word.size() <= s.size(); ++i) {
        size_t k = 0;
        while (k < word.size()) {
            char c = s[i + k];
            if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
            if (c != word[k]) break;
            ++k;
        }
        if (k == word.size()) return true;
    }
    return false;
}

// "name:value" after a prefix.
std::string_view nameof(std::string_view rest) { return rest.substr(0, rest.find(':')); }
// Splits at the first colon, so the value may hold more of them: "a:b:c" gives "b:c". Without a
// colon the value is empty, while nameof() returns the whole text.
std::string_view valueof(std::string_view rest) {
    size_t c = rest.find(':');
    return c == std::string_view::npos ? std::string_view() : rest.substr(c + 1);
}

// Template names come from request arguments: a name with a path part is not taken.
bool safetemplatename(std::string_view n) {
    return !n.empty() && n.find('/') == std::string_view::npos && n.find('\\') == std::string_view::npos &&
           n.find("..") == std::string_view::npos && n.find('\0') == std::string_view::npos;
}

// The home template's name after its first "_", cut at the first "."; the frame's cut at ".".
std::string homenameof(std::string_view t) {
    // "page_home.txt" becomes "home" and "page_homepi.txt" becomes "homepi"; a name without "_" is
    // kept from its start to the first ".".
    size_t us = t.find('_');
    std::string_view n = us == std::string_view::npos ? t : t.substr(us + 1);
    return std::string(n.substr(0, n.find('.')).substr(0, namewidth));
}

void markevent(webpage& page, std::string_view name, int code) {
    for (webobject* o : page.find(name)) o->event = code;
}

}  // namespace

websession::websession() { page.session = this; }
websession::~websession() = default;

// Called by handle() under the lock while requestcount is 0. The application's event comes last,
// so its handler finds the language, templates and names set, and it still runs before the page is
// loaded.
void websession::firstrequest(const httprequest& r, bool languagegiven) {
    setsessionlanguage(*this, r.language, languagegiven);
    mainlog_("%s: %s", r.clientaddress.c_str(), r.browserdescription.c_str());
    browserdescription = r.browserdescription;
    // Version 7 gives mode 1, version 8 gives 2 and version 9 gives 0; for other browsers the mode
    // stays as it was.
    if (r.browser == browsermsie) compatibilitymode = r.browserversion < 8 ? 1 : (r.browserversion == 8 ? 2 : 0);
    frametemplate = "frame.txt";
    hometemplate = "page_home.txt";
    menutemplate = "menu.txt";
    // A remote client before its login sees the login page's templates only.
    bool gated = !islocal() && !loggedin;
    for (const std::string& a : r.args) {
        // Without "=" the position npos + 1 wraps to 0 and v is the whole argument; the next line
        // drops that case.
        std::string_view v = std::string_view(a).substr(a.find('=') + 1);
        if (a.find('=') == std::string::npos) continue;
        if (startswith(a, "userparam=")) {
            // Parameters beyond maxuserparams are dropped without an error. They are taken before
            // the login check, so a remote client's parameters are kept for later.
            if (userparams.size() < maxuserparams) userparams.emplace_back(v);
            continue;
        }
        if (gated || !safetemplatename(v)) continue;
        if (startswith(a, "frame=")) frametemplate = std::string(v.substr(0, templatenamewidth));
        else if (startswith(a, "home=")) hometemplate = std::string(v.substr(0, templatenamewidth));
        else if (startswith(a, "menu=")) menutemplate = std::string(v.substr(0, templatenamewidth));
    }
    // Comes after the loop and before homename is derived, so the name matches the template really
    // used.
    if (gated) hometemplate = "page_homepi.txt";
    homename = homenameof(hometemplate);
    framename = std::string(std::string_view(frametemplate).substr(0, frametemplate.find('.')).substr(0, namewidth));
    webevent e;
    e.code = evfirstrequest;
    e.session = this;
    callwebevent(e);
}

// Starts a password check and returns its first state; loginprogress() later fetches the result.
// An empty setting starts nothing and returns the default state, and a session without a login
// guard answers busy.
loginstate websession::startlogin(std::string_view entered, std::string_view setting) {
    std::lock_guard g(lock);
    loginstate state;
    if (setting.empty()) return state;
    if (!login) {
        state.step = loginstep::busy;
        return state;
    }
    // One check at a time per session: a second try while the first is running starts no new one.
    // A finished result that was not fetched is replaced by the new try.
    if (pendinglogin_ && loginguard::outcome(*pendinglogin_).step == loginstep::checking) {
        state.step = loginstep::checking;  // the page's earlier try is still being checked
        return state;
    }
    pendinglogin_ = login->begin(clientaddress, entered, setting, state);
    return state;
}

// Hands out a finished result once: while the check runs the pending entry stays for the next
// call, afterwards it is dropped and further calls return the default state. The session becomes
// logged in here, when the result is right.
loginstate websession::loginprogress() {
    std::lock_guard g(lock);
    if (!pendinglogin_) return {};
    loginstate state = loginguard::outcome(*pendinglogin_);
    if (state.step == loginstep::checking) return state;
    pendinglogin_.reset();
    if (state.step == loginstep::right) loggedin = true;
    return state;
}

void websession::loadpage() {
    page.reset();
    // Set after the reset and before the structure is loaded, so the loading code finds the
    // browser of this request.
    page.browser = browser;
    page.browserversion = browserversion;
    loadpagestructure(*this);
}

void websession::route(std::string_view w, const httprequest& r) {
    if (!islocal() && !loggedin) {
        // The colon in "li_webpassword:" ends the name, so a field such as "li_webpassword2" does
        // not pass.
        bool allowed = w == "timer" || startswith(w, "li_webpassword:") || w == "li_webpassword" ||
                       w == "btn_weblogin" || startswith(w, "key_");
        // The event is dropped without an error; handle() goes on and still builds a reply.
        if (!allowed) return;
    }
    dispatch(w, r);
}

namespace {

// The value of "true"/"on" texts of check boxes and radio buttons.
int checkedvalue(std::string_view rest) {
    // Looks for the word anywhere in the value and in any case: "box:True" gives 1, "box:off" and
    // a missing value give 0.
    return containsnocase(valueof(rest), "true") || containsnocase(valueof(rest), "on") ? 1 : 0;
}

// "x,y" after the name.
void clickposition(std::string_view rest, int& x, int& y) {
    std::string pos(valueof(rest));
    // For "12,34" the conversion stops at the comma and x is 12; y is then read after it as 34.
    // Without a comma y is 0.
    x = std::atoi(pos.c_str());
    size_t comma = pos.find(',');
    y = comma == std::string::npos ? 0 : std::atoi(pos.c_str() + comma + 1);
}

// Also serves the "direct_" events. Setting the event code only marks the object; runevents()
// makes the call to the application.
void lineinput(websession& s, std::string_view, std::string_view rest, const httprequest&) {
    for (webobject* o : s.page.find(nameof(rest))) {
        o->settext("value", valueof(rest));
        o->event = evchanged;
    }
}

void button(websession& s, std::string_view w, std::string_view name, const httprequest&) {
    // Buttons with the internal prefix go to the folder dialog first, with the whole event text;
    // those it does not take are treated as ordinary presses.
    if (startswith(name, "internalused_") && folderevent(s.page, w)) return;
    markevent(s.page, name, evpressed);
}

void checkbox(websession& s, std::string_view, std::string_view rest, const httprequest&) {
    int v = checkedvalue(rest);
    for (webobject* o : s.page.find(nameof(rest))) {
        o->setint("value", v);
        o->event = evchanged;
    }
}

void timer(websession& s, std::string_view, std::string_view, const httprequest&) {
    for (webobject* o : s.page.all())
        if (o->getint("cyclic") != 0 && !o->hidden) o->event = evtimer;
}

// Sets the named button and clears the other radio buttons whose group begins the same name. The
// cleared ones get no event, so the application hears only of the button that was clicked.
void radio(websession& s, std::string_view, std::string_view rest, const httprequest&) {
    std::string_view name = nameof(rest);
    int v = checkedvalue(rest);
    for (webobject* o : s.page.all()) {
        if (o->type != woradio) continue;
        if (o->name == name) {
            o->setint("value", v);
            o->event = evchanged;
        } else if (startswith(name, radiogroup(o->name))) {
            o->setint("value", 0);
        }
    }
}

void listbox(websession& s, std::string_view w, std::string_view rest, bool dbl) {
    std::string_view name = nameof(rest);
    if (startswith(name, "internalused_")) {
        // A double click on an internal list does nothing; a single click is passed on with the
        // whole event text.
        if (!dbl) folderevent(s.page, w);
        return;
    }
    int index = std::atoi(std::string(valueof(rest)).c_str());
    for (webobject* o : s.page.find(name)) {
        o->setint("index", index);
        o->event = dbl ? evdoubleclick : evchanged;
    }
}

// Stores the selection as one digit per non-empty entry: with four entries, "0,2" gives "1010". A
// single click only stores it, and a double click also marks an event.
void multilist(websession& s, std::string_view rest, bool dbl) {
    for (webobject* o : s.page.find(nameof(rest))) {
        size_t n = 0;
        // Held in a local string, so the text stays in place while the loop walks over its lines.
        std::string entries = o->gettext("entries");
        for (std::string_view e : textlines(entries))
            if (!e.empty()) ++n;
        std::string selected(n, '0');
        for (std::string_view item : splitfields(valueof(rest), ',', leadingspaces::keep)) {
            if (item.empty()) continue;
            const int i = std::atoi(std::string(item).c_str());
            // Indexes below 0 or past the last entry are ignored, which keeps the write inside the
            // string.
            if (i >= 0 && size_t(i) < n) selected[size_t(i)] = '1';
        }
        o->settext("selected", selected);
        if (dbl) o->event = evdoubleclick;
    }
}

void slider(websession& s, std::string_view, std::string_view rest, const httprequest&) {
    int x = std::atoi(std::string(valueof(rest)).c_str());
    for (webobject* o : s.page.find(nameof(rest))) {
        // The position is converted for each object, since the result depends on that slider's own
        // settings.
        o->setint("value", slidervalue(*o, x));
        o->event = evchanged;
    }
}

// A key belongs to no page object, so the application is called at once instead of in runevents().
void key(websession& s, std::string_view, std::string_view code, const httprequest&) {
    webevent e;
    e.code = evkey;
    e.name = code;
    e.session = &s;
    callwebevent(e);
}

void colourtext(websession& s, std::string_view, std::string_view rest, const httprequest&) {
    // Reads the value as hexadecimal and keeps the low 24 bits: "1ff8000" becomes ff8000. Text
    // that does not start as a hexadecimal number gives 0.
    unsigned v = unsigned(std::strtoul(std::string(valueof(rest)).c_str(), nullptr, 16)) & 0xffffffu;
    for (webobject* o : s.page.find(nameof(rest))) {
        o->setint("value", int(v));
        // Only the picture is refreshed and no event is marked; a click in the picture also
        // refreshes the hex text and marks a change.
        o->queue(cmdcolorpicture);
    }
}

void colourpicture(websession& s, std::string_view, std::string_view rest, const httprequest&) {
    int x = 0, y = 0;
    clickposition(rest, x, y);
    for (webobject* o : s.page.find(nameof(rest))) {
        // A click the dialog does not accept leaves the object without commands or an event.
        if (!colordialogclick(*o, x, y)) continue;
        o->queue(cmdcolorpicture);
        o->queue(cmdcolorhex);
        o->event = evchanged;
    }
}

void upload(websession& s, std::string_view, std::string_view name, const httprequest& r) {
    std::string fn = r.filename;
    // Some browsers may send a full path, so only the part after the last slash or backslash is
    // kept: "docs\a.txt" becomes "a.txt".
    size_t cut = fn.find_last_of("/\\");
    if (cut != std::string::npos) fn = fn.substr(cut + 1);
    for (webobject* o : s.page.find(name)) {
        o->settext("value", fn);
        // Stays on the object just for the handlers of this request; runevents() empties it after
        // they have run.
        o->upload = r.body;
        o->event = evchanged;
    }
}

void imagebutton(websession& s, std::string_view, std::string_view rest, const httprequest&) {
    int x = 0, y = 0;
    clickposition(rest, x, y);
    for (webobject* o : s.page.find(nameof(rest))) {
        // Packs both coordinates into one number: a click at 12,34 gives 340012. With x from 0 to
        // 9999 and y not negative, the remainder and quotient by 10000 give them back.
        o->setint("value", x + 10000 * y);
        o->event = evpressed;
    }
}

// One row of the table that dispatch() searches from the top. A longer prefix must stand before a
// shorter one that begins it: "btn_menu_" and "btn_lang_" come before "btn_", or button() would
// take their events.
struct eventroute {
    std::string_view prefix;
    // The whole event text, the text after the prefix, the request.
    void (*handle)(websession&, std::string_view, std::string_view, const httprequest&);
};

// The event kinds by prefix; the first prefix an event starts with wins.
constexpr eventroute eventroutes[] = {
    {"btn_menu_", [](websession& s, std::string_view, std::string_view rest, const httprequest&) { choosemenu(s, rest); }},
    {"li_", lineinput},
    {"btn_lang_", [](websession& s, std::string_view, std::string_view rest, const httprequest&) { languagebutton(s, rest); }},
    {"btn_", button},
    {"cb_", checkbox},
    {"timer", timer},
    {"rb_", radio},
    {"lb_", [](websession& s, std::string_view w, std::string_view rest, const httprequest&) { listbox(s, w, rest, false); }},
    {"lbm_", [](websession& s, std::string_view, std::string_view rest, const httprequest&) { multilist(s, rest, false); }},
    {"lbmd_", [](websession& s, std::string_view, std::string_view rest, const httprequest&) { multilist(s, rest, true); }},
    {"lbd_", [](websession& s, std::string_view w, std::string_view rest, const httprequest&) { listbox(s, w, rest, true); }},
    {"slider_", slider},
    {"key_", key},
    {"internalused_colordialog_", colourtext},
    {"internalused_colordialogimg_", colourpicture},
    {"direct_", lineinput},
    {"fileupload_", upload},
    {"imgbtn_", imagebutton},
};

}  // namespace

// Hands the handler both the whole text and the rest: "lb_files:3" reaches the list box code with
// "files:3". An event that matches no prefix is ignored.
void websession::dispatch(std::string_view w, const httprequest& r) {
    for (const eventroute& e : eventroutes)
        if (startswith(w, e.prefix)) {
            e.handle(*this, w, w.substr(e.prefix.size()), r);
            return;
        }
}

// Answers a timer without taking the lock, because another request of the session may hold it. It
// therefore leaves the page objects alone; the application may add text through e.reply between
// the opening "code" and the closing "999@".
httpreply websession::extratimer() {
    mainlog_("extratimer");
    std::string body = "code";
    webevent e;
    e.code = evextratimer;
    e.reply = &body;
    e.session = this;
    callwebevent(e);
    body += "999@";
    httpreply reply;
    reply.head = extratimerhead();
    reply.body = std::move(body);
    return reply;
}

// Calls the application for each marked object, in page order, while handle() holds the lock.
void websession::runevents() {
    for (webobject* o : page.all()) {
        if (!o->event) continue;
        webevent e;
        e.code = o->event;
        // Cleared before the call, so an event the handler sets on the same object is kept for a
        // later pass instead of being wiped.
        o->event = 0;
        e.name = o->name;
        e.second = o->parentid;
        e.session = this;
        e.object = o;
        callwebevent(e);
    }
    for (webobject* o : page.all()) o->upload = {};
    // handle() raises the count at its end, so the value 1 means that the session's second request
    // is running.
    if (requestcount == 1) {
        webevent e;
        e.code = evsecondrequest;
        e.session = this;
        callwebevent(e);
    }
}

// Replaces the normal reply of this request: the browser is told to reload, and the session is
// marked to be freed once the reply is out.
std::string websession::changelanguage() {
    languagechangepending = false;
    webevent e;
    e.code = evlanguage;
    e.name = language;
    e.session = this;
    callwebevent(e);
    freeafterreply = true;
    return languagereloadreply(language);
}

// Keeps the commands of the finished reply on the page and answers with the upload form's stored
// HTML instead. For the body "codeabc999@" the end mark is at 7, so 7 - 0 - 4 = 3 characters,
// "abc", are kept. A body without both marks leaves the pending reply as it was, and a missing
// form gives an empty answer.
std::string websession::uploadreply(std::string_view w, const std::string& body) {
    size_t code = body.find("code");
    size_t end = body.rfind("999@");
    if (code != std::string::npos && end != std::string::npos && end > code)
        page.pendinguploadreply = body.substr(code + 4, end - code - 4);
    auto form = webmemfile(id + "_" + std::string(w) + ".html");
    return form ? *form : std::string();
}

httpreply websession::handle(const httprequest& r, bool languagegiven) {
    browser = r.browser;
    browserversion = r.browserversion;
    std::string w = r.arg("w");

    // Waiting for the lock would hold this timer up until the other request is done. The first
    // request must have finished, since before that there is no loaded page to keep up to date.
    if (requestsinprogress > 0 && requestcount >= 1 && startswith(w, "timer")) return extratimer();

    std::string body;
    {
        // Counted as running while it is handled, also when a handler throws.
        struct inprogress {
            std::atomic<uint32_t>& count;
            explicit inprogress(std::atomic<uint32_t>& c) : count(c) { ++count; }
            ~inprogress() { --count; }
        } running(requestsinprogress);
        // Taken after the count was raised, so requests still waiting for the lock count as in
        // progress too.
        std::lock_guard g(lock);
        bool first = requestcount == 0;
        if (first) {
            firstaccess = webmsnow();
            firstaccessminute = webminutesnow();
            firstrequest(r, languagegiven);
        }
        lastaccess = webmsnow();
        // The first request loads the page even when it names an event, because there are no
        // objects yet for the event to act on.
        if (w.empty() || first) loadpage();
        else route(w, r);

        if (languagechangepending) {
            body = changelanguage();
        } else {
            runevents();
            // Copied after the events have run, so a colour that a handler has just changed shows
            // in this reply.
            page.bgcolour = bgcolour;
            page.browser = browser;
            page.browserversion = browserversion;
            body = buildreply(page, id, title, timerinterval);
            // Translates the finished body before uploadreply() may cut it up, so the commands
            // kept for later are translated as well.
            translations().translatereply(body, languageindex);
        }
        if (r.path == "upload.cgi") body = uploadreply(w, body);
        // Skipped when a handler throws, so a first request that failed is treated as the first
        // again next time.
        ++requestcount;
    }
    return pagereply(std::move(body));
}

}  // namespace velt
