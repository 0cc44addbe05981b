// veltconnect: the program's entry point. Options and subcommands are read here; the life
// of the program (start-up, supervision, shutdown) is velt::startup::runprogram.
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "devicedata/datamanager.h"
#include "foundation/commandline.h"
#include "foundation/startup.h"

namespace {

// Subcommands: `veltconnect <name> ...` (argv[1] not starting with "-"). Each gets argc/argv
// from its name on and returns the exit code.
using subcommandfn = int (*)(int argc, char** argv);
const std::map<std::string, subcommandfn>& subcommands() {
    static const std::map<std::string, subcommandfn> table = {};
    return table;
}

// The parts of the running program hook themselves into the start-up here
// (velt::startup::addhook and the worker command tables of velt::workers).
void installparts() { velt::installdatamanager(); }

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && argv[1][0] != '-') {
        auto it = subcommands().find(argv[1]);
        if (it == subcommands().end()) {
            std::fprintf(stderr, "veltconnect: unknown command %s\n%s", argv[1], velt::usagetext().c_str());
            return 2;
        }
        return it->second(argc - 1, argv + 1);
    }
    velt::programoptions options = velt::parseoptions(argc, argv);
    if (!options.error.empty()) {
        std::fprintf(stderr, "veltconnect: %s\n%s", options.error.c_str(), velt::usagetext().c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(velt::usagetext().c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("veltconnect %s\n", VELT_VERSION);
        return 0;
    }
    installparts();
    return velt::startup::runprogram(options, argc, argv);
}
