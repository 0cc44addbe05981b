// The texts of the database side that need no connection (and no libpq).
#include "dataout/pgconnection.h"

#include "foundation/text.h"

namespace velt {

void copyfield(std::string& out, std::string_view value) {
    for (char c : value) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += c; break;
        }
    }
}

std::string databasetext(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const auto cp = utf8at(text, i);
        // A zero byte ends a text for libpq and is no character of the database.
        if (!cp || cp->first == 0) {
            out += '?';
            ++i;
            continue;
        }
        out.append(text.substr(i, cp->second));
        i += cp->second;
    }
    return out;
}

}  // namespace velt
