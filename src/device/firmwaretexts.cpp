/*
 * Looks for a device console on the listed serial ports, logs in and sends text files to it by a
 * line dialogue. upload drives the run and owns the port, sendall picks the files and their order,
 * and the send functions for menus, impulses and start values describe their dialogue and leave
 * the transfer to sendfile. Waiting is done in short sleeps in waitfor, which gives up as soon as
 * velt::running refuses to sleep on. The first failing file ends the run.
 */
#include "device/firmwaretexts.h"

#include <cstdarg>
#include <cstdlib>
#include <mutex>
#include <string_view>

#include "device/serialport.h"
#include "foundation/clock.h"
#include "foundation/files.h"
#include "foundation/globals.h"
#include "foundation/log.h"
#include "foundation/settings.h"
#include "foundation/statusmessages.h"
#include "foundation/text.h"
#include "foundation/textlines.h"
#include "platform/system.h"

namespace velt::firmwaretexts {

// Within this code upload alone writes it; calling sendall directly leaves it unchanged.
std::atomic<int32_t> result {running};

namespace {

const logmodule log_ {"comm"};

constexpr std::size_t maxportline = 999;
constexpr std::size_t maxanswer = 499;
constexpr std::size_t maxfileline = 999;
constexpr int askcyclems = 100;
constexpr int repeatcommandevery = 10;  // ask cycles
constexpr int confirmcyclems = 10;
constexpr int logincycles = 200;        // of 10 ms, per port
constexpr int logincyclems = 10;
constexpr int loginrepeats = 3;
constexpr int wakeuplines = 3;
constexpr int etxcount = 3;
constexpr uint32_t roundpausems = 100;
constexpr std::string_view askstext = "fuer Ende";

// Held while the sink is replaced and also while it runs, so a sink must not call setlogsink: the
// mutex is not recursive.
std::mutex sinkmutex;
// A function-local static is built at first use, so a sink can be set even while other globals are
// still being constructed.
std::function<void(const std::string&)>& sink() {
    static std::function<void(const std::string&)> s;
    return s;
}

void techlog(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void techlog(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::string text = vstrprintf(2000, fmt, ap);
    va_end(ap);
    std::lock_guard<std::mutex> g(sinkmutex);
    if (sink()) sink()(text);
    else log_("%s", text.c_str());
}

enum class kind { menu, impulses, startvalues };

// endtext and loaderror do not own their text and point to string literals here. loaderror is used
// as a format and must hold exactly one %s, for the path.
struct dialogue {
    kind what;
    std::string command;
    std::string_view endtext;
    const char* loaderror;
};

// Waits up to `cycles` × `cyclems` for a line containing `text`.
bool waitfor(serialport& port, std::string_view text, uint32_t cycles, int cyclems,
             const std::string& repeat = {}) {
    std::string line;
    for (uint32_t i = 0; i < cycles; ++i) {
        // The sleep comes before the poll, so even an answer that is already there is seen after
        // one cycle at the earliest.
        if (!velt::running.sleep(static_cast<uint32_t>(cyclems))) return false;
        port.poll();
        // Lines before the match are taken and dropped; lines after it stay queued for the next
        // wait.
        while (port.getline(line, maxanswer))
            if (line.find(text) != std::string::npos) return true;
        // Counting from i + 1 puts the first repeat after ten full cycles: at 100 ms a cycle,
        // about once a second.
        if (!repeat.empty() && (i + 1) % repeatcommandevery == 0) port.sendline(repeat);
    }
    return false;
}

// Menu files drop "//" comments; a line that is only a comment is not sent.
bool menuline(std::string& line) {
    // Blanks before the marker stay, so "abc // note" is sent as "abc ". Lines that were empty
    // from the start are left out too, which the other file kinds do not do.
    size_t c = line.find("//");
    if (c != std::string::npos) line.erase(c);
    return !line.empty();
}

bool sendfile(serialport& port, const std::string& path, const dialogue& d) {
    const timing t = activetiming();
    std::optional<std::string> file = loadfile(path);
    // The file is loaded before the command goes out, so an unreadable one never starts a transfer
    // on the device.
    if (!file) {
        techlog(d.loaderror, path.c_str());
        return false;
    }
    techlog("|Lade | %d Bytes %s", static_cast<int>(file->size()), path.c_str());
    port.sendline(d.command);
    techlog("=> %s", d.command.c_str());
    // The transfer goes on without the question: the device may have asked before we listened.
    waitfor(port, askstext, t.askcycles, askcyclems, d.command);

    for (std::string_view fileline : textlines(*file)) {
        // The cut comes before the comment is removed, so comment text counts towards the 999
        // characters.
        std::string line(fileline.substr(0, maxfileline));
        if (d.what == kind::menu && !menuline(line)) continue;
        port.poll();
        if (!port.sendline(line)) return false;
    }
    // The ETX bytes close the text, and the wait for the end text starts after them: 5000 cycles
    // of 10 ms, about 50 s by default.
    port.write(std::string(etxcount, '\x03'));
    return waitfor(port, d.endtext, t.confirmcycles, confirmcyclems);
}

bool sendmenu(serialport& port, const std::string& path, int menu) {
    const dialogue d {kind::menu, "rec_menu " + std::to_string(menu), "Datei gelesen: ", "|Fehler Menudatei| %s"};
    if (sendfile(port, path, d)) {
        techlog("|Menudatei| %d |&uuml;bertragen.|", menu);
        statusmessages().add("|Menu| %d |&uuml;bertragen|", menu);
        return true;
    }
    statusmessages().add("|Fehler Menu| %d", menu);
    return false;
}

bool sendimpulses(serialport& port, const std::string& path) {
    const dialogue d {kind::impulses, "rec_tab", "Impulstabelle gelesen", "|Fehler Impulstabelle| %s"};
    bool ok = sendfile(port, path, d);
    statusmessages().addtext(ok ? "|Impulstabelle &uuml;bertragen|" : "|Fehler Impulstabelle|");
    return ok;
}

bool sendstartvalues(serialport& port, const std::string& path) {
    const dialogue d {kind::startvalues, "rec_default", "Defaultwerte Datei gelesen", "|Fehler Startwerte| %s"};
    if (sendfile(port, path, d)) {
        techlog("|Startwerte &uuml;bertragen, Ger&auml;t startet neu.|");
        statusmessages().addtext("|Startwerte &uuml;bertragen|");
        return true;
    }
    statusmessages().addtext("|Fehler Startwerte|");
    return false;
}

// Opens one port and logs in at level 2; true with the port open.
bool openconsole(serialport& port, const std::string& portline) {
    if (!port.open(portline)) return false;
    port.write("\x04", true);
    for (int i = 0; i < wakeuplines; ++i) port.sendline("");
    const std::string login = "pw " + settings::gettext("servicepass2").value_or("");
    for (int i = 0; i < loginrepeats; ++i) port.sendline(login, true);
    // One matching answer to the repeated logins is enough. A port that opens but stays silent
    // costs about 2 s (200 cycles of 10 ms) and is closed again, so the caller can try the next.
    if (waitfor(port, "PassLevel=2", logincycles, logincyclems)) return true;
    port.close();
    return false;
}

}  // namespace

void setlogsink(std::function<void(const std::string&)> s) {
    // techlog calls the sink under the same lock, so once this returns the old sink is no longer
    // running.
    std::lock_guard<std::mutex> g(sinkmutex);
    sink() = std::move(s);
}

timing activetiming() {
    timing t;
    numbersfromenv("VELTCONNECT_TEST_TEXTS_TIMING", {&t.consolems, &t.maxrounds, &t.askcycles, &t.confirmcycles});
    return t;
}

bool sendall(serialport& port, const std::string& chosen) {
    std::string folder = chosen;
    // Together with the loop below, "C:\fw\" becomes "C:/fw"; a lone "/" is kept.
    replacechar(folder, '\\', '/');
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    // A missing file is skipped, but one that exists and fails to transfer ends the whole run.
    if (fileexists(folder + "/menu10.txt") && !sendmenu(port, folder + "/menu10.txt", 10)) return false;
    for (const std::string& path : findfile(folder + "/lang_db_??.txt", findkind::files)) {
        size_t at = path.rfind("/lang_db_");
        int menu = std::atoi(path.c_str() + at + 9);
        if (!sendmenu(port, path, menu)) return false;
    }
    if (fileexists(folder + "/Impulstabelle.txt") && !sendimpulses(port, folder + "/Impulstabelle.txt")) return false;
    // Must stay last, because the device restarts after taking the start values and the console
    // session ends with that.
    return sendstartvalues(port, folder + "/Startwerte.txt");
}

void upload() {
    const timing t = activetiming();
    techlog("|Ger&auml;t m&uuml;sste neu starten, warten...|");
    // Tested between rounds, so a round in progress is finished first. If listing is quick and no
    // port opens, 200 rounds with 100 ms pauses end after about 20 s, before the 60 s are up.
    const uint64_t deadline = msnow64() + t.consolems;
    bool ok = false;
    bool opened = false;
    for (uint32_t round = 1; round <= t.maxrounds && !opened; ++round) {
        std::string ports = serialport::listports();
        for (std::string_view listed : textlines(ports)) {
            const std::string portline(listed.substr(0, maxportline));
            if (portline.empty()) continue;
            serialport port;
            if (!openconsole(port, portline)) continue;
            // Set before sending: once a console has answered, a failed transfer is final and no
            // further port is tried.
            opened = true;
            // The log lines are HTML, so the port text is escaped.
            techlog("|Antwort von Steuerung an Schnittstelle| %s", htmlescape(portline).c_str());
            statusmessages().add("|Ger&auml;t ge&ouml;ffnet:| %s", htmlescape(portline).c_str());
            result = consoleopen;
            ok = sendall(port, settings::gettext("firmwarefolder", 999).value_or(""));
            port.close();
            break;
        }
        if (opened) break;
        if (msnow64() > deadline) break;
        if (!velt::running.sleep(roundpausems)) break;
        log_("err0=%d", static_cast<int>(round));
    }
    if (ok) {
        // Logged before result changes, so whoever sees the final result can rely on the closing
        // line having been logged.
        techlog("<b>|Update erfolgreich :-)|</b>");
        result = sent;
    } else {
        techlog("|Update fehlgeschlagen :-(|");
        result = failed;
    }
}

}  // namespace velt::firmwaretexts
