/*
 * Carries out two subcommands, collect and status, each with a collector object that lives only
 * for the call. Both start the process, then the settings and known connections, and end through
 * endprocess, whose result they return. collect either keeps its collector running until the
 * global running flag is cleared, or makes a single round and derives the exit code from the
 * attempts. status loads the collector without starting it and prints the fleet rows as a table or
 * as JSON.
 */
#include "app/collectcommand.h"

#include <chrono>
#include <cstdio>
#include <string>

#include "app/assembly.h"
#include "collector/collector.h"
#include "collector/fleetrows.h"
#include "foundation/globals.h"
#include "foundation/startup.h"

namespace velt {

namespace {

// The exit codes of `collect --once`.
constexpr int exitok = 0, exitfailed = 1, exitother = 3, exitskipped = 4;

// The parts a collector needs: settings and the known connections, no worker thread (each
// collection is a `read` of its own).
constexpr startup::parts collectparts {true, false, workers::threadset::devicelink};

int64_t unixms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

// The exit codes in the notes repeat the constants above by hand, so a change to one needs the
// other. Code 2 is not returned by collectcommand itself.
const commandsyntax& collectsyntax() {
    static const std::string concurrencymax = std::to_string(collector::maxconcurrency);
    static const commandsyntax syntax = {
        .name = "collect",
        .summary = "read every known sampler on its schedule, without the window (for a service or timer)",
        .usage = "usage: veltconnect collect [--once] [--concurrency N] [--datadir DIR]\n",
        .about = "Runs the schedules of the known connections (the file \"schedules\" of the data folder):\n"
                 "each collection is a `veltconnect read tcp` of its own, with its record in collect/.\n"
                 "Without --once it runs until it is stopped (SIGINT, SIGTERM).\n",
        .options = {{.name = "--once",
                     .kind = optionkind::flag,
                     .help = "collect what is due now (and every connection never collected), each once, then end"},
                    {.name = "--concurrency",
                     .kind = optionkind::number,
                     .value = "N",
                     .help = "collections at once (default: the setting collectconcurrency, else 4)",
                     .what = "a number of collections",
                     .min = 1,
                     .max = collector::maxconcurrency}},
        .notes = "Exit codes: 0 every collection succeeded, or none was due (and a stopped run without\n"
                 "--once); 1 one or more failed (failed, refused, timeout or crashed: see collect/);\n"
                 "2 bad command line; 3 another collector runs on this data folder (the program or\n"
                 "another collect); 4 none failed, but one or more devices were being read elsewhere\n"
                 "and were skipped.\n",
        .maxwords = 0,
    };
    return syntax;
}

int collectcommand(const programoptions& options, const parsedline& line) {
    startup::startprocess(options);
    if (!startup::startparts(collectparts)) return startup::endprocess(exitother);
    collector::collector c({.appdatadir = appdatadir()});
    // For --once this is the call that counts, as that path never calls start; without the option
    // the collector keeps its own value.
    if (line.given("--concurrency")) c.setconcurrency(static_cast<uint32_t>(line.number("--concurrency")));
    if (!line.given("--once")) {
        if (!c.start()) {
            std::fprintf(stderr, "veltconnect collect: %s\n", c.startproblem().c_str());
            return startup::endprocess(exitother);
        }
        // --concurrency counts after start (start reads the settings).
        if (line.given("--concurrency")) c.setconcurrency(static_cast<uint32_t>(line.number("--concurrency")));
        while (running) running.sleep(1000);
        // The collector is stopped before endprocess, while the parts it was started on are still
        // up.
        c.stop();
        return startup::endprocess(exitok);
    }
    const std::vector<collector::attempt> made = c.runonce();
    // An empty list can mean that nothing was due or that the round could not run. The start
    // problem tells them apart, so it is looked at before any result is printed.
    if (!c.startproblem().empty()) {
        std::fprintf(stderr, "veltconnect collect: %s\n", c.startproblem().c_str());
        return startup::endprocess(exitother);
    }
    bool failed = false, skipped = false;
    for (const collector::attempt& a : made) {
        // A missing serial prints as "-", so the result stays the third field; the colon appears
        // only with a reason.
        std::printf("%s %s %s%s%s\n", a.address.c_str(), a.serial.empty() ? "-" : a.serial.c_str(),
                    std::string(collector::resultname(a.result)).c_str(), a.reason.empty() ? "" : ": ",
                    a.reason.c_str());
        // Anything that is neither ok nor skipped counts as a failure, including any result added
        // to the enum later.
        failed |= a.result != collector::attemptresult::ok && a.result != collector::attemptresult::skipped;
        skipped |= a.result == collector::attemptresult::skipped;
    }
    if (made.empty()) std::printf("nothing was due\n");
    std::fflush(stdout);
    // A failure outranks a skip: ok, skipped and failed together give 1, ok and skipped give 4,
    // and an empty round gives 0.
    return startup::endprocess(failed ? exitfailed : skipped ? exitskipped : exitok);
}

const commandsyntax& statussyntax() {
    static const commandsyntax syntax = {
        .name = "status",
        .summary = "print the fleet table: every known sampler with its collections",
        .usage = "usage: veltconnect status [--json] [--datadir DIR]\n",
        .about = "Prints one row per known sampler: schedule, last attempt and its result, last success,\n"
                 "next attempt, consecutive failures and the last values of its device folder.\n",
        .options = {{.name = "--json", .kind = optionkind::flag, .help = "the rows as a JSON array"}},
        .notes = "Exit codes: 0 printed; 2 bad command line.\n",
        .maxwords = 0,
    };
    return syntax;
}

int statuscommand(const programoptions& options, const parsedline& line) {
    // It only looks: nothing of the data folder is made or written.
    startup::startprocess(options, false);
    if (!startup::startparts(collectparts)) return startup::endprocess(1);
    collector::collector c({.appdatadir = appdatadir()});
    c.load();
    // The collector is published just for the fleetrows call, which is handed only the folder. The
    // pointer must be cleared again before the return, because c is a local object and would leave
    // it dangling.
    collector::setprogramcollector(&c);
    const std::vector<fleetrow> rows = fleetrows(appdatadir());
    collector::setprogramcollector(nullptr);
    // The current time goes into the text table only; the JSON is built from the rows alone and
    // gets its closing line break here.
    const std::string text = line.given("--json") ? fleetrowsjson(rows) + "\n" : fleettabletext(rows, unixms());
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
    return startup::endprocess(0);
}

}  // namespace velt
