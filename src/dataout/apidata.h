// What the data API reads from the device folders ("<datadir>/dev_<serial>", devicedata/):
// the devices, a device's events page by page, its bottle sets and its program starts, each
// as a table of apirows.h. Pure reads: nothing of a folder is written, and every file read is
// one that the data manager replaces whole (a temporary file and a rename), so a read sees
// each file either before or after a merge.
//
// Events are walked in one total order: the time, then the running number the device gives
// events of one second (P0), then code and values (a day file holds no two equal events). A
// cursor names the last event of a page and the order; the next page starts right after it,
// so pages of a walk neither skip nor repeat an event, even when a merge adds events
// meanwhile (those before the cursor belong to a new walk).
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dataout/apirows.h"

namespace velt {

constexpr size_t defaulteventpage = 1000;
constexpr size_t maxeventpage = 10000;

struct eventkey {
    int64_t when = 0;  // yyyymmddhhmmss
    int32_t seq = 0, code = 0, p1 = 0, p2 = 0, p3 = 0;
    auto operator<=>(const eventkey&) const = default;
};

struct eventquery {
    std::optional<int64_t> from, to;  // yyyymmddhhmmss, both included
    int kinds = 0;                    // filter masks of eventtext.h; 0: every event
    bool newest = false;              // newest first
    std::optional<eventkey> after;
    size_t limit = defaulteventpage;
};

// "2026-12-18" (from: its first second, to: its last) or "2026-12-18T10:20:30"; nothing when
// the text is neither or no real date.
std::optional<int64_t> parseapitime(std::string_view text, bool endofday);
// "program,errors" -> masks; nothing for an unknown kind.
std::optional<int> parseeventkinds(std::string_view text);
extern const std::string_view eventkindnames;  // for the documentation: "program, startparams, errors, system"

std::string encodecursor(const eventkey& k, bool newest);
// The key and the order of a cursor; nothing when it is not one of ours.
struct cursor {
    eventkey key;
    bool newest = false;
};
std::optional<cursor> decodecursor(std::string_view text);

// The folder of a device named by its serial as the program names it (SK4_20417) or as the
// device shows it (SK4-20417); nothing when there is none.
std::optional<std::string> apidevicefolder(const std::string& datadir, std::string_view serial);
// The same path without looking whether it is there; nothing for a serial that names none.
std::optional<std::string> apidevicepath(const std::string& datadir, std::string_view serial);

const std::vector<apicolumn>& devicecolumns();
const std::vector<apicolumn>& eventcolumns();
const std::vector<apicolumn>& bottlecolumns();
const std::vector<apicolumn>& programstartcolumns();

// `addresses`: serial -> the known connection's address (host and port) of a device.
struct knownaddress {
    std::string serial, address;
};
apitable devicestable(const std::string& datadir, const std::vector<knownaddress>& addresses);
apitable eventstable(const std::string& folder, const eventquery& q);
apitable bottlestable(const std::string& folder);
apitable programstartstable(const std::string& folder);

}  // namespace velt
