/*
 * Runs a firmware update as a state machine that the updater thread advances through step(). A
 * page request leaves a flag, and the next step copies the image, starts the external tool to wait
 * for the device, then has it write the image, and finally has the communicator send the text
 * files. Each phase ends by success, failure or its deadline, and the last three return to idle.
 * The info text and technical log are shared with other threads under one mutex, while the phase
 * and the start request are atomics.
 */
#include "app/updater.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "device/firmwaretexts.h"
#include "foundation/clock.h"
#include "foundation/files.h"
#include "foundation/globals.h"
#include "foundation/log.h"
#include "foundation/processrecord.h"
#include "foundation/settings.h"
#include "foundation/statusmessages.h"
#include "foundation/text.h"
#include "foundation/textgenerator.h"
#include "foundation/workers.h"
#include "platform/dfutool.h"

namespace velt::updater {

namespace {

const logmodule log_ {"fupd"};

constexpr size_t maxinfo = 999;
constexpr size_t maxfolder = 999;
// The size must be greater than this: an image of exactly 100000 bytes is refused.
constexpr int64_t minimagebytes = 100000;
constexpr std::string_view imagesignature = "DfuSe";
constexpr uint32_t countdownms = 1000;
// The following times say how long an info text stays visible. They do not limit the update; the
// phases end by the deadlines of activedeadlines().
constexpr uint32_t startinfoms = 120000;
constexpr uint32_t invalidinfoms = 20000;
constexpr uint32_t foundinfoms = 120000;
constexpr uint32_t phase1okinfoms = 300000;
constexpr uint32_t sendinginfoms = 300000;
constexpr uint32_t endinfoms = 60000;
constexpr uint32_t timeoutinfoms = 30000;
constexpr uint32_t choseninfoms = 5000;

// Texts the countdown lines are found by when they are renewed.
constexpr const char* waitingmark = ": warte auf";
constexpr const char* uploadmark = ", upload";

// What page requests and the communicator share with the updater thread.
struct shared {
    // Guards the other fields of this struct. It is not recursive, so setinfotext() and logline()
    // must not be called while it is held.
    std::mutex m;
    std::string info;
    uint32_t infoclear = 0;  // 0 = the info stays
    textgenerator log;
    // Set when the log changes and cleared by takelog(), which hands the log out once per change.
    bool logchanged = false;
};
shared& common() {
    static shared s;
    return s;
}

// Owned by the updater thread.
struct machine {
    processrecord waitprocess;
    processrecord writeprocess;
    uint32_t lastcountdown = 0;
    // When the device was found; the upload line shows the seconds since then.
    uint32_t foundtime = 0;
    // End of the current phase; each phase that starts waiting for something sets it anew.
    uint32_t deadline = 0;
    uint32_t restartat = 0;  // when a finished device listing is started again (0 = none)
};
machine& state() {
    static machine m;
    return m;
}

// Changed by the updater code, and also read by requestgo() and currentphase(), hence atomic.
std::atomic<int32_t> phasenow {idle};
// 1 asks the next step() to start an update; 0 means no request.
std::atomic<int32_t> gorequest {0};

// The signed difference keeps this right when the 32-bit millisecond counter wraps: with when =
// 0xFFFFFFF0 and now = 0x10 the difference is 32, so the time has passed. At the exact instant it
// has not passed yet. The two times must lie less than 2^31 ms (about 24 days) apart.
bool passed(uint32_t now, uint32_t when) { return static_cast<int32_t>(now - when) > 0; }

std::string vformat(const char* fmt, va_list ap) { return vstrprintf(maxinfo, fmt, ap); }

void setinfotext(uint32_t durationms, std::string text) {
    shared& s = common();
    std::lock_guard<std::mutex> g(s.m);
    s.info = std::move(text);
    s.infoclear = msnow() + durationms;
    // The sum can wrap to exactly 0, which would mean that the info stays, so it is moved by one
    // millisecond.
    if (s.infoclear == 0) s.infoclear = 1;
}

// "/fw/a.dfu" gives "a.dfu"; a path without a slash is returned whole.
std::string filename(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The settings store keeps an empty text as a blank.
std::string settingtext(const char* name, size_t maxlen) {
    std::string v = settings::gettext(name, maxlen).value_or("");
    return v == " " ? std::string() : v;
}

// Drops trailing slashes, so "/fw//" becomes "/fw", but keeps a lone "/".
std::string folderfromsettings() {
    std::string folder = settingtext("firmwarefolder", maxfolder);
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

// Only reports: the caller stops the tool and sets the phase to idle.
void timeoutreport() {
    setinfotext(timeoutinfoms, "<font color=\"#ff0000\"><b>|Timeout, abgebrochen.|</b></font>");
    statusmessages().addtext("|Timeout, Update abgebrochen.|");
    logline("|Timeout, Update abgebrochen.|");
}

void failurereport() {
    setinfotext(endinfoms, "<font color=\"#ff0000\"><b>|Update fehlgeschlagen, nochmal versuchen.|</b></font>");
    statusmessages().addtext("<b>|Update fehlgeschlagen.|</b>");
}

// A line of the tool that says it failed ends the phase at once.
void toolfailed(const std::string& line) {
    logline("%s |meldet:| %s", platform::firmwaretool().program.c_str(), htmlescape(line).c_str());
    failurereport();
}

// Takes the update from starting to waiting, or back to idle when there is no image or the copy
// fails. The image is looked up again in the stored folder, since the folder's content may have
// changed after it was chosen.
void startphase() {
    machine& m = state();
    const platform::dfutool& tool = platform::firmwaretool();
    {
        // The lock ends with this block, because logline() below takes the same mutex.
        shared& s = common();
        std::lock_guard<std::mutex> g(s.m);
        s.log.clear();
        s.logchanged = true;
    }
    const std::string image = firstimage(folderfromsettings());
    const uint32_t now = msnow();
    if (image.empty()) {
        setinfotext(invalidinfoms, "<font color=\"#ff0000\"><b>|Verzeichnis ung&uuml;ltig!|</b></font>");
        statusmessages().addtext("|Firmwareupdate: <b>ung&uuml;ltig</b>!|");
        phasenow = idle;
        // Forgetting both settings makes imagechosen() false, so a folder has to be chosen again.
        settings::settext("firmwareupdate", "", false);
        settings::settext("firmwarefolder", "", false);
        settings::save();
        return;
    }
    // The tool gets a whole image or none: a copy that failed ends the update here.
    if (const saveresult copied = copyfile(image, appdatadir() + "/firmware.dfu"); !copied) {
        statusmessages().add("|Firmware-Abbild nicht kopiert:| %s%s", htmlescape(filename(image)).c_str(),
                             writefaultnote(copied.fault));
        logline("|Firmware-Abbild nicht kopiert:| %s", htmlescape(image).c_str());
        failurereport();
        phasenow = idle;
        return;
    }
    statusmessages().add("|Firmwareupdate:| %s", htmlescape(filename(image)).c_str());
    statusmessages().addtext("|Firmwareupdate: warte auf Gerät...|");
    m.waitprocess.start(tool.program, tool.waitargs);
    m.restartat = 0;
    phasenow = waiting;
    setinfotext(startinfoms, "|Update gestartet, <b><i>bitte Gerät einschalten</i></b> (bzw. neu starten).|");
    logline("|Update gestartet: | %s", htmlescape(image).c_str());
    logline("|Starte| %s", htmlescape(tool.commandline(tool.waitargs)).c_str());
    // Counted from the time taken before the image was copied, so a slow copy shortens the wait
    // for the device.
    m.deadline = now + activedeadlines().waitms;
    m.lastcountdown = now;
}

// Moves from waiting to writing: the waiting tool is stopped before the download is started with
// the copy that startphase() made.
void devicefound(const std::string& line) {
    machine& m = state();
    const platform::dfutool& tool = platform::firmwaretool();
    m.waitprocess.stop();
    phasenow = writing;
    const std::vector<std::string> args = tool.downloadargs(appdatadir() + "/firmware.dfu");
    m.writeprocess.start(tool.program, args);
    // The countdown line is replaced by the upload line, which writephase() then renews through
    // its own mark.
    statusmessages().removenewest(waitingmark);
    statusmessages().addtext("|Gerät gefunden, upload...|");
    const uint32_t now = msnow();
    m.lastcountdown = m.foundtime = now;
    setinfotext(foundinfoms,
                "<font color=\"#008800\"><b>|Gerät gefunden, Aktualisierung läuft, <i>nicht ausschalten</i>!|</b></font>");
    m.deadline = now + activedeadlines().writems;
    logline("|Gerät gefunden:| %s", htmlescape(line).c_str());
    logline("|Starte| %s", htmlescape(tool.commandline(args)).c_str());
}

// One look at the waiting tool per step: renew the countdown, check the deadline, then read the
// lines it has printed. The deadline comes first, so a device reported after it no longer starts a
// write.
void waitphase() {
    machine& m = state();
    const platform::dfutool& tool = platform::firmwaretool();
    m.waitprocess.poll();
    const uint32_t now = msnow();
    if (passed(now, m.lastcountdown + countdownms)) {
        statusmessages().removenewest(waitingmark);
        // Whole seconds, rounded toward zero: 4500 ms left shows 4. The difference is signed, so a
        // step that comes late gives a negative number, shown as 0.
        const int32_t left = static_cast<int32_t>(m.deadline - now) / 1000;
        statusmessages().add("|Firmwareupdate: warte auf Gerät...| (%ds)", left < 0 ? 0 : left);
        m.lastcountdown = now;
    }
    if (passed(now, m.deadline)) {
        m.waitprocess.stop();
        phasenow = idle;
        statusmessages().removenewest(waitingmark);
        timeoutreport();
        return;
    }
    while (auto line = m.waitprocess.takeline()) {
        // Tested before the error check, so a line matching both counts as a found device.
        if (tool.isfound(*line)) {
            devicefound(*line);
            return;
        }
        if (tool.iserror(*line)) {
            m.waitprocess.stop();
            phasenow = idle;
            statusmessages().removenewest(waitingmark);
            toolfailed(*line);
            return;
        }
    }
    // A tool that lists once is asked again until the device is there.
    if (tool.waitrepeats && m.waitprocess.ended()) {
        // The first step that sees the tool ended only notes when to start it again; a later step
        // starts it. This leaves a pause of waitrestartms between listings without blocking the
        // thread.
        if (m.restartat == 0) {
            m.restartat = now + tool.waitrestartms;
            // 0 stands for no restart planned, so a sum that wraps to 0 becomes 1.
            if (m.restartat == 0) m.restartat = 1;
        } else if (passed(now, m.restartat)) {
            m.restartat = 0;
            m.waitprocess.start(tool.program, tool.waitargs);
        }
    }
}

// Watches the download until a success line, an error line, the tool's end or the deadline. Its
// counter runs upwards from the moment the device was found, unlike the countdown of the waiting
// phase.
void writephase() {
    machine& m = state();
    const platform::dfutool& tool = platform::firmwaretool();
    const uint32_t now = msnow();
    if (passed(now, m.deadline)) {
        m.writeprocess.stop();
        phasenow = idle;
        timeoutreport();
        return;
    }
    if (passed(now, m.lastcountdown + countdownms)) {
        statusmessages().removenewest(uploadmark);
        // 12700 ms after the device was found the line shows 12s.
        statusmessages().add("|Gerät gefunden, upload...| (%ds)", static_cast<int>((now - m.foundtime) / 1000));
        m.lastcountdown = now;
    }
    m.writeprocess.poll();
    while (auto line = m.writeprocess.takeline()) {
        if (tool.issuccess(*line)) {
            logline("%s |meldet:| %s", tool.program.c_str(), htmlescape(*line).c_str());
            statusmessages().addtext("|Firmwareupdate Phase 1 ok.|");
            setinfotext(phase1okinfoms,
                        "<font color=\"#008800\"><b>|Update Phase 1 erfolgreich, Gerät startet neu. Immer noch nicht ausschalten!|</b></font>");
            // The tool still leaves the boot mode and ends by itself.
            m.writeprocess.detach();
            phasenow = sendingtexts;
            // The text files get a full time of their own, whatever the write has used.
            m.deadline = msnow() + activedeadlines().textsms;
            // Set before the command is posted: a result left by an earlier update would otherwise
            // end the next phase at once, and setting it afterwards could overwrite the
            // communicator's answer.
            firmwaretexts::result = firmwaretexts::running;
            workers::communicator().post(cmd::uploadfirmwaretextfiles {});
            return;
        }
        if (tool.iserror(*line)) {
            m.writeprocess.stop();
            phasenow = idle;
            toolfailed(*line);
            return;
        }
    }
    // A tool that ended without its success line has not written the image.
    if (m.writeprocess.ended()) {
        // Reached only after the printed lines were read, so a success line taken in this step
        // wins over the tool's end.
        m.writeprocess.stop();
        phasenow = idle;
        logline("%s |beendet ohne Erfolgsmeldung.|", tool.program.c_str());
        failurereport();
    }
}

// Follows the communicator's transfer through firmwaretexts::result alone; no tool process belongs
// to this phase any more.
void textsphase() {
    machine& m = state();
    // Read once, so that the comparisons below judge the same value even if the communicator
    // changes it meanwhile.
    int32_t result = firmwaretexts::result;
    if (result == firmwaretexts::consoleopen) {
        setinfotext(sendinginfoms,
                    "<font color=\"#008800\"><b>|Dateien werden &uuml;bertragen. Keinesfalls ausschalten!|</b></font>");
        // Replacing consoleopen with shown makes the info text appear once rather than be renewed
        // at each step.
        firmwaretexts::result = firmwaretexts::shown;
        return;
    }
    if (result == firmwaretexts::sent) {
        phasenow = idle;
        setinfotext(endinfoms, "<font color=\"#008800\"><b>|Update erfolgreich.|</b></font>");
        statusmessages().addtext("<b>|Update ok.|</b>");
        return;
    }
    if (result == firmwaretexts::failed) {
        phasenow = idle;
        failurereport();
        return;
    }
    if (passed(msnow(), m.deadline)) {
        phasenow = idle;
        logline("|Keine Antwort der Dateiübertragung, abgebrochen.|");
        failurereport();
    }
}

// Runs at the end of every step, idle ones included, so the final message of an update also
// disappears in time.
void clearinfowhendue() {
    shared& s = common();
    std::lock_guard<std::mutex> g(s.m);
    if (s.infoclear != 0 && passed(msnow(), s.infoclear)) {
        s.infoclear = 0;
        s.info.clear();
    }
}

}  // namespace

// Starts from the defaults of the struct and lets the environment variable replace them in the
// order wait, write, texts. It is read again at each call, that is, whenever a phase sets its
// deadline.
deadlines activedeadlines() {
    deadlines d;
    numbersfromenv("VELTCONNECT_TEST_UPDATE_DEADLINES", {&d.waitms, &d.writems, &d.textsms});
    return d;
}

void install() {
    workers::setupdaterstep(step, reset);
    // The line is passed as an argument and not as the format, since a percent sign in it would be
    // read as a conversion.
    firmwaretexts::setlogsink([](const std::string& line) { logline("%s", line.c_str()); });
}

void step() {
    // The exchange takes the request and clears it in one operation, so one request starts one
    // update.
    if (gorequest.exchange(0) == 1) phasenow = starting;
    // One phase handler runs per call; a phase it sets is handled by the next call.
    switch (phasenow.load()) {
    case starting: startphase(); break;
    case waiting: waitphase(); break;
    case writing: writephase(); break;
    case sendingtexts: textsphase(); break;
    default: break;
    }
    clearinfowhendue();
}

// Returns to the state before any update: both tool processes stopped, times cleared, a pending
// request dropped, info and log emptied. The chosen firmware in the settings is kept.
void reset() {
    machine& m = state();
    m.waitprocess.stop();
    m.writeprocess.stop();
    m.lastcountdown = m.foundtime = m.deadline = m.restartat = 0;
    phasenow = idle;
    gorequest = 0;
    firmwaretexts::result = firmwaretexts::running;
    shared& s = common();
    std::lock_guard<std::mutex> g(s.m);
    s.info.clear();
    s.infoclear = 0;
    s.log.reset();
    s.logchanged = false;
}

bool requestgo() {
    // A second start while an update runs would start the tool over the running one.
    if (phasenow != idle || gorequest != 0) return false;
    // Only leaves the request; the work starts with the next step(), so the caller does not wait
    // for it.
    gorequest = 1;
    return true;
}

int32_t currentphase() { return phasenow; }

// Takes the first match findfile() returns when the folder holds several images; empty when the
// folder is empty or has no match.
std::string firstimage(const std::string& folder) {
    if (folder.empty()) return {};
    std::vector<std::string> images = findfile(folder + "/*.dfu", findkind::files);
    return images.empty() ? std::string() : images.front();
}

// Checks a folder for an image, Startwerte.txt, the size and the signature, in this order, and
// stores it only when all are met, so a refusal leaves the earlier choice in place. The optional
// why receives the reason of a refusal and is emptied on success.
std::optional<std::string> choosefolder(const std::string& chosen, std::string* why) {
    // Cut to the length that folderfromsettings() reads back.
    std::string folder = chosen.substr(0, maxfolder);
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    auto refuse = [&](std::string reason) -> std::optional<std::string> {
        if (why) *why = std::move(reason);
        return std::nullopt;
    };
    const std::string image = firstimage(folder);
    if (image.empty()) return refuse("|In diesem Ordner fehlt das Firmware-Abbild (*.dfu).|");
    if (!fileexists(folder + "/Startwerte.txt")) return refuse("|In diesem Ordner fehlt Startwerte.txt.|");
    const std::string shownname = htmlescape(filename(image));
    const int64_t size = filesize(image);
    if (size <= minimagebytes)
        return refuse(strprintf("%s |ist zu klein für ein Firmware-Abbild:| %lld |Bytes, nötig sind über 100000.|",
                                shownname.c_str(), static_cast<long long>(size)));
    std::string head;
    // Loads just the first five bytes; a shorter or different start fails the comparison.
    if (!loadfile_tomem(image, head, imagesignature.size()) || head != imagesignature)
        return refuse(shownname + " |ist kein DfuSe-Abbild (es beginnt nicht mit „DfuSe“).|");
    if (why) why->clear();
    const std::string name = filename(image);
    settings::settext("firmwareupdate", name, false);
    settings::settext("firmwarefolder", folder, false);
    settings::save();
    statusmessages().add("|Firmware:| %s", htmlescape(name).c_str());
    setinfo(choseninfoms, "|Firmware geladen:| %s", htmlescape(name).c_str());
    return name;
}

// A stored "0" counts as no choice, just like an empty text; imageinfo() treats it the same way.
bool imagechosen() {
    const std::string image = settingtext("firmwareupdate", maxinfo);
    return !image.empty() && image != "0";
}

std::string imageinfo() {
    std::string image = settingtext("firmwareupdate", maxinfo);
    if (image == "0") image.clear();
    std::string text = htmlescape(image);
    if (!image.empty())
        text += "<br>|Verzeichnis: |" + htmlescape(settingtext("firmwarefolder", 499));
    return text;
}

// Returns a copy, so the caller can use it after the lock is released.
std::string infotext() {
    shared& s = common();
    std::lock_guard<std::mutex> g(s.m);
    return s.info;
}

// The text is shown as markup, so callers pass file names through htmlescape() first.
void setinfo(uint32_t durationms, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::string text = vformat(fmt, ap);
    va_end(ap);
    setinfotext(durationms, std::move(text));
}

// Adds a line with date and time to the technical log and also writes the text to the program's
// log. The text goes in unescaped, so callers escape what comes from the tool or from file names.
void logline(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::string text = vstrprintf(textgenerator::formatbuffer, fmt, ap);
    va_end(ap);
    const clocktime t = clocknow();
    shared& s = common();
    std::lock_guard<std::mutex> g(s.m);
    // The heading is written with the first line, so it returns after startphase() has cleared the
    // log.
    if (s.log.empty()) s.log.appendline("<b>|Technische Details|</b><br>");
    s.log.appendf("%02d.%02d.%04d %02d:%02d:%02d ", t.day, t.month, t.year, t.hour, t.minute, t.second);
    s.log.append(text);
    s.log.appendline("<br>");
    s.logchanged = true;
    log_("%s", text.c_str());
}

// Returns the whole log and not just the new lines, or nothing when it is unchanged since the last
// call. Taking it clears the flag, so a second caller gets nothing until the next change;
// technicallog() reads without touching the flag.
std::optional<std::string> takelog() {
    shared& s = common();
    std::lock_guard<std::mutex> g(s.m);
    if (!s.logchanged) return std::nullopt;
    s.logchanged = false;
    return s.log.str();
}

std::string technicallog() {
    shared& s = common();
    std::lock_guard<std::mutex> g(s.m);
    return s.log.str();
}

}  // namespace velt::updater
