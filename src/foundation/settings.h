// The program's settings: one tree, loaded from <appdatadir>/settings.xml at start and
// rewritten (atomically) after every change. Keys are dotted paths ("firmwarefolder").
// Thread-safe: every call takes the store's lock.
//
//   std::string pass = velt::settings::gettext("webpass").value_or("");
//   velt::settings::settext("firmwarefolder", dir);   // saved at once
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velt::settings {

// Loads the file into the tree (a missing file logs "could not open %s" and leaves the tree).
// Without an argument: <appdatadir>/settings.xml, which also becomes the file saves go to.
bool load(const std::string& path = "");
// Writes the whole tree to the file it was loaded from; false when it cannot be written.
bool save();
// Writes the whole tree to another file (the root element is named after the file).
bool saveas(const std::string& path);

std::optional<std::string> gettext(std::string_view path, size_t maxlen = 100000);
std::optional<int32_t> getnumber(std::string_view path);
// Set and save at once (save = false only for several changes followed by one save()).
bool settext(std::string_view path, std::string_view value, bool savenow = true);
bool setnumber(std::string_view path, int32_t value, bool savenow = true);

// Empties the tree (tests).
void reset();

}  // namespace velt::settings
