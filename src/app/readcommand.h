// `veltconnect read`: one device read without the web server, for scripts (cron jobs,
// gateways) and checks.
//
//   veltconnect read usb [--timeout S] [--datadir DIR]
//   veltconnect read tcp HOST[:PORT] USER [--timeout S] [--datadir DIR]
//
// The TCP password comes from the environment variable VELTCONNECT_PASSWORD or, when that
// is not set, from standard input (without echo on a terminal), never from the command line.
// The worker threads start, the device is connected and read, the read is merged into its
// folder under the data folder, and the status messages are printed as plain text while they
// arrive. It waits on the outcomes the parts report (foundation/outcomes.h), never on a message.
// Exit code 0 when the read and (over TCP) the FTP synchronisation were merged and saved; 1 when
// the read, the device folder, a write or the FTP synchronisation failed, or --timeout passed
// first; 2 for a bad command line.
#pragma once

#include <string>

#include "foundation/commandline.h"
#include "foundation/files.h"
#include "foundation/outcomes.h"

namespace velt {

constexpr int readdefaulttimeoutseconds = 600;
constexpr int maxtimeoutseconds = 86400;

// The table of its command line (words and options, --help).
const commandsyntax& readsyntax();
// `line` is the command line after "read" as readsyntax() read it, without a fault; the parts must
// be installed (app::installparts).
int readcommand(const programoptions& options, const parsedline& line);

// A write fault as the command line names it after its message (": No space left on the
// device"), in the command line's language; empty for a fault the user cannot act on.
std::string commandlinefault(writefault fault);
// The same for the first write fault counted between two looks at the outcome board.
std::string commandlinefault(const outcomecounts& before, const outcomecounts& after);

}  // namespace velt
