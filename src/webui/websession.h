// One loaded browser page: its object tree (webpage), language, timer interval, menus and
// what the browser has been sent. The session layer routes each "index.cgi" / "upload.cgi"
// request to its session (see sessiontable in websessions.h) and answers with the whole page
// or an update reply.
#pragma once

#include <any>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "webui/httpreply.h"
#include "webui/weblogin.h"
#include "webui/webmenu.h"
#include "webui/webpage.h"

namespace velt {

struct httprequest;

constexpr size_t maxuserparams = 10;
constexpr uint32_t defaulttimerinterval = 1000;  // for intervals below 10 ms
constexpr uint32_t sessionidlems = 600000;

class websession {
public:
    websession();
    ~websession();
    websession(const websession&) = delete;
    websession& operator=(const websession&) = delete;

    std::vector<std::string> userparams;
    std::atomic<int> busy{0};  // requests being handled; busy sessions are never freed
    webpage page;
    std::string id;
    std::string title;
    std::recursive_mutex lock;  // one request of this session at a time
    std::atomic<uint32_t> lastaccess{0};  // also read by the sweeps under the sessions lock
    uint32_t firstaccess = 0;
    uint32_t firstaccessminute = 0;
    std::atomic<uint32_t> requestcount{0};  // read by the extra-timer test without the lock
    std::atomic<uint32_t> requestsinprogress{0};
    std::string homename;
    std::atomic<uint32_t> timerinterval{0};  // 0 = no timer; below 10 = 1000 ms
    uint32_t bgcolour = 0x000088;
    int browser = 0;
    int browserversion = 0;
    std::string browserdescription;
    std::string framename;
    std::string language;
    int languageindex = 0;
    std::string frametemplate = "frame.txt";
    std::string hometemplate = "page_home.txt";
    std::string menutemplate = "menu.txt";
    bool languagechangepending = false;
    std::atomic<bool> freeafterreply{false};
    std::string clientaddress;  // set when the session is made, read-only afterwards
    // Set by the server login; governs what a non-local client may do.
    std::atomic<bool> loggedin{false};
    // The server's login guard; set when the session is made (none outside a server).
    loginguard* login = nullptr;
    int compatibilitymode = 0;
    bool secure = false;
    uint32_t port = 0;
    webmenu menu;
    // The application's own per-session record (the framework never reads it).
    std::any application;

    // Made by a local request (from 127.0.0.1, addressed to a loopback host name); set when
    // the session is made, read-only afterwards.
    bool local = false;
    bool islocal() const { return local; }
    // The download of a file name with the next update reply.
    void download(std::string_view file) { page.setdownload(file); }

    // The server login of a remote client: starts checking the entered password against the
    // setting ("webpass") through the login guard. The step is `checking` when a check was
    // started; its outcome comes from loginprogress() on a later request.
    loginstate startlogin(std::string_view entered, std::string_view setting);
    // The check started last: checking, right (the session is logged in from now on) or
    // wrong; off when none is waiting for its outcome. An outcome is reported once.
    loginstate loginprogress();

    // Handles one request of this session (the sessions table already found it).
    httpreply handle(const httprequest& request, bool languagegiven);

private:
    std::shared_ptr<const logincheck> pendinglogin_;  // under lock
    // The answer to a timer poll while another request of this session runs.
    httpreply extratimer();
    // The events the request marked on the page's objects, then the second request's event.
    void runevents();
    // The language changed: the page reloads in it, and this session ends after the reply.
    std::string changelanguage();
    // An upload's answer: its form page; the update records wait for the next poll.
    std::string uploadreply(std::string_view w, const std::string& body);
    void firstrequest(const httprequest& request, bool languagegiven);
    void route(std::string_view w, const httprequest& request);
    void dispatch(std::string_view w, const httprequest& request);
    void loadpage();
};

}  // namespace velt
