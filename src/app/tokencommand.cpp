/*
 * Manages the API's bearer tokens from the command line. The words are checked completely before
 * the process is started, so a bad line returns through commandlineerror() without touching the
 * store. A valid line then runs either the listing or a change on the data folder, and the
 * resulting exit code goes through endprocess().
 */
#include "app/tokencommand.h"

#include <cstdio>
#include <string>
#include <vector>

#include "dataout/apitokens.h"
#include "foundation/files.h"
#include "foundation/globals.h"
#include "foundation/startup.h"

namespace velt {

namespace {

// Prints one line per token, name and rate, for example "backup 60/min". An empty store prints
// nothing and still returns 0; a store that could not be read returns 1.
int list(const std::string& datadir) {
    std::vector<apitoken> tokens;
    if (!listapitokens(datadir, tokens)) {
        std::fprintf(stderr, "veltconnect token: could not read %s\n", apitokenpath(datadir).c_str());
        return 1;
    }
    for (const apitoken& t : tokens) std::printf("%s %d/min\n", t.name.c_str(), t.rate);
    return 0;
}

// Expects an action of add or remove that the caller has already checked: whatever is not add is
// treated as remove.
int change(const std::string& datadir, const std::string& action, const std::string& name, int rate) {
    // Adding may be the first use of the data folder, so it is made here if needed. A removal
    // skips this and leaves a failure to removeapitoken().
    if (action == "add" && !checkdir(datadir)) {
        std::fprintf(stderr, "veltconnect token: could not make the data folder %s\n", datadir.c_str());
        return 1;
    }
    const tokenchange c = action == "add" ? addapitoken(datadir, name, rate) : removeapitoken(datadir, name);
    if (!c.ok) {
        std::fprintf(stderr, "veltconnect token: %s\n", c.error.c_str());
        return 1;
    }
    // The token goes to standard output alone on its line, so a script can capture it; errors go
    // to standard error.
    if (action == "add") std::printf("%s\n", c.token.c_str());
    else std::printf("removed %s\n", name.c_str());
    return 0;
}

}  // namespace

const commandsyntax& tokensyntax() {
    // Initialised before the table below, which takes its --rate fallback from this text.
    static const std::string ratedefault = std::to_string(defaultapirate);
    static const commandsyntax syntax = {
        .name = "token",
        .summary = "add, remove or list the bearer tokens of the data API",
        .usage = "usage: veltconnect token add NAME [--rate N]\n"
                 "       veltconnect token remove NAME\n"
                 "       veltconnect token list\n",
        .about = "Bearer tokens of the data API (/api/v1/) and the metrics: clients that are not on this\n"
                 "machine send one as \"Authorization: Bearer TOKEN\". Only a hash of each token is kept\n"
                 "(the file apitokens of the data folder), so add shows the token once.\n"
                 "NAME is 1 to 64 letters, digits, '.', '_' or '-'.\n",
        .options = {{.name = "--rate",
                     .kind = optionkind::number,
                     .value = "N",
                     .help = "add: requests a minute the token may make",
                     .fallback = ratedefault,
                     .what = "a number of requests a minute",
                     .min = 1,
                     .max = maxapirate}},
        .notes = "Exit codes: 0 done; 1 the name is taken or unknown, or the store could not be read or\n"
                 "written; 2 bad command line.\n",
        .maxwords = 2,
    };
    return syntax;
}

int tokencommand(const programoptions& options, const parsedline& line) {
    const std::vector<std::string>& w = line.words;
    const std::string action = w.empty() ? std::string() : w[0];
    if (action != "add" && action != "remove" && action != "list")
        return commandlineerror(tokensyntax(), w.empty() ? "add, remove or list?" : "unknown action \"" + action + "\"");
    // The count includes the action word itself: list stands alone, while add and remove take one
    // name after it.
    const size_t want = action == "list" ? 1 : 2;
    if (w.size() != want) return commandlineerror(tokensyntax(), action + (want == 1 ? " takes no name" : " needs one NAME"));
    if (want == 2 && !validtokenname(w[1]))
        return commandlineerror(tokensyntax(), "a token name is 1 to 64 letters, digits, '.', '_' or '-'");
    // given() tells a typed --rate from the fallback value, so a plain remove or list is not
    // refused.
    if (action != "add" && line.given("--rate")) return commandlineerror(tokensyntax(), "--rate is an option of add");
    startup::startprocess(options, false);
    // The rate is read for remove as well, where change() ignores it.
    const int code = action == "list" ? list(appdatadir()) : change(appdatadir(), action, w[1], int(line.number("--rate")));
    std::fflush(stdout);
    return startup::endprocess(code);
}

}  // namespace velt
