// The Windows build has no FTP server: --ftp is refused before any of this is reached.
#include "ftpservice.h"

#include <cstdio>

namespace samplersim {

namespace {
bool unavailable() {
    std::fprintf(stderr, "samplersim: the FTP server (--ftp) is not available in the Windows build\n");
    return false;
}
}  // namespace

bool FtpService::make_temporary_root() { return unavailable(); }
bool FtpService::spawn(Device&) { return unavailable(); }

void FtpService::stop() {}
void FtpService::read_child() {}

}  // namespace samplersim
