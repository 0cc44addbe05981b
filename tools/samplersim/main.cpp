// samplersim: a simulated water sampler for tests and demonstrations.
#include <signal.h>

#include <cstdio>

#include "options.h"
#include "sim.h"

namespace {
volatile bool g_stop = false;
void on_signal(int) { g_stop = true; }
}  // namespace

int main(int argc, char** argv) {
    int exit_code = 0;
    auto options = samplersim::parse_options(argc, argv, exit_code);
    if (!options) return exit_code;
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    signal(SIGPIPE, SIG_IGN);
    samplersim::Sim sim(*options);
    if (!sim.start()) return 1;
    if (options->demo)
        std::fprintf(stderr,
                     "samplersim demo: connect over TCP to the host shown after \"tcp\" (host:port), "
                     "over USB through the pseudo-terminal after \"pty\"; Ctrl-C stops it.\n");
    return sim.run(g_stop);
}
