// `veltconnect export`: reports from a device's saved data, without the device and without
// the web server, for scripts and for exporting many days at once.
//
//   veltconnect export SERIAL KIND DATE [options]
//   veltconnect export SERIAL KIND --from DATE --to DATE [options] [-o FOLDER]
//
// Writes the same files the memory page offers and prints each path written. Exit code 0 on
// success, 1 when there is no data (or a file could not be written), 2 for a bad command line.
#pragma once

#include "foundation/commandline.h"

namespace velt {

// The table of its command line (words and options, --help).
const commandsyntax& exportsyntax();
// `line` is the command line after "export" as exportsyntax() read it, without a fault; the parts
// must be installed (app::installparts).
int exportcommand(const programoptions& options, const parsedline& line);

}  // namespace velt
