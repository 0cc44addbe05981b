/*
 * Sorts the tool's output lines by case-sensitive text match and joins its command line for logs.
 * The texts come from the object's own lists, so an empty list matches nothing.
 */
#include "platform/dfutool.h"

namespace velt::platform {

namespace {

bool anyin(std::string_view line, const std::vector<std::string>& texts) {
    for (const std::string& t : texts)
        if (line.find(t) != std::string_view::npos) return true;
    return false;
}

}  // namespace

bool dfutool::isfound(std::string_view line) const { return anyin(line, foundtexts); }

bool dfutool::issuccess(std::string_view line) const { return anyin(line, successtexts); }

bool dfutool::iserror(std::string_view line) const {
    for (const std::string& t : errorstarts)
        if (line.substr(0, t.size()) == t) return true;
    return false;
}

std::string dfutool::commandline(const std::vector<std::string>& args) const {
    std::string s = program;
    for (const std::string& a : args) {
        s += ' ';
        // Quotes keep an argument with a space readable as one: a b.dfu becomes "a b.dfu".
        if (a.find(' ') != std::string::npos) s += '"' + a + '"';
        else s += a;
    }
    return s;
}

}  // namespace velt::platform
