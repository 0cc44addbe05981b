// `veltconnect export-db`: what the device folders hold into the database of the settings
// (dataout/pgsink.h), whatever their cursors say: the first fill of a database or its rebuild.
//
//   veltconnect export-db [SERIAL...] [--since YYYY-MM-DD] [--datadir DIR]
//   veltconnect export-db --store-password [--datadir DIR]
#pragma once

#include "foundation/commandline.h"

namespace velt {

// The command line of export-db; `line` was read with it and the parts are installed.
const commandsyntax& exportdbsyntax();
int exportdbcommand(const programoptions& options, const parsedline& line);

}  // namespace velt
