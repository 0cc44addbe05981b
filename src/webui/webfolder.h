// The folder object: a directory chooser made of a text object with the current folder, an
// up button, a list box of places to jump to (removable drives first, the home folder, "/",
// /media, /mnt, /run/media) and a list box of the sub-folders ("$" in names travels as "&#36;").
// It starts at its "value" when the page set one before it was shown, else at the home folder.
#pragma once

#include <string>
#include <string_view>

namespace velt {

class webpage;
class webobject;

// Where a folder object starts when the page gave it no folder: the home folder.
std::string defaultfolder();
// The sub-folders of a folder as list entries, one per line.
std::string directoryentries(const std::string& folder);
// The places (webplaces) as list entries, one per line: the label, then the path in brackets.
std::string placeentries();

// Routes an event of a folder's internal objects; false when w belongs to no folder.
bool folderevent(webpage& page, std::string_view w);

}  // namespace velt
