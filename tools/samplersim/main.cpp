// samplersim: a simulated water sampler for tests and demonstrations.
#include <cstdio>

#include "options.h"
#include "sim.h"
#include "sysio.h"

namespace {
// One flag for both start_up and sim.run; volatile makes each look at it a real read.
volatile bool g_stop = false;
}  // namespace

int main(int argc, char** argv) {
    int exit_code = 0;
    auto options = samplersim::parse_options(argc, argv, exit_code);
    // Both --help and a bad option end here; exit_code tells them apart, 0 against 2.
    if (!options) return exit_code;
    if (!samplersim::sysio::start_up(g_stop)) return 1;
    samplersim::Sim sim(*options);
    if (!sim.start()) return 1;
    // Goes to stderr, so stdout keeps to the lines that Launcher reads.
    if (options->demo && samplersim::sysio::has_pty())
        std::fprintf(stderr,
                     "samplersim demo: connect over TCP to the host shown after \"tcp\" (host:port), "
                     "over USB through the pseudo-terminal after \"pty\"; Ctrl-C stops it.\n");
    else if (options->demo)
        std::fprintf(stderr, "samplersim demo: connect over TCP to the host shown after \"tcp\" (host:port); "
                             "Ctrl-C stops it.\n");
    return sim.run(g_stop);
}
