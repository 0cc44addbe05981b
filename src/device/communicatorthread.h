// The communicatorthread's handlers: one for each command type of `communicatorworker`
// (foundation/workers.h, the types in foundation/workercommands.h) that pages and other threads
// post to workers::communicator(), and the display refresh after each round. A connect answers
// with how it ended and the tickets of the merge and the FTP read it handed on.
#pragma once

#include "device/communicator.h"

namespace velt {

// The one communicator of the program (the state of the communicatorthread).
communicator& devicelink();

// Adds the command table and the periodic display refresh to workers::communicator(); call once
// before the worker threads start.
void registercommunicatorcommands();

}  // namespace velt
