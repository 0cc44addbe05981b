/*
 * Keeps one atomic count of cancels for the whole program, created on first use.
 */
#include "ftp/ftpenv.h"

#include <atomic>


namespace velt::ftpenv {

namespace {

std::atomic<uint64_t>& cancelcount() {
    static std::atomic<uint64_t> count{0};
    return count;
}

}  // namespace

void requestcancel() { ++cancelcount(); }
uint64_t cancels() { return cancelcount(); }

}  // namespace velt::ftpenv
