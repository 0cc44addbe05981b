// Start-up, supervision and shutdown of the program.
//
// main() parses the options and calls runprogram(), or a subcommand that runs startprocess,
// startparts and stopprocess itself. The parts hook into the start-up at fixed stages; the
// program assembly (src/app/assembly.h) adds every hook before the start:
//
//   velt::startup::addhook(velt::startup::stage::webserver, "webserver",
//                          [] { return startwebserver(velt::process().httpport); });
//
// Order of the running program: registry values, stage resources, settings.xml, stage state
// (status list, worker states, known connections), stage handlers (web event handler),
// stage webserver, the worker threads (communicator, datamanager, ftp, updater, deloldfiles),
// the start status messages, stage browser; then supervision every 100 ms until `running` is
// cleared (a stop ends its wait at once); then stage shutdown, the wait for every thread to end
// (12000 ms at most) and the process exit.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "foundation/commandline.h"
#include "foundation/workers.h"

namespace velt::startup {

enum class stage { resources, state, handlers, webserver, browser, shutdown };

// A hook returns false when its part failed; start-up logs that and goes on.
void addhook(stage when, std::string name, std::function<bool()> fn);

constexpr uint32_t restartafterseconds = 4147200;  // 48 days
constexpr uint32_t supervisems = 100;
constexpr uint32_t threadwaitms = 12000;

// The data folder chosen by the rules (the --datadir folder wins; then the
// "usecommonappdata" marker beside the program, unless the line holds
// "-usenormalappdatadir"; then the roaming, then the local application data folder).
std::string choosedatadir(const std::string& bindir, const std::string& programname, const std::string& rawline,
                          const std::string& datadiroption);

// One look of the supervision loop: stops (and asks for a restart) after the running time,
// stops when the stop deadline has passed. Returns true while the program goes on.
bool supervise(uint32_t secondssincestart, uint32_t mssincestart);

// Masks the value of environment strings whose names suggest secrets, for the log.
std::string loggableenvironment(const std::string& entry);

// The first steps of every run, the program's and each subcommand's: the process values (paths,
// names, the data folder chosen by the options, made when missing with its tmp folder unless
// `makefolders` is false), the crash and stop handlers (SIGINT, SIGTERM clear `running`) and the
// start lines of the log.
void startprocess(const programoptions& options, bool makefolders = true);

// What a run starts. The program takes everything; a subcommand only what it needs.
struct parts {
    bool settings = true;  // settings.xml
    bool workers = true;   // the worker threads of `threads`
    workers::threadset threads = workers::threadset::all;
};

// The stages resources, settings.xml (when asked for), state, handlers and webserver (each runs
// the hooks that were added for it), then the worker threads asked for. False when a worker
// thread could not start.
bool startparts(const parts& which);

// The end of every run: clears `running` (which wakes every wait that watches the stop),
// wakes the workers' queues, stage shutdown, then waits until every thread has ended (at most
// 12000 ms) and joins them. False when some thread did not end (they are listed in the log):
// the process must then leave without destroying its global objects (endprocess does).
bool stopprocess();

// stopprocess, then the exit code to return from main; when some thread still runs, the process
// ends here with that code (std::_Exit), before any global object it uses is destroyed.
int endprocess(int exitcode);

// The whole life of the program: startprocess, startparts, the start messages, stage browser,
// supervision until `running` is cleared, stopprocess. Returns the exit code.
int runprogram(const programoptions& options);

}  // namespace velt::startup
