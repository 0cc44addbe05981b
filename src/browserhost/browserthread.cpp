#include "browserhost/browserthread.h"

#include <cstdio>

#include "app/windowdownloads.h"
#include "browserhost/window/windowchannel.h"
#include "foundation/files.h"
#include "foundation/globals.h"
#include "foundation/log.h"
#include "foundation/startup.h"
#include "foundation/threads.h"
#include "platform/childprocess.h"
#include "platform/fs.h"
#include "platform/system.h"
#include "webui/webserver.h"

namespace velt::browserhost {

namespace {

const logmodule log_ {"bwin"};

constexpr const char* windowtitle = "VeltConnect";
constexpr uint32_t portwaitms = 15000;  // the server walks to the next port after 10 s
constexpr uint32_t waitstepms = 100;    // how often the thread looks at `running`
constexpr uint32_t closewaitms = 10000;  // for the window to go once it was asked to
constexpr uint32_t pipeendms = 2000;     // for helpers of the ended window to let go of its pipes
constexpr size_t maxwindowline = 4096;   // longer lines of the window program are cut
constexpr size_t readchunk = 1 << 16;

// The port the server listens on; the asked one when it is not listening yet.
int serverport() {
    webserver& server = programwebserver();
    for (uint32_t waited = 0; running && !server.listening() && waited < portwaitms; waited += waitstepms)
        platform::sleepms(waitstepms);
    return server.listening() ? server.port() : process().httpport;
}

// The window program lies beside the program.
std::string windowprogram() {
    std::string self = platform::executablepath();
    const size_t slash = self.rfind('/');
    if (slash == std::string::npos) return {};
    return self.substr(0, slash + 1) + std::string(windowprogramname);
}

void windowline(std::string_view line) {
    auto after = [&](std::string_view prefix) { return line.substr(prefix.size()); };
    if (line.starts_with(windowlogline)) {
        log_("%.*s", int(after(windowlogline).size()), after(windowlogline).data());
    } else if (line.starts_with(windowsavedline)) {
        app::windowdownloadsaved(std::string(after(windowsavedline)));
    } else if (line.starts_with(windowfailedline)) {
        log_("download failed: %.*s", int(after(windowfailedline).size()), after(windowfailedline).data());
        app::windowdownloadfailed(std::string(after(windowfailedline)));
    }
}

// Hands every whole line of `pending` to fn and keeps the rest; a line that grows past the
// bound is handed on cut. Not textlines: the window program's output arrives in pieces, and an
// unfinished line waits for the next.
template <class F>
void takelines(std::string& pending, F fn) {
    size_t start = 0;
    for (size_t end; (end = pending.find('\n', start)) != std::string::npos; start = end + 1)
        fn(std::string_view(pending).substr(start, std::min(end - start, maxwindowline)));
    pending.erase(0, start);
    if (pending.size() > maxwindowline) {
        fn(std::string_view(pending).substr(0, maxwindowline));
        pending.clear();
    }
}

enum class windowend { closed, stopped, unavailable };

// Runs the window program on url until its window closes or `running` clears (it is then
// asked to close, and made to after closewaitms).
windowend showwindow(const std::string& url) {
    if (!platform::graphicaldisplay()) {
        log_("no display");
        return windowend::unavailable;
    }
    const std::string program = windowprogram();
    if (program.empty() || !platform::pathexists(program)) {
        log_("no window program %s", program.c_str());
        return windowend::unavailable;
    }
    platform::childprocess window;
    if (!window.start(program, {"--title", windowtitle, url}, true)) {
        log_("could not start %s", program.c_str());
        return windowend::unavailable;
    }
    std::string out, err;
    bool asked = false;
    uint64_t askedat = 0, endedat = 0;
    while (!window.finished()) {
        if (window.ended()) {
            if (endedat == 0) endedat = platform::tickms();
            if (platform::tickms() - endedat > pipeendms) break;
        }
        window.waitoutput(waitstepms);
        window.readavailable(out, err, readchunk);
        takelines(out, windowline);
        takelines(err, [](std::string_view line) {
            if (!line.empty()) log_("window: %.*s", int(line.size()), line.data());
        });
        if (!running && !asked) {
            window.closeinput();
            asked = true;
            askedat = platform::tickms();
        }
        if (asked && platform::tickms() - askedat > closewaitms) {
            log_("the window did not close; ended");
            window.stop();
            return windowend::stopped;
        }
    }
    takelines(out += "\n", windowline);
    window.stop();  // closes the pipes; the window program has ended
    const int status = window.exitstatus();
    if (status == windowclosed) return asked ? windowend::stopped : windowend::closed;
    if (status == windowunavailable) return windowend::unavailable;
    log_("window program ended (%d)", status);
    return asked ? windowend::stopped : windowend::unavailable;
}

void browserthread() {
    namethread("browserthread");
    std::string url = pageurl(serverport());
    if (running) {
        switch (showwindow(url)) {
            case windowend::closed: log_("browser no longer opened!"); break;
            case windowend::stopped: break;
            case windowend::unavailable:
                openinbrowser(url);
                // The pages now live in the user's browser; the program runs until it is stopped.
                while (running) platform::sleepms(waitstepms);
                break;
        }
    }
    // else: stopped while the server was still coming up; nothing to show any more.
    log_("browserthread exit");
    // Only now: the stop wakes the main thread at once, and its shutdown lines come after ours.
    running = false;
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
