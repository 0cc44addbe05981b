#include "webui/websession.h"

#include <cstdio>
#include <cstdlib>
#include <random>

#include "foundation/log.h"
#include "webui/httpreply.h"
#include "webui/httprequest.h"
#include "webui/webenv.h"
#include "webui/webevents.h"
#include "webui/webfolder.h"
#include "webui/webpictures.h"
#include "webui/webrender.h"
#include "webui/webreply.h"
#include "webui/webresources.h"
#include "webui/webserver.h"
#include "webui/webtranslate.h"
#include "webui/webtext.h"

namespace velt {

using webtext::lowered;
using webtext::replaceall;
using webtext::startswith;
namespace {

const logmodule log_{"web "};
const logmodule mainlog_{"main"};

constexpr size_t templatenamewidth = 199;
constexpr size_t namewidth = 99;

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
std::string_view valueof(std::string_view rest) {
    size_t c = rest.find(':');
    return c == std::string_view::npos ? std::string_view() : rest.substr(c + 1);
}

// Template names come from request arguments: a name that could leave the data folder is
// not taken.
bool safetemplatename(std::string_view n) {
    return !n.empty() && n.find('/') == std::string_view::npos && n.find('\\') == std::string_view::npos &&
           n.find("..") == std::string_view::npos && n.find('\0') == std::string_view::npos;
}

// The home template's name after its first "_", cut at the first "."; the frame's cut at ".".
std::string homenameof(std::string_view t) {
    size_t us = t.find('_');
    std::string_view n = us == std::string_view::npos ? t : t.substr(us + 1);
    return std::string(n.substr(0, n.find('.')).substr(0, namewidth));
}

void markevent(webpage& page, std::string_view name, int code) {
    for (webobject* o : page.find(name)) o->event = code;
}

std::string randomhex() {
    std::random_device rd;
    char buf[20];
    std::snprintf(buf, sizeof buf, "%08x%08x", unsigned(rd()), unsigned(rd()));
    return buf;
}

}  // namespace

websession::websession() { page.session = this; }
websession::~websession() = default;

void websession::firstrequest(const httprequest& r, bool languagegiven) {
    setsessionlanguage(*this, r.language, languagegiven);
    mainlog_("%s: %s", r.clientaddress.c_str(), r.browserdescription.c_str());
    browserdescription = r.browserdescription;
    if (r.browser == browsermsie) compatibilitymode = r.browserversion < 8 ? 1 : (r.browserversion == 8 ? 2 : 0);
    frametemplate = "frame.txt";
    hometemplate = "page_home.txt";
    menutemplate = "menu.txt";
    for (const std::string& a : r.args) {
        std::string_view v = std::string_view(a).substr(a.find('=') + 1);
        if (a.find('=') == std::string::npos) continue;
        if (startswith(a, "frame=") && safetemplatename(v)) frametemplate = std::string(v.substr(0, templatenamewidth));
        else if (startswith(a, "home=") && safetemplatename(v)) hometemplate = std::string(v.substr(0, templatenamewidth));
        else if (startswith(a, "menu=") && safetemplatename(v)) menutemplate = std::string(v.substr(0, templatenamewidth));
        else if (startswith(a, "userparam=") && userparams.size() < maxuserparams) userparams.emplace_back(v);
    }
    if (!islocal() && !loggedin) hometemplate = "page_homepi.txt";
    homename = homenameof(hometemplate);
    framename = std::string(std::string_view(frametemplate).substr(0, frametemplate.find('.')).substr(0, namewidth));
    webevent e;
    e.code = evfirstrequest;
    e.session = this;
    callwebevent(e);
}

void websession::loadpage() {
    page.reset();
    page.browser = browser;
    page.browserversion = browserversion;
    loadpagestructure(*this);
}

void websession::route(std::string_view w, const httprequest& r) {
    if (!islocal() && !loggedin) {
        bool allowed = w == "timer" || startswith(w, "li_webpassword:") || w == "li_webpassword" ||
                       w == "btn_weblogin" || startswith(w, "key_");
        if (!allowed) return;
    }
    dispatch(w, r);
}

void websession::dispatch(std::string_view w, const httprequest& r) {
    if (startswith(w, "btn_menu_")) {
        choosemenu(*this, w.substr(9));
    } else if (startswith(w, "li_") || startswith(w, "direct_")) {
        std::string_view rest = w.substr(startswith(w, "li_") ? 3 : 7);
        std::string_view name = nameof(rest);
        for (webobject* o : page.find(name)) {
            o->settext("value", valueof(rest));
            o->event = evchanged;
        }
    } else if (startswith(w, "btn_lang_")) {
        languagebutton(*this, w.substr(9));
    } else if (startswith(w, "btn_")) {
        std::string_view name = w.substr(4);
        if (startswith(name, "internalused_") && folderevent(page, w)) return;
        markevent(page, name, evpressed);
    } else if (startswith(w, "cb_")) {
        std::string_view rest = w.substr(3);
        int v = containsnocase(valueof(rest), "true") || containsnocase(valueof(rest), "on") ? 1 : 0;
        for (webobject* o : page.find(nameof(rest))) {
            o->setint("value", v);
            o->event = evchanged;
        }
    } else if (startswith(w, "timer")) {
        for (webobject* o : page.all())
            if (o->getint("cyclic") != 0 && !o->hidden) o->event = evtimer;
    } else if (startswith(w, "rb_")) {
        std::string_view rest = w.substr(3);
        std::string_view name = nameof(rest);
        int v = containsnocase(valueof(rest), "true") || containsnocase(valueof(rest), "on") ? 1 : 0;
        for (webobject* o : page.all()) {
            if (o->type != woradio) continue;
            if (o->name == name) {
                o->setint("value", v);
                o->event = evchanged;
            } else if (startswith(name, radiogroup(o->name))) {
                o->setint("value", 0);
            }
        }
    } else if (startswith(w, "lb_") || startswith(w, "lbd_")) {
        bool dbl = startswith(w, "lbd_");
        std::string_view rest = w.substr(dbl ? 4 : 3);
        std::string_view name = nameof(rest);
        if (startswith(name, "internalused_")) {
            if (!dbl) folderevent(page, w);
            return;
        }
        int index = std::atoi(std::string(valueof(rest)).c_str());
        for (webobject* o : page.find(name)) {
            o->setint("index", index);
            o->event = dbl ? evdoubleclick : evchanged;
        }
    } else if (startswith(w, "lbm_") || startswith(w, "lbmd_")) {
        bool dbl = startswith(w, "lbmd_");
        std::string_view rest = w.substr(dbl ? 5 : 4);
        for (webobject* o : page.find(nameof(rest))) {
            size_t n = 0;
            std::string entries = o->gettext("entries");
            size_t p = 0;
            while (!entries.empty() && p <= entries.size()) {
                size_t lf = entries.find('\n', p);
                if ((lf == std::string::npos ? entries.size() : lf) > p) ++n;
                if (lf == std::string::npos) break;
                p = lf + 1;
            }
            std::string selected(n, '0');
            std::string list(valueof(rest));
            size_t q = 0;
            while (q < list.size()) {
                size_t c = list.find(',', q);
                std::string item = list.substr(q, c == std::string::npos ? std::string::npos : c - q);
                if (!item.empty()) {
                    int i = std::atoi(item.c_str());
                    if (i >= 0 && size_t(i) < n) selected[size_t(i)] = '1';
                }
                if (c == std::string::npos) break;
                q = c + 1;
            }
            o->settext("selected", selected);
            if (dbl) o->event = evdoubleclick;
        }
    } else if (startswith(w, "slider_")) {
        std::string_view rest = w.substr(7);
        int x = std::atoi(std::string(valueof(rest)).c_str());
        for (webobject* o : page.find(nameof(rest))) {
            o->setint("value", slidervalue(*o, x));
            o->event = evchanged;
        }
    } else if (startswith(w, "key_")) {
        webevent e;
        e.code = evkey;
        e.name = w.substr(4);
        e.session = this;
        callwebevent(e);
    } else if (startswith(w, "internalused_colordialog_")) {
        std::string_view rest = w.substr(25);
        unsigned v = unsigned(std::strtoul(std::string(valueof(rest)).c_str(), nullptr, 16)) & 0xffffffu;
        for (webobject* o : page.find(nameof(rest))) {
            o->setint("value", int(v));
            o->queue(cmdcolorpicture);
        }
    } else if (startswith(w, "internalused_colordialogimg_")) {
        std::string_view rest = w.substr(28);
        std::string pos(valueof(rest));
        int x = std::atoi(pos.c_str());
        size_t comma = pos.find(',');
        int y = comma == std::string::npos ? 0 : std::atoi(pos.c_str() + comma + 1);
        for (webobject* o : page.find(nameof(rest))) {
            if (!colordialogclick(*o, x, y)) continue;
            o->queue(cmdcolorpicture);
            o->queue(cmdcolorhex);
            o->event = evchanged;
        }
    } else if (startswith(w, "fileupload_")) {
        std::string fn = r.arg("fn");
        size_t cut = fn.find_last_of("/\\");
        if (cut != std::string::npos) fn = fn.substr(cut + 1);
        for (webobject* o : page.find(w.substr(11))) {
            o->settext("value", fn);
            o->upload = r.body;
            o->event = evchanged;
        }
    } else if (startswith(w, "imgbtn_")) {
        std::string_view rest = w.substr(7);
        std::string pos(valueof(rest));
        int x = std::atoi(pos.c_str());
        size_t comma = pos.find(',');
        int y = comma == std::string::npos ? 0 : std::atoi(pos.c_str() + comma + 1);
        for (webobject* o : page.find(nameof(rest))) {
            o->setint("value", x + 10000 * y);
            o->event = evpressed;
        }
    }
}

std::string websession::handle(webserver& server, const httprequest& r, bool languagegiven) {
    browser = r.browser;
    browserversion = r.browserversion;
    std::string w = r.arg("w");

    if (requestsinprogress > 0 && requestcount >= 1 && startswith(w, "timer")) {
        mainlog_("extratimer");
        std::string reply(extratimerheader);
        reply += "code";
        webevent e;
        e.code = evextratimer;
        e.reply = &reply;
        e.session = this;
        callwebevent(e);
        reply += "999@";
        fillcontentlength(reply);
        return reply;
    }

    ++requestsinprogress;
    std::string reply;
    {
        std::lock_guard g(lock);
        bool first = requestcount == 0;
        if (first) {
            firstaccess = webmsnow();
            firstaccessminute = webminutesnow();
            firstrequest(r, languagegiven);
        }
        lastaccess = webmsnow();
        if (w.empty() || first) loadpage();
        else route(w, r);

        if (languagechangepending) {
            languagechangepending = false;
            webevent e;
            e.code = evlanguage;
            e.name = language;
            e.session = this;
            callwebevent(e);
            reply = languagereloadreply(language);
            freeafterreply = true;
        } else {
            for (webobject* o : page.all()) {
                if (!o->event) continue;
                webevent e;
                e.code = o->event;
                o->event = 0;
                e.name = o->name;
                e.second = o->parentid;
                e.session = this;
                e.object = o;
                callwebevent(e);
            }
            for (webobject* o : page.all()) o->upload = {};
            if (requestcount == 1) {
                webevent e;
                e.code = evsecondrequest;
                e.session = this;
                callwebevent(e);
            }
            page.bgcolour = bgcolour;
            page.browser = browser;
            page.browserversion = browserversion;
            reply = buildreply(page, id, title, timerinterval);
            translations().translatereply(reply, languageindex);
            fillcontentlength(reply);
        }

        if (r.path == "upload.cgi") {
            size_t code = reply.find("code");
            size_t end = reply.rfind("999@");
            if (code != std::string::npos && end != std::string::npos && end > code)
                page.pendinguploadreply = reply.substr(code + 4, end - code - 4);
            std::string formname = id + "_" + w + ".html";
            auto form = webmemfile(formname);
            std::string body = form ? *form : std::string();
            reply = "HTTP/1.0 200 OK\r\nServer: zr4 webserver\r\nContent-Type: text/html; Charset=UTF-8\r\n"
                    "Content-Length: " +
                    std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
        }
        ++requestcount;
    }
    --requestsinprogress;
    return reply;
}

// ---- the session table --------------------------------------------------------------

std::string webserver::newsessionid(std::string_view client) {
    char buf[200];
    std::string c(client);
    std::snprintf(buf, sizeof buf, "%u_%u_%s_%u", webminutesnow(), webmsnow(), c.c_str(), sessioncounter_++);
    std::string id = buf;
    for (char& ch : id)
        if (ch == '.') ch = '_';
    // The documented shape alone can be guessed; the random part makes ids unguessable.
    return id + "_" + randomhex();
}

void webserver::freesession(websession* s) {
    deletewebmemfiles(s->id);
    for (auto& slot : sessions_)
        if (slot.get() == s) {
            slot.reset();
            return;
        }
}

bool webserver::loggedinclient(std::string_view address) {
    std::lock_guard g(sessionslock_);
    for (auto& s : sessions_)
        if (s && s->loggedin && s->clientaddress == address) return true;
    return false;
}

size_t webserver::sessioncount() {
    std::lock_guard g(sessionslock_);
    size_t n = 0;
    for (auto& s : sessions_)
        if (s) ++n;
    return n;
}

void webserver::sweepsessions() {
    std::lock_guard g(sessionslock_);
    uint32_t now = webmsnow();
    for (auto& s : sessions_) {
        if (!s || s->busy || now - s->lastaccess <= sessionidlems) continue;
        log_("free old websession %s age=%ums", s->id.c_str(), now - s->lastaccess);
        freesession(s.get());
    }
}

httpreply webserver::handlescript(const httprequest& r) {
    httpreply none;
    if (r.path.find("webservice") != std::string::npos && r.path.find(".cgi") != std::string::npos) return none;

    std::string id;
    bool languagegiven = false, exitasked = false;
    httprequest req = r;
    bool haveid = false, havelang = false;
    for (const std::string& a : r.args) {
        if (!haveid && startswith(a, "sessionid=")) {
            id = a.substr(10);
            haveid = true;
        } else if (!havelang && startswith(a, "language=")) {
            req.language = a.substr(9, requestlanguagewidth);
            languagegiven = havelang = true;
        } else if (a == "zr4exit") {
            exitasked = true;
        } else if (a == "zr4stop") {
            log_("stop via webserver");
        }
    }

    websession* session = nullptr;
    {
        std::unique_lock g(sessionslock_);
        if (!id.empty())
            for (auto& s : sessions_)
                if (s && s->id == id) {
                    session = s.get();
                    break;
                }
        // A session answers only its own client: others are told to reload.
        if (session && session->clientaddress != r.clientaddress) {
            httpreply rel;
            rel.text = "reload";
            return rel;
        }
        if (exitasked) {
            if (r.local || (session && session->loggedin)) {
                log_("exit via webserver");
                webstopprogram();
            } else {
                log_("exit via webserver refused for %s", r.clientaddress.c_str());
            }
        }
        if (!session && !id.empty()) {
            if (blocked_.count(id)) {
                log_("session blocked %s", id.c_str());
                httpreply rel;
                rel.text = "reload";
                return rel;
            }
            blocked_.insert(id);
            log_("add blocked sessionid[%zu] %s", blockedcount_++, id.c_str());
        }
        uint32_t now = webmsnow();
        if (!session) {
            auto made = std::make_unique<websession>();
            made->id = newsessionid(r.clientaddress);
            log_("new websession %s for %s %s", made->id.c_str(), r.clientaddress.c_str(), r.host.c_str());
            made->bgcolour = 0x000088;
            made->secure = false;
            made->port = port_;
            made->title = name_;
            made->clientaddress = r.clientaddress;
            session = made.get();
            bool placed = false;
            for (auto& s : sessions_)
                if (!s) {
                    s = std::move(made);
                    placed = true;
                    break;
                }
            if (!placed) sessions_.push_back(std::move(made));
        }
        session->lastaccess = now;
        for (auto& s : sessions_) {
            if (!s || s.get() == session || s->busy || s->timerinterval == 0) continue;
            if (now - s->lastaccess > sessionidlems) {
                log_("free old websession %s age=%ums", s->id.c_str(), now - s->lastaccess);
                freesession(s.get());
            }
        }
        ++session->busy;
    }

    httpreply reply;
    reply.text = session->handle(*this, req, languagegiven);

    std::lock_guard g(sessionslock_);
    // The last request of a session that ends frees it.
    if (--session->busy == 0 && session->freeafterreply) freesession(session);
    return reply;
}

}  // namespace velt
