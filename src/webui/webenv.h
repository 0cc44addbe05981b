// The few process values and file operations the web UI takes from the runtime, in one
// place: data and program folders, the program clock, the running flag, whole-file reads
// and writes, directory listings.
#pragma once

#include <cstdint>
#include <optional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace velt {

std::string webappdatadir();
std::string webbindir();
std::string webprofiledir();
uint32_t webmsnow();         // milliseconds since start
uint32_t webminutesnow();    // minutes since day one
int64_t webunixseconds();
bool webrunning();
void webstopprogram();       // clears the process-wide running flag

std::optional<std::string> loadwebfile(const std::string& path);
bool savewebfile(const std::string& path, std::string_view bytes);
bool webfileexists(const std::string& path);
bool deletewebfile(const std::string& path);
// Files of a folder whose names start with prefix and end with suffix, full paths, sorted.
std::vector<std::string> findwebfiles(const std::string& folder, const std::string& prefix,
                                      const std::string& suffix);
// Sub-directories of a folder (names), sorted.
std::vector<std::string> webdirectories(const std::string& folder);
// Where a folder chooser can jump: mounted removable drives first (what is mounted below
// /media, /run/media and /mnt), then the home folder, "/", and /media, /mnt and /run/media
// where they exist. Each with its label (translatable) and path.
struct webplace {
    std::string label;
    std::string path;
};
std::vector<webplace> webplaces();

// The in-memory file store (memfiles): lifetime 0 = never expires.
bool savewebmemfile(const std::string& name, std::string_view bytes, uint32_t lifetimems);
// A copy of a memfile's bytes, or nothing.
std::shared_ptr<const std::string> webmemfile(const std::string& name);
void deletewebmemfile(const std::string& name);
void deletewebmemfiles(const std::string& prefix);

}  // namespace velt
