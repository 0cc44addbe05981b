// The cancels of the FTP reads, in one place.
#pragma once

#include <cstdint>

namespace velt::ftpenv {

// Cancels of FTP reads. The communicator cancels on every connect and disconnect; a cancel ends
// every read posted before it, the one in progress as well as one still waiting in the queue.
// A read carries the count of cancels from the time it was posted.
void requestcancel();
uint64_t cancels();

}  // namespace velt::ftpenv
