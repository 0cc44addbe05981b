// Where the web UI finds its templates and embedded files: resources registered at run
// time (tests and tools register their own templates this way) and then the program's
// embedded file table.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velt {

// Registers (or replaces) a resource by name; looked up before the embedded table.
void addwebresource(std::string_view name, std::string bytes);
// Registers every file of a folder under its file name; false when the folder is unreadable.
bool addwebresourcefolder(const std::string& folder);
void clearwebresources();

// A text resource, unpacked.
std::optional<std::string> webtextresource(std::string_view name);
// The stored bytes of a resource as they are (for the file responder); they live as long
// as the process unless the resource is replaced.
std::optional<std::string_view> webstoredresource(std::string_view name);
bool webresourceexists(std::string_view name);
// Names of every resource: registered ones first (sorted), then the embedded table's order.
std::vector<std::string> webresourcenames();

// The packed archive "resources.zfile" beside the program, opened on first use.
class zfile;
zfile& webarchive();

// A template by name, looked up only among templates: registered resources and the
// embedded table, the archive, then a ".txt" file of that name beside the program. Names
// with a path part are no template names. Files of the data folder are never templates.
std::optional<std::string> webtemplate(std::string_view name);

}  // namespace velt
