#include "ftp/ftplisting.h"

#include <vector>

namespace velt {

namespace {

// Size, the three date fields and the name.
constexpr size_t fieldsfromsize = 5;

// The words of a listing line. Not the program's field splitter (foundation/text.h): a run of
// spaces is one separator here, as ls pads its columns.
std::vector<std::string_view> words(std::string_view line) {
    std::vector<std::string_view> fields;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && line[i] == ' ') ++i;
        size_t start = i;
        while (i < line.size() && line[i] != ' ') ++i;
        if (i > start) fields.push_back(line.substr(start, i - start));
    }
    return fields;
}

std::optional<uint32_t> parsesize(std::string_view text) {
    if (text.empty()) return std::nullopt;
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + uint64_t(c - '0');
        if (value > UINT32_MAX) return std::nullopt;
    }
    return uint32_t(value);
}

}  // namespace

std::optional<listingentry> parselistingline(std::string_view line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
    // The name is what follows the last space, even when it is a name with spaces in it.
    size_t lastspace = line.rfind(' ');
    if (lastspace == std::string_view::npos || lastspace + 1 >= line.size()) return std::nullopt;
    listingentry entry;
    entry.name = std::string(line.substr(lastspace + 1));
    std::vector<std::string_view> fields = words(line.substr(0, lastspace));
    if (fields.size() < fieldsfromsize - 1) return std::nullopt;
    size_t sizefield = fields.size() - (fieldsfromsize - 1);
    std::optional<uint32_t> size = parsesize(fields[sizefield]);
    if (!size) return std::nullopt;
    entry.size = *size;
    for (size_t i = sizefield + 1; i < fields.size(); ++i) {
        if (!entry.datetext.empty()) entry.datetext += ' ';
        entry.datetext.append(fields[i]);
    }
    return entry;
}

bool islogfilename(std::string_view name) {
    return name.size() >= 8 && name.starts_with("log_") && name.ends_with(".csv");
}

}  // namespace velt
