/*
 * Takes the program from launch to exit. startprocess() fixes folders, names, crash and stop
 * handlers and logging; startparts() runs the registered hooks stage by stage, loads the settings
 * and starts the workers; a loop then calls supervise() until the shared flag running goes false.
 * Stop signals, a crash, the deadline and the running-time limit clear that flag. stopprocess()
 * then wakes the workers, runs the shutdown hooks and waits for the threads, after which a
 * requested restart launches the program anew.
 */
#include "foundation/startup.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "foundation/clock.h"
#include "foundation/files.h"
#include "foundation/globals.h"
#include "foundation/log.h"
#include "foundation/settings.h"
#include "foundation/statusmessages.h"
#include "foundation/text.h"
#include "foundation/threads.h"
#include "foundation/workers.h"
#include "platform/crash.h"
#include "platform/fs.h"
#include "platform/stopsignal.h"
#include "platform/system.h"

namespace velt::startup {

namespace {

const logmodule log_ {"main"};

constexpr size_t maxfontdirs = 10;
constexpr uint64_t bytespermb = 1024 * 1024;
constexpr uint32_t unknownrammb = 4096;

struct hook {
    stage when;
    std::string name;
    std::function<bool()> fn;
};

// Made on first use, so addhook() works even from the initialiser of a static object in another
// source file. There is no lock, and adding while runhooks() walks the vector could move its
// elements: register hooks before the stages run.
std::vector<hook>& hooks() {
    static std::vector<hook> h;
    return h;
}

// Hooks of a stage run in the order they were added. A failing one is logged and the rest still
// run; a std::exception gives two lines, first the reason and then "failed".
void runhooks(stage when) {
    for (const hook& h : hooks()) {
        if (h.when != when) continue;
        bool ok = false;
        try {
            ok = h.fn();
        } catch (const std::exception& e) {
            log_("start %s: %s", h.name.c_str(), e.what());
        }
        if (!ok) log_("start %s failed", h.name.c_str());
    }
}

// Runs inside the crash handler, so it uses the log call that neither locks nor formats.
void oncrash(const char* text) {
    logcrashline(text);
    running = false;
}

void onstopsignal() { running = false; }

std::string slashes(std::string p) {
    replacechar(p, '\\', '/');
    return p;
}

std::string userappdata() {
    std::string d = platform::getspecialfolder(platform::specialfolder::roamingappdata);
    if (d.empty()) d = platform::getspecialfolder(platform::specialfolder::localappdata);
    return slashes(d);
}

// Makes every missing level of a folder (the usual data folders may not exist yet).
void makedirs(const std::string& path) {
    // The search starts at 1 so that a leading slash is not taken for an empty folder name:
    // "/a/b/c" makes "/a", then "/a/b", and the full path after the loop.
    for (size_t p = path.find('/', 1); p != std::string::npos; p = path.find('/', p + 1))
        platform::makedir(path.substr(0, p));
    platform::makedir(path);
}

// Temporary files of whole-file writes that a killed process left in the data folder.
void removeabandonedtempfiles(const std::string& folder) {
    const auto entries = platform::listdir(folder);
    if (!entries) return;
    for (const platform::direntry& e : *entries) {
        if (e.isdir || !platform::isabandonedtempfile(e.name)) continue;
        log_("delete %s/%s", folder.c_str(), e.name.c_str());
        platform::removefile(folder + "/" + e.name);
    }
}

}  // namespace

void addhook(stage when, std::string name, std::function<bool()> fn) {
    hooks().push_back(hook {when, std::move(name), std::move(fn)});
}

// A folder given as an option is used without the program name; otherwise the name is added to the
// base, so "/srv/x" and "velt" give "/srv/x/velt".
std::string choosedatadir(const std::string& bin, const std::string& programname, const std::string& rawline,
                          const std::string& datadiroption) {
    if (!datadiroption.empty()) return slashes(datadiroption);
    std::string base;
    if (fileexists(bin + "/usecommonappdata"))
        base = slashes(platform::getspecialfolder(platform::specialfolder::commonappdata));
    else
        base = userappdata();
    // Comes after the marker check so that this switch wins over the usecommonappdata file.
    if (rawline.find("-usenormalappdatadir") != std::string::npos) base = userappdata();
    return base + "/" + programname;
}

// Returns whether the main loop goes on. Only the running-time limit also asks for a restart; a
// passed deadline just ends the program.
bool supervise(uint32_t seconds, uint32_t ms) {
    if (seconds > restartafterseconds) {
        log_("restart: running time.");
        running = false;
        restartrequested = true;
        return false;
    }
    // Read once so that both tests see the same value; 0 means no deadline. With 5000 the program
    // goes on at ms 5000 and stops at 5001.
    uint32_t deadline = stopdeadline;
    if (deadline && deadline < ms) {
        running = false;
        return false;
    }
    return running;
}

// Hides the value when the name contains one of the words anywhere, in either case:
// "db_password=x" becomes "db_password=***". "MONKEY=1" is hidden too, since it contains KEY.
std::string loggableenvironment(const std::string& entry) {
    static const char* const secretwords[] = {"PASS", "SECRET", "TOKEN", "KEY", "CREDENTIAL", "AUTH", "COOKIE", "SESSION"};
    size_t eq = entry.find('=');
    if (eq == std::string::npos) return entry;
    std::string name = entry.substr(0, eq);
    std::string upper = name;
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    for (const char* w : secretwords)
        if (upper.find(w) != std::string::npos) return name + "=***";
    return entry;
}

void startprocess(const programoptions& options, bool makefolders) {
    processvalues& pv = process();
    platform::stopwatch();  // made before a stop signal can come
    platform::suppresscrashdialogs();
    // Installed without a folder first, to cover a crash before the data folder is known; the
    // second call below passes the folder.
    platform::installcrashhandler("", oncrash);
    registermainthread();
    clocknow();  // fixes the program's start time

    std::string exe = slashes(platform::executablepath());
    // "/opt/velt/app.bin" gives bindir "/opt/velt", programfilename "app.bin" and programname
    // "app".
    size_t slash = exe.rfind('/');
    pv.bindir = slash == std::string::npos ? std::string(".") : exe.substr(0, slash);
    pv.programfilename = slash == std::string::npos ? exe : exe.substr(slash + 1);
    if (pv.programfilename.empty()) pv.programfilename = "veltconnect";
    size_t dot = pv.programfilename.rfind('.');
    pv.programname = dot == std::string::npos ? pv.programfilename : pv.programfilename.substr(0, dot);

    std::string datadir = choosedatadir(pv.bindir, pv.programname, options.rawline, options.datadir);
    if (makefolders) {
        makedirs(datadir);
        platform::makedir(datadir + "/tmp");
        removeabandonedtempfiles(datadir);
        removeabandonedtempfiles(datadir + "/update");
    }
    pv.appdatadir = datadir;
    platform::installcrashhandler(datadir, oncrash);
    platform::installstophandler(onstopsignal);
    pv.profiledir = slashes(platform::getspecialfolder(platform::specialfolder::profile));
    pv.httpport = options.port;
    pv.nowindow = options.nowindow || !options.subcommand.empty();

    std::vector<std::string> args;
    args.push_back(pv.programfilename);
    args.insert(args.end(), options.arguments.begin(), options.arguments.end());
    std::vector<std::string> env = platform::environmentstrings();

    // Needs appdatadir and must precede the lines below, which are dropped while file logging is
    // off.
    if (fileexists(pv.appdatadir + "/logging")) filelogging = true;
    pv.computername = platform::computername().substr(0, 99);
    pv.osname = platform::osname();

    for (size_t i = 0; i < args.size(); ++i) log_("arg[%d]: %s", static_cast<int>(i), args[i].c_str());
    for (size_t i = 0; i < env.size(); ++i)
        log_("env[%d]: %s", static_cast<int>(i), loggableenvironment(env[i]).c_str());
    log_("bindir=%s", pv.bindir.c_str());
    log_("appdatadir=%s", pv.appdatadir.c_str());
    std::vector<std::string> fontdirs {platform::getspecialfolder(platform::specialfolder::fonts), pv.bindir,
                                       pv.appdatadir};
    for (size_t i = 0; i < fontdirs.size() && i < maxfontdirs; ++i)
        log_("fontdir[%d]=%s", static_cast<int>(i), fontdirs[i].c_str());
    uint64_t ram = platform::availableram();
    // Half a megabyte is added to round to the nearest: 1572864 bytes give 2, not 1.
    uint32_t rammb = ram ? static_cast<uint32_t>((ram + bytespermb / 2) / bytespermb) : unknownrammb;
    log_("os: %s available ram: %dmb disk: %dmb", pv.osname.c_str(), static_cast<int>(rammb), 0);
    log_("built: %s %s", __DATE__, __TIME__);
    pv.username = platform::username().substr(0, 100);
    namethread("mainthread");
}

// Settings are loaded after the resources hooks and before the state, handlers and webserver
// hooks, so only the latter can rely on them. The result tells whether the workers started; failed
// hooks are just logged.
bool startparts(const parts& which) {
    runhooks(stage::resources);
    if (which.settings) settings::load();
    statusmessages();
    runhooks(stage::state);
    runhooks(stage::handlers);
    runhooks(stage::webserver);
    if (!which.workers) return true;
    if (workers::startall(which.threads)) return true;
    log_("could not start all worker threads");
    return false;
}

bool stopprocess() {
    // Cleared before the queues are woken, so that a thread that wakes finds it false.
    running = false;
    workers::communicator().queue().wakeall();
    workers::datamanager().queue().wakeall();
    workers::ftp().queue().wakeall();
    runhooks(stage::shutdown);
    log_("main exit");
    resettimerprecision();
    threadexit();
    const bool all = waitallthreads(threadwaitms);
    if (all) {
        log_("all threads finished");
    } else {
        log_("could not terminate all threads");
        for (const threadslot& t : runningthreads()) log_("  %d %u", t.number, t.threadid);
    }
    log_(".");
    std::fflush(stdout);
    return all;
}

int endprocess(int exitcode) {
    if (stopprocess()) return exitcode;
    // std::_Exit may leave buffered output unwritten, so the streams are flushed first.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(exitcode);  // a thread still runs: the global objects it uses must stay
}

int runprogram(const programoptions& options) {
    startprocess(options);
    // Browser emulation values are a Windows matter; keep the trace of the step.
    if (!platform::registrysetdword("HKEY_CURRENT_USER/Software/Microsoft/Internet Explorer/Main/FeatureControl/"
                                    "FEATURE_BROWSER_EMULATION/veltconnect.exe",
                                    0))
        log_("registry: no browser emulation values on this system");
    startparts(parts {});
    statusmessages().add("start, built %s %s", __DATE__, __TIME__);
    statusmessages().add("%s", process().osname.c_str());
    runhooks(stage::browser);
    while (running) {
        clocktime t = clocknow();
        if (!supervise(t.seconds, t.ms)) break;
        running.sleep(supervisems);
    }

    const bool all = stopprocess();
    if (restartrequested) {
        // The new process gets this one's options: without them it would come up with another
        // data folder or port (and open a window on a server).
        processvalues& pv = process();
        std::string path = pv.bindir + "/" + pv.programfilename;
        // Launched after stopprocess(), so the shutdown hooks have finished, and before the
        // std::_Exit below, which does not return.
        platform::launchdetached(path, options.arguments);
        log_("exec %s args=%s", path.c_str(), options.rawline.c_str());
    }
    if (!all) std::_Exit(0);  // threads still running end with the process
    return 0;
}

}  // namespace velt::startup
