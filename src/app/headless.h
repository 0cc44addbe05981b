// The process set-up of the subcommands that run without the web server (read, export):
// program paths, the data folder (DIR when given, else the usual choice), settings, known
// connections and the languages.
#pragma once

#include <string>

namespace velt {

void startheadless(const std::string& datadir);

}  // namespace velt
