// Where a download of the window goes: the desktop's download folder (made when missing), under
// the name the page gave it, numbered "name (2).xls", "name (3).xls" ... when that is taken.
// A name is taken by creating the file, so two downloads never share a file and nothing that
// was there is overwritten.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velt::browserhost {

constexpr int maxnumbereddownloads = 9999;

// The last part of a suggested name, without path separators, control characters or leading
// dots (no hidden files); "download" when nothing is left.
std::string downloadname(std::string_view suggested);

// "name.xls" numbered n (n >= 2): "name (n).xls"; the number goes before the last extension.
std::string numberedname(const std::string& name, int n);

// Makes the folder and those above it that are missing; true when it is a folder afterwards.
bool makefolders(const std::string& folder);

// Creates the first free name for `suggested` in `folder` (made when missing) as an empty file;
// its path, or nullopt when the folder cannot be made or no name could be created.
std::optional<std::string> reservedownload(const std::string& folder, std::string_view suggested);

}  // namespace velt::browserhost
