#include "browserhost/browserthread.h"

#include <cstdio>

#include "browserhost/webview.h"
#include "foundation/files.h"
#include "foundation/globals.h"
#include "foundation/log.h"
#include "foundation/startup.h"
#include "foundation/threads.h"
#include "platform/system.h"
#include "webui/webserver.h"

namespace velt::browserhost {

namespace {

const logmodule log_ {"bwin"};

constexpr const char* windowtitle = "VeltConnect";
constexpr uint32_t portwaitms = 15000;  // the server walks to the next port after 10 s
constexpr uint32_t waitstepms = 100;

// The port the server listens on; the asked one when it is not listening yet.
int serverport() {
    webserver& server = programwebserver();
    for (uint32_t waited = 0; running && !server.listening() && waited < portwaitms; waited += waitstepms)
        platform::sleepms(waitstepms);
    return server.listening() ? server.port() : process().httpport;
}

void browserthread() {
    namethread("browserthread");
    std::string url = pageurl(serverport());
    if (!running) {
        // Stopped while the server was still coming up: nothing to show any more.
    } else if (openwindow(windowtitle, url)) {
        if (runwindow()) {
            log_("browser no longer opened!");
            running = false;
        }
    } else {
        openinbrowser(url);
        // The pages now live in the user's browser; the program runs until it is stopped.
        while (running) platform::sleepms(waitstepms);
    }
    running = false;
    log_("browserthread exit");
    threadexit();
}

}  // namespace

std::string pageurl(int port) {
    char url[64];
    std::snprintf(url, sizeof url, "http://localhost:%d", port);
    return url;
}

std::string linkfiletext(const std::string& url) {
    return "[Desktop Entry]\nType=Link\nName=" + std::string(windowtitle) + "\nIcon=veltconnect\nURL=" + url + "\n";
}

bool openinbrowser(const std::string& url) {
    std::string path = appdatadir() + "/tmp/url.desktop";
    if (savefile(path, linkfiletext(url)))
        log_("link file %s", path.c_str());
    else
        log_("could not write link file %s", path.c_str());
    bool started = platform::shellopen(url);
    log_(started ? "opened %s in the default browser" : "could not start the default browser for %s", url.c_str());
    return started;
}

void installbrowserhost() {
    startup::addhook(startup::stage::browser, "browserthread", [] {
        if (process().nowindow) {
            log_("no window");
            return true;
        }
        return startthread(browserthread) != 0;
    });
}

}  // namespace velt::browserhost
