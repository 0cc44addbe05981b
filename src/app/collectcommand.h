// `veltconnect collect` and `veltconnect status`: the collector without the program's window
// and web server, and the fleet table on the command line.
//
//   veltconnect collect [--once] [--concurrency N]   (exit codes: see collectsyntax's notes)
//   veltconnect status [--json]
#pragma once

#include "foundation/commandline.h"

namespace velt {

const commandsyntax& collectsyntax();
int collectcommand(const programoptions& options, const parsedline& line);

const commandsyntax& statussyntax();
int statuscommand(const programoptions& options, const parsedline& line);

}  // namespace velt
