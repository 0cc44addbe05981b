// File utilities: existence and size, whole-file loads, atomic saves, file times in minutes
// since day one, checked copies, the remembered `checkdir`, and sorted directory searches.
// Paths use '/' separators.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velt {

bool fileexists(const std::string& path);
int64_t filesize(const std::string& path);  // -1 when it cannot be opened

// The whole file (binary-safe); nullopt and "error loading %s" when it cannot be opened.
std::optional<std::string> loadfile(const std::string& path);
std::optional<std::string> loadtextfile(const std::string& path);
// At most maxbytes of the file (0 = all) into `out`; false when it cannot be opened.
bool loadfile_tomem(const std::string& path, std::string& out, size_t maxbytes = 0);

// Replaces the file atomically: a temporary file in the same folder, then a rename, so a
// crash leaves the old or the new content, never half of one. False when it cannot be written.
bool savefile(const std::string& path, std::string_view bytes);
// The same for files holding secrets (passwords, keys): readable and writable by the owner only.
bool saveprivatefile(const std::string& path, std::string_view bytes);

// Last-write time as day number * 1440 + hour * 60 + minute (local time);
// 0 with "could not get file datetime for %s" when it cannot be read.
uint32_t filetimeminutes(const std::string& path);

// Copies in chunks; the same file (compared case-insensitively) counts as success.
bool copyfile(const std::string& from, const std::string& to, bool silent = false);

// Makes sure a folder exists (creating it and logging "create %s"); remembered paths are not
// checked again. forgetdir drops a path from the memory (before deleting the folder).
void checkdir(const std::string& path);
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
