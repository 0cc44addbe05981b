// File-system services: directories, listings, file times, atomic whole-file writes.
// Paths use '/' separators. Nothing here logs; results are values.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velt::platform {

struct direntry {
    std::string name;  // without the folder
    bool isdir = false;
};

// Entries of a folder except "." and ".."; nullopt when the folder cannot be opened.
std::optional<std::vector<direntry>> listdir(const std::string& dir);

bool isdirectory(const std::string& path);
// The whole of a regular file into `out` (its capacity reused), with one open, one status
// call and as few reads as the size allows; false (out empty) when it is missing, not a
// regular file or cannot be read.
bool readfile(const std::string& path, std::string& out);
bool makedir(const std::string& path);  // one level; false if it exists or cannot be made
bool removefile(const std::string& path);
bool removedir(const std::string& path);  // an empty folder
bool renamefile(const std::string& from, const std::string& to);

// What tells a regular file's content apart from an earlier one: size, last write to the
// nanosecond and file number. nullopt when it is missing or no regular file.
struct filestatus {
    uint64_t size = 0;
    int64_t writtenns = 0;
    uint64_t fileid = 0;
    bool operator==(const filestatus&) const = default;
};
std::optional<filestatus> statfile(const std::string& path);

// Last-write time as calendar time; nullopt when the file cannot be read.
std::optional<std::time_t> filemodtime(const std::string& path);
bool setfilemodtime(const std::string& path, std::time_t t);

// Writes the bytes to a temporary file in the same folder, flushes it to the disk and
// renames it over `path`, so readers see the old or the new file, never half of one.
bool writefileatomic(const std::string& path, std::string_view bytes);

// True for the name of a temporary file that writefileatomic (or writefilesatomic) of another
// process left behind: "<name>.tmp<pid>_<n>" with a pid other than this process's own. Such a
// file is what a killed writer leaves; this process's own temporary files may be in use.
bool isleftovertempfile(std::string_view name);

// The root folders to offer when browsing from the top ("/" here, drive letters on Windows).
std::vector<std::string> rootfolders();

}  // namespace velt::platform

namespace velt::platform {

bool pathexists(const std::string& path);

// Raw file handles for writers that must not buffer (the log, crash notes).
// createnewfile fails when the file exists; -1 on failure.
int createnewfile(const std::string& path);
bool writehandle(int handle, std::string_view bytes);  // async-signal-safe
void closehandle(int handle);

}  // namespace velt::platform
