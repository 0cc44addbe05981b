// veltconnect: the program's entry point. The command line is read here and handed to the
// program itself (velt::startup::runprogram) or to one of the subcommands of the table below.
#include <cstdio>
#include <string>
#include <vector>

#include "app/assembly.h"
#include "app/exportcommand.h"
#include "app/readcommand.h"
#include "browserhost/browserthread.h"
#include "foundation/commandline.h"
#include "foundation/startup.h"
#include "foundation/version.h"

namespace {

// One row per subcommand: `veltconnect <name> ...`. The program's options (--datadir) may stand
// anywhere on the line; the subcommand gets its own words and options (with --help) in order.
struct subcommand {
    const char* name;
    const char* summary;
    int (*run)(const velt::programoptions& options);
    velt::app::runfor parts;  // what it installs
};

const std::vector<subcommand>& subcommands() {
    static const std::vector<subcommand> table = {
        {"read", "read one sampler (usb or tcp) into its device folder", velt::readcommand, velt::app::runfor::read},
        {"export", "write reports of a device's saved data (pdf, xls, csv, html)", velt::exportcommand,
         velt::app::runfor::reports},
    };
    return table;
}

std::string usage() {
    std::vector<velt::subcommandline> lines;
    for (const subcommand& c : subcommands()) lines.push_back({c.name, c.summary});
    return velt::usagetext(lines);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> names;
    for (const subcommand& c : subcommands()) names.push_back(c.name);
    const velt::programoptions options = velt::parseoptions(argc, argv, names);
    if (!options.error.empty()) {
        std::fprintf(stderr, "veltconnect: %s\n%s", options.error.c_str(), usage().c_str());
        return 2;
    }
    if (options.version) {
        std::printf("veltconnect %s\n", std::string(velt::programversion()).c_str());
        return 0;
    }
    for (const subcommand& c : subcommands()) {
        if (options.subcommand != c.name) continue;
        velt::app::installparts(c.parts);
        return c.run(options);
    }
    if (options.help) {
        std::fputs(usage().c_str(), stdout);
        return 0;
    }
    velt::app::installparts();
    velt::app::installprogramparts();
    velt::browserhost::installbrowserhost();  // the window (a library above the assembly's)
    return velt::startup::runprogram(options);
}
