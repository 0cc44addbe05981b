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

// Who may read a file or folder the program makes: everyone (0644 and 0755, less the umask)
// or its owner only (0600 and 0700, whatever the umask says).
enum class filemode { shared, owneronly };

// Why a write failed, as far as the user can do something about it.
enum class writefault { none, diskfull, readonly, exists, other };

struct writeresult {
    writefault fault = writefault::none;
    explicit operator bool() const { return fault == writefault::none; }
};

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
// One level; false if it exists or cannot be made.
writeresult makedir(const std::string& path, filemode mode = filemode::shared);
// The fault of an operating-system error number of a failed write.
writefault writefaultof(int error);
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
// The same of a folder: its last write changes whenever a file in it is made, renamed into it
// or removed (how atomic replacements arrive). nullopt when it is missing or no folder.
std::optional<filestatus> statfolder(const std::string& path);

// Last-write time as calendar time; nullopt when the file cannot be read.
std::optional<std::time_t> filemodtime(const std::string& path);
bool setfilemodtime(const std::string& path, std::time_t t);

// Writes the bytes to a temporary file in the same folder, flushes it to the disk and
// renames it over `path`, so readers see the old or the new file, never half of one. A
// failed write leaves no temporary file. Every whole-file write of the program goes through
// this (or writefilesatomic of filebatch.h, the same code).
writeresult writefileatomic(const std::string& path, std::string_view bytes, filemode mode = filemode::shared);

// The same for a file that must not replace one that is there (a key another process may
// have made meanwhile): writefault::exists then, and the file there is left as it is.
writeresult createfileatomic(const std::string& path, std::string_view bytes, filemode mode);

// Appends the bytes to a file (made when missing, with that mode) in one write, so a record
// line is whole or, after a crash in the middle, a cut last line a reader skips; records of
// several processes never mix. For the append-only record files (one line per record).
writeresult appendtofile(const std::string& path, std::string_view bytes, filemode mode = filemode::shared);

// Takes group and other rights away from a file (or folder) that has any; false when that fails.
bool makeowneronly(const std::string& path);

// True for the name of a temporary file that writefileatomic (or writefilesatomic) of another
// process left behind: "<name>.tmp<pid>_<n>" with a pid other than this process's own. Such a
// file is what a killed writer leaves; this process's own temporary files may be in use.
bool isleftovertempfile(std::string_view name);
// The same, and its writer is no longer running: safe to delete in a folder that several
// processes of the program write (the data folder).
bool isabandonedtempfile(std::string_view name);

// The folders to offer when browsing from the top: here the folders in "/" ("/home", "/media",
// ...), on Windows the drive letters.
std::vector<std::string> rootfolders();

// The mount points of the file systems mounted now, as the system lists them.
std::vector<std::string> mountpoints();
// The mount points of a mount table's text (one "device mountpoint type options ..." a line,
// blanks and other bytes in names as octal escapes "\040").
std::vector<std::string> mountpointsof(std::string_view table);

}  // namespace velt::platform

namespace velt::platform {

bool pathexists(const std::string& path);

// Raw file handles for writers that must not buffer (the log, crash notes).
// createnewfile fails when the file exists; -1 on failure.
int createnewfile(const std::string& path);
bool writehandle(int handle, std::string_view bytes);  // async-signal-safe
void closehandle(int handle);

}  // namespace velt::platform
