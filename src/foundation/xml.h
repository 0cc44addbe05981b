// The small XML subset of the settings file: nested elements with text content (no
// attributes, empty-element tags or comments). Values of fewer than 9 digits are numbers,
// everything else is text, kept encoded (space "&#160;", "<" "&lt;", ">" "&gt;").
// Nodes are addressed by dotted paths of child names ("firmware.folder").
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velt {

struct xmlnode {
    enum kind_t { novalue = 0, number = 1, text = 2 };

    std::string name;
    kind_t kind = novalue;
    int32_t value = 0;      // when number
    std::string encoded;    // when text: the encoded form, as written to the file; when a number
                            // read from a file: its digits as written (leading zeros kept)
    bool haschildren = false;  // a children array exists (even if empty)
    std::vector<std::unique_ptr<xmlnode>> children;

    xmlnode* child(std::string_view childname) const;
    xmlnode& addchild(std::string_view childname);
    // Follows a dotted path; nullptr when a part is missing.
    xmlnode* find(std::string_view path) const;
    // Follows a dotted path, creating what is missing.
    xmlnode& make(std::string_view path);
    void clear();
};

// Parses XML text into the node (the root takes the first element's name). Malformed input
// keeps what could be read and logs "error parsing xml data".
void xmlparse(xmlnode& root, std::string_view xml);

// The file text: declaration, root element named `rootname`, children indented by two
// spaces per level starting at four, CR LF line ends.
std::string xmlwrite(const xmlnode& root, std::string_view rootname);

// Value access by dotted path below `root`.
bool xmlgettext(const xmlnode& root, std::string_view path, std::string& out, size_t maxlen = 100000);
std::optional<int32_t> xmlgetnumber(const xmlnode& root, std::string_view path);
void xmlsettext(xmlnode& root, std::string_view path, std::string_view value);
void xmlsetnumber(xmlnode& root, std::string_view path, int32_t value);

}  // namespace velt
