// The program assembly: the one place that puts the parts together. It fills the worker threads'
// command tables (communicator, data manager with its report commands, FTP thread, updater),
// adds the start-up hooks (known connections, languages with the default "en") and installs the
// device link's outlets. The interactive program, every subcommand and the integration tests
// use it, so each of them runs the same parts.
//
//   velt::app::installparts();           // once, before velt::startup::startparts
//   velt::app::installprogramparts();    // the interactive program only
#pragma once

namespace velt::app {

// Installs every part; a second call does nothing.
void installparts();

// What only the interactive program has: the packed web files beside it (stage resources), the
// pages' dispatch tables and the HTTP server (stage webserver).
void installprogramparts();

}  // namespace velt::app
