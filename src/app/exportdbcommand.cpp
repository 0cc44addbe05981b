/*
 * Sends the contents of device folders to the configured database, or stores that database's
 * password, depending on the command line. The command turns the parsed line into an options
 * struct and rejects a forbidden mix before anything is started. It then starts the process and
 * its parts, and takes one of the two paths. Both paths return an exit code, which goes through
 * endprocess. An export uses a single database session for all folders and, when nothing narrows
 * the run, for the collection records too.
 */
#include "app/exportdbcommand.h"

#include <cstdio>
#include <optional>
#include <string_view>
#include <string>
#include <vector>

#include "app/assembly.h"
#include "dataout/pgsink.h"
#include "devicedata/connections.h"
#include "devicedata/devicefolder.h"
#include "foundation/files.h"
#include "foundation/globals.h"
#include "foundation/startup.h"
#include "platform/secrets.h"

namespace velt {

namespace {

// An empty serials list means every device folder, and sinceday 0 means no date limit. Both at
// their defaults make a full run, the only kind that also sends the collection records.
struct exportdboptions {
    std::vector<std::string> serials;
    int sinceday = 0;
};

// Turns a date into a sortable number, so 2024-03-07 becomes (2024 * 100 + 3) * 100 + 7 =
// 20240307. Anything refused gives 0, which no accepted date can produce, as the smallest is
// 19000101.
int parsedaykey(std::string_view t) {
    int y = 0, m = 0, d = 0;
    char tail = 0;
    const std::string s(t);
    // The length check refuses 2024-3-7. The extra %c catches leftovers in a text of the right
    // length: 2024-1-011 fills four fields instead of three and is refused.
    if (s.size() != 10 || std::sscanf(s.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &tail) != 3) return 0;
    if (y < 1900 || y > 3000 || m < 1 || m > 12 || d < 1 || d > 31) return 0;
    return (y * 100 + m) * 100 + d;
}

// A failed read and an empty line both end with 1 before the store call, so neither replaces a
// stored password.
int storepassword() {
    const auto p = platform::readsecretline("Database password: ");
    if (!p || p->empty()) {
        std::fprintf(stderr, "veltconnect export-db: no password given\n");
        return 1;
    }
    std::string error;
    if (!storedatabasepassword(*p, error)) {
        std::fprintf(stderr, "veltconnect export-db: %s\n", error.c_str());
        return 1;
    }
    std::printf("stored the database password (sealed) in the setting %s\n", dbpasswordsetting);
    return 0;
}

int exportfolders(const exportdboptions& o) {
    const auto config = configureddatabase();
    if (!config) {
        std::fprintf(stderr, "veltconnect export-db: no database set up (the setting %s is empty)\n",
                     dbconnectionsetting);
        return 1;
    }
    std::vector<std::string> folders;
    if (o.serials.empty()) {
        folders = devicefolders(appdatadir());
    } else {
        for (const std::string& s : o.serials) folders.push_back(devicefolderpath(appdatadir(), s));
    }
    pgsinksession session(*config);
    sendoptions so;
    so.everything = true;
    so.sinceday = o.sinceday;
    // Reads the global flag at each call, so a change during a long send is seen.
    so.keepgoing = [] { return bool(running); };
    int code = 0;
    for (const std::string& folder : folders) {
        const sendresult r = session.sendfolder(folder, so);
        if (!r.found) {
            std::fprintf(stderr, "veltconnect export-db: no device folder %s\n", folder.c_str());
            // A missing folder doesn't stop the others; the code is kept, so the run still ends
            // with 1 after they are sent.
            code = 1;
            continue;
        }
        if (!r.ok) {
            std::fprintf(stderr, "veltconnect export-db: %s: %s\n", r.serial.c_str(), r.error.c_str());
            return 1;  // the next folder would meet the same database
        }
        std::printf("sent %s: %llu events, %llu bottle sets, %llu program starts (%llu rows new in the database)\n",
                    r.serial.c_str(), static_cast<unsigned long long>(r.events),
                    static_cast<unsigned long long>(r.bottlesets), static_cast<unsigned long long>(r.progstarts),
                    static_cast<unsigned long long>(r.newrows));
        // Only a warning: the rows were sent, so the exit code stays as it is.
        if (!r.cursorsaved)
            std::fprintf(stderr, "veltconnect export-db: %s: the cursor of the folder could not be saved\n",
                         r.serial.c_str());
        // Stdout is usually buffered when it goes to a file or pipe; flushing shows each folder's
        // result as soon as it is done.
        std::fflush(stdout);
    }
    // Runs even when no device folder was found, since the loop above is then simply skipped.
    if (o.serials.empty() && !o.sinceday) {
        const sendresult r = session.sendattempts(appdatadir(), true);
        if (!r.ok) {
            std::fprintf(stderr, "veltconnect export-db: collection records: %s\n", r.error.c_str());
            return 1;
        }
        std::printf("sent %llu collection records (%llu new in the database)\n",
                    static_cast<unsigned long long>(r.attempts), static_cast<unsigned long long>(r.newrows));
    }
    return code;
}

}  // namespace

const commandsyntax& exportdbsyntax() {
    static const commandsyntax syntax = {
        .name = "export-db",
        .summary = "send what the device folders hold to the database",
        .usage = "usage: veltconnect export-db [SERIAL...] [--since YYYY-MM-DD] [--datadir DIR]\n"
                 "       veltconnect export-db --store-password [--datadir DIR]\n",
        .about = "Sends what the device folders hold (every folder, or those of the serials given) to the\n"
                 "database of the setting dbconnection, whatever was sent before: for a first fill or a\n"
                 "rebuild. Records the database holds already stay as they are. SERIAL is a device's\n"
                 "serial (SK4-20417) or its folder's name (dev_SK4_20417).\n",
        .options = {{.name = "--since",
                     .kind = optionkind::text,
                     .value = "DATE",
                     .help = "only days, bottle sets and program starts from DATE on",
                     .what = "a date YYYY-MM-DD",
                     .valid = [](std::string_view v) { return parsedaykey(v) != 0; }},
                    {.name = "--store-password",
                     .help = "read the database password from standard input (without echo on a terminal), seal "
                             "it with the data folder's key and keep it in the setting dbpassword"}},
        .notes = "Exit codes: 0 sent (or stored); 1 no database set up, the database not reached or refusing,\n"
                 "a device folder missing; 2 bad command line.\n",
    };
    return syntax;
}

int exportdbcommand(const programoptions& options, const parsedline& line) {
    exportdboptions o;
    // Only a leading dev_ is cut: dev_SK4_20417 becomes SK4_20417, while SK4-20417 stays whole.
    for (const std::string& w : line.words) o.serials.push_back(w.rfind("dev_", 0) == 0 ? w.substr(4) : w);
    if (line.given("--since")) o.sinceday = parsedaykey(line.text("--since"));
    const bool store = line.given("--store-password");
    // Checked before startprocess, so this return needs no endprocess; the returns after it do. A
    // nonzero sinceday stands for a given --since.
    if (store && (!o.serials.empty() || o.sinceday))
        return commandlineerror(exportdbsyntax(), "--store-password stands alone");
    startup::startprocess(options);
    if (!startup::startparts(app::startedparts(app::runfor::database))) return startup::endprocess(1);
    if (store) return startup::endprocess(storepassword());
    connections().load(appdatadir());  // the devices' addresses
    return startup::endprocess(exportfolders(o));
}

}  // namespace velt
