// The folder object: a directory chooser made of a text object with the current folder, an
// up button and a list box of the sub-folders ("$" in names travels as "&#36;").
#pragma once

#include <string>
#include <string_view>

namespace velt {

class webpage;
class webobject;

// Where a folder object starts: the profile's Desktop.
std::string defaultfolder();
// The sub-folders of a folder as list entries, one per line.
std::string directoryentries(const std::string& folder);

// Routes an event of a folder's internal objects; false when w belongs to no folder.
bool folderevent(webpage& page, std::string_view w);

}  // namespace velt
