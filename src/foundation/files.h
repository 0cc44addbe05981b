// File utilities: existence and size, whole-file loads, atomic saves, file times in minutes
// since day one, checked copies, the remembered `checkdir`, and sorted directory searches.
// Paths use '/' separators.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/filebatch.h"
#include "platform/fs.h"

namespace velt {

using platform::filemode;
using platform::writefault;
using saveresult = platform::writeresult;

bool fileexists(const std::string& path);
int64_t filesize(const std::string& path);  // -1 when it cannot be opened

// The whole file (binary-safe); nullopt and "error loading %s" when it cannot be opened.
std::optional<std::string> loadfile(const std::string& path);
std::optional<std::string> loadtextfile(const std::string& path);
// At most maxbytes of the file (0 = all) into `out`; false when it cannot be opened.
bool loadfile_tomem(const std::string& path, std::string& out, size_t maxbytes = 0);

// Replaces the file atomically: a temporary file in the same folder, then a rename, so a
// crash leaves the old or the new content, never half of one. A failure says why (and is
// counted on the outcome board when the disk is full or the folder read-only).
saveresult savefile(const std::string& path, std::string_view bytes, filemode mode = filemode::shared);
// The program's private files (settings, stored passwords and their key, device
// configurations, the console log, updates): readable and writable by the owner only.
saveresult saveprivatefile(const std::string& path, std::string_view bytes);
// Several files replaced together (see platform/filebatch.h); per file the outcome.
std::vector<saveresult> savefiles(const std::vector<platform::filewrite>& files);

// What a status message adds to name a write fault (": |No space...|", translated like the
// message); empty for a fault the user cannot act on.
const char* writefaultnote(writefault fault);

// Last-write time as day number * 1440 + hour * 60 + minute (local time);
// 0 with "could not get file datetime for %s" when it cannot be read.
uint32_t filetimeminutes(const std::string& path);

// Copies a file of at most maxcopybytes atomically (as savefile); the same file (compared
// case-insensitively) counts as success. A source that cannot be read fails with
// writefault::other.
constexpr size_t maxcopybytes = 64u << 20;
saveresult copyfile(const std::string& from, const std::string& to, bool silent = false,
                    filemode mode = filemode::shared);

// Makes sure a folder exists (creating it and logging "create %s"); paths that exist are
// remembered and not checked again, so a folder that could not be made is tried again next
// time. forgetdir drops a path from the memory (before deleting the folder).
bool checkdir(const std::string& path, filemode mode = filemode::shared);
// Makes one folder level (as savefile counts its faults); fails when it exists already.
saveresult makefolder(const std::string& path, filemode mode = filemode::shared);
void forgetdir(const std::string& path);

bool deletefile(const std::string& path);

enum class findkind { files, directories };

// Directory search: pattern "dir/wildcard" (for example "/data/dev_1/*.*" or "/data/log_*");
// results are "dir/name", sorted case-insensitively, at most 99999. "/*" with directories
// gives the root folders. "error %s" is logged when the folder cannot be read.
std::vector<std::string> findfile(const std::string& pattern, findkind kind, bool descending = false);

// Iterates the sorted result of a search: each call returns the next name; a different
// pattern (or kind) starts a new search.
class fileiterator {
public:
    std::optional<std::string> next(const std::string& pattern, findkind kind, bool descending = false);

private:
    std::string pattern_;
    findkind kind_ = findkind::files;
    bool descending_ = false;
    bool started_ = false;
    std::vector<std::string> list_;
    size_t pos_ = 0;
};

// Wildcard match with '*' and '?' (ASCII case-insensitive, "*.*" matches every name).
bool wildcardmatch(std::string_view pattern, std::string_view name);

}  // namespace velt
