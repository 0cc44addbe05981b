// The program assembly: the one place that puts the parts together. It fills the worker threads'
// command tables (communicator, data manager with its report commands, FTP thread, updater),
// adds the start-up hooks (known connections, languages with the default "en") and installs the
// device link's outlets. The interactive program, every subcommand and the integration tests
// use it, so each of them runs the same parts.
//
//   velt::app::installparts();           // once, before velt::startup::startparts
//   velt::app::installprogramparts();    // the interactive program only
#pragma once

#include "foundation/startup.h"

namespace velt::app {

// Who a run is for: the parts it installs and starts differ.
enum class runfor {
    program,  // the interactive program (and the tests that run its parts)
    read,     // `read`: the device link's threads and the known connections; the languages are
              // read without being copied into the data folder
    reports,  // `export`: the languages (read the same way) and nothing else: no thread, no
              // settings, no file of the data folder is written but the reports' own
    database, // `export-db`: the languages (read the same way) and the settings; no thread
};

// Installs the parts of that kind of run; a second call does nothing.
void installparts(runfor who = runfor::program);

// What startup::startparts starts for that kind of run.
startup::parts startedparts(runfor who);

// What only the interactive program has: the packed web files beside it (stage resources), the
// pages' dispatch tables and the HTTP server (stage webserver).
void installprogramparts();

}  // namespace velt::app
