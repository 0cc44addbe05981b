// A web server with the browser tests' templates and a handler whose reactions the tests
// check. Prints "listening <port>" once it serves; stops on "zr4exit" or when killed.
//
//   webuitestserver --datadir DIR --templates DIR [--port N]
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "foundation/globals.h"
#include "foundation/memfile.h"
#include "webui/webevents.h"
#include "webui/webpage.h"
#include "webui/webresources.h"
#include "webui/webserver.h"
#include "webui/websession.h"
#include "webui/webtranslate.h"

using namespace velt;

namespace {

// These counters belong to the process, not to a session: a reloaded page goes on from the last
// number, so a test can tell one handled press from two.
std::atomic<int> presses{0};
std::atomic<int> extras{0};
std::atomic<int> downloads{0};

// The slow handler runs until the test writes the file "release" into the data folder (at most
// a minute), so that the test, not the machine's speed, decides how long the request runs.
void waitforrelease() {
    const std::filesystem::path flag = std::filesystem::path(process().appdatadir) / "release";
    for (int i = 0; i < 6000 && !std::filesystem::exists(flag); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Removing the flag makes the next "slow" press wait again. The error code form keeps a
    // missing file, as after a full minute without release, from throwing.
    std::error_code ec;
    std::filesystem::remove(flag, ec);
}

void onevent(const webevent& e) {
    websession& s = *e.session;
    webpage& p = s.page;
    std::string name(e.name);
    switch (e.code) {
    case evfirstrequest: {
        s.timerinterval = 200;
        // A session parameter "interval:50" replaces the 200 with 50, as 9 is the length of
        // "interval:". With several, the last one wins.
        for (const std::string& u : s.userparams)
            if (u.rfind("interval:", 0) == 0) s.timerinterval = uint32_t(std::atoi(u.c_str() + 9));
        s.bgcolour = 0xf0fafe;
        break;
    }
    // Written straight into the reply instead of through the page object; the first call appends
    // "1$div_extra$extra 1@".
    case evextratimer: *e.reply += "1$div_extra$extra " + std::to_string(++extras) + "@"; break;
    case evmenu: p.settext("status", "menu " + name + ":" + std::string(e.second)); break;
    case evpressed:
        if (name == "go" || name == "once") p.settext("status", "pressed " + std::to_string(++presses));
        else if (name == "slow") {
            // Blocks this handler call, so the status text changes only after the release or once
            // the wait has run out.
            waitforrelease();
            p.settext("status", "slow done");
        } else if (name == "hideme") p.hide("target");
        else if (name == "showme") p.show("target");
        else if (name == "fill") p.setentries("days", "Mon\nTue\nWed");
        else if (name == "echo") {
            std::string v;
            p.gettext("name", v);
            p.settext("status", "echo " + v);
        } else if (name == "setinput") p.settext("name", "a@b$c");
        else if (name == "download") {
            // The rising number gives each press a file name of its own, so a later download never
            // reuses an earlier one's entry.
            std::string file = "dl_burnafterreading_" + std::to_string(++downloads) + ".txt";
            memfiles().save(file, "downloaded", 60000);
            p.setdownload(file);
        }
        break;
    case evchanged:
        if (name == "cb") p.settext("status", "cb " + std::to_string(p.getvalue("cb")));
        else if (name.rfind("view_", 0) == 0)
            p.settext("status", "view " + std::to_string(p.getvalue("view_html")) + std::to_string(p.getvalue("view_pdf")));
        else if (name == "days") {
            std::string v;
            p.getselection("days", v);
            p.settext("status", "day " + v);
        } else if (name == "up") {
            std::string file;
            std::string_view bytes = p.getupload("up", file);
            // The size covers the whole upload but the text only its start: a 20-byte file shows
            // 20 and its first 16 bytes.
            p.settext("status", "upload " + file + " " + std::to_string(bytes.size()) + " " +
                                    std::string(bytes.substr(0, 16)));
        }
        break;
    default: break;
    }
}

}  // namespace

int main(int argc, char** argv) {
    int port = 0;
    std::string templates;
    // Options are read in pairs: a last option without a value is ignored, and an unknown one is
    // skipped with its value.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--port")) port = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--datadir")) process().appdatadir = argv[i + 1];
        else if (!std::strcmp(argv[i], "--templates")) templates = argv[i + 1];
    }
    // The folder is registered only when both paths were given, since the checks stop at the first
    // that fails. Exit code 2 means bad arguments, 1 a server that did not start.
    if (templates.empty() || process().appdatadir.empty() || !addwebresourcefolder(templates)) {
        std::fprintf(stderr, "usage: webuitestserver --datadir DIR --templates DIR [--port N]\n");
        return 2;
    }
    translations().setdefaultlanguage("en");
    // Set before the server starts, so that even the first request finds the handler.
    setwebeventhandler(onevent);
    webserver server;
    if (!server.start(uint16_t(port), "VeltConnect")) return 1;
    for (int i = 0; i < 6000 && running && !server.listening(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The wait also ends after a minute or when `running` is cleared, so the state is checked once
    // more.
    if (!server.listening()) return 1;
    // Prints the port the server reports, as `port` is still 0 when no --port was given.
    std::printf("listening %d\n", server.port());
    // Output to a pipe is buffered, so without the flush a waiting test would not see the line.
    std::fflush(stdout);
    while (running) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    server.stop();
    return 0;
}
