// `veltconnect token`: the bearer tokens of the data API (dataout/apitokens.h).
//
//   veltconnect token add NAME [--rate N]   prints the new token once
//   veltconnect token remove NAME
//   veltconnect token list
//
// Exit code 0 done, 1 the store could not be read or written (or the name is taken or
// unknown), 2 bad command line.
#pragma once

#include "foundation/commandline.h"

namespace velt {

// The table of its command line.
const commandsyntax& tokensyntax();
// `line` is the command line after "token" as tokensyntax() read it, without a fault.
int tokencommand(const programoptions& options, const parsedline& line);

}  // namespace velt
