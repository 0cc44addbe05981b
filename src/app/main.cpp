// veltconnect: the program's entry point. The command line is read here and handed to the
// program itself (velt::startup::runprogram) or to one of the subcommands of the table below.
#include <cstdio>
#include <string>
#include <vector>

#include "app/assembly.h"
#include "app/collectcommand.h"
#include "app/exportcommand.h"
#include "app/exportdbcommand.h"
#include "app/readcommand.h"
#include "app/tokencommand.h"
#include "browserhost/browserthread.h"
#include "foundation/commandline.h"
#include "foundation/startup.h"
#include "foundation/version.h"

namespace {

// One row per subcommand: `veltconnect <name> ...`. Adding a subcommand is a row here plus its
// table (a velt::commandsyntax: name, summary, usage, options) beside its run function. The program's
// options (--datadir) may stand anywhere on the line; the subcommand's table reads the rest, and
// --help and a bad option are answered here from it, before any part is installed.
struct subcommand {
    const velt::commandsyntax& (*syntax)();
    int (*run)(const velt::programoptions& options, const velt::parsedline& line);
    velt::app::runfor parts;  // what it installs
};

const std::vector<subcommand>& subcommands() {
    static const std::vector<subcommand> table = {
        {velt::readsyntax, velt::readcommand, velt::app::runfor::read},
        {velt::exportsyntax, velt::exportcommand, velt::app::runfor::reports},
        {velt::exportdbsyntax, velt::exportdbcommand, velt::app::runfor::database},
        {velt::tokensyntax, velt::tokencommand, velt::app::runfor::reports},
        {velt::collectsyntax, velt::collectcommand, velt::app::runfor::read},
        {velt::statussyntax, velt::statuscommand, velt::app::runfor::read},
    };
    return table;
}

std::string usage() {
    std::vector<velt::subcommandline> lines;
    for (const subcommand& c : subcommands())
        lines.push_back({std::string(c.syntax().name), std::string(c.syntax().summary)});
    return velt::usagetext(lines);
}

// Reads the subcommand's part of the line with its table and runs it; returns the exit code.
int runsubcommand(const subcommand& c, const velt::programoptions& options) {
    const velt::commandsyntax& syntax = c.syntax();
    const velt::parsedline line = velt::parsecommandline(syntax, options.args);
    if (line.help) {
        std::fputs(velt::helptext(syntax).c_str(), stdout);
        return 0;
    }
    if (!line.error.empty()) return velt::commandlineerror(syntax, line.error);
    if (options.serveroptions)
        return velt::commandlineerror(
            syntax, "--port and --no-window are options of the program, not of " + std::string(syntax.name));
    velt::app::installparts(c.parts);
    return c.run(options, line);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> names;
    for (const subcommand& c : subcommands()) names.emplace_back(c.syntax().name);
    const velt::programoptions options = velt::parseoptions(argc, argv, names);
    if (!options.error.empty()) {
        std::fprintf(stderr, "veltconnect: %s\n%s", options.error.c_str(), usage().c_str());
        return 2;
    }
    if (options.version) {
        std::printf("veltconnect %s\n", std::string(velt::programversion()).c_str());
        return 0;
    }
    for (const subcommand& c : subcommands())
        if (options.subcommand == c.syntax().name) return runsubcommand(c, options);
    if (options.help) {
        std::fputs(usage().c_str(), stdout);
        return 0;
    }
    velt::app::installparts();
    velt::app::installprogramparts();
    velt::browserhost::installbrowserhost();  // the window (a library above the assembly's)
    return velt::startup::runprogram(options);
}
