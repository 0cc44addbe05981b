// Dates as the pages show them: in the reading order of the page's language (German
// "DD.MM.YYYY", every other language "YYYY-MM-DD"), whatever order the data manager's lists
// and the stored files keep ("MM-DD-YYYY"). Files made for export keep their own formats.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velt {

// The translation slot whose dates are written day first (German, the source language).
constexpr int dayfirstlanguage = 0;

std::string showndate(int day, int month, int year, int language);

// A line of a data manager list ("MM-DD-YYYY" or "MM-DD-YYYY hh:mm:ss") in the page's order;
// a line of another form (a "|aktuell|" entry) is returned as it is.
std::string shownlistline(std::string_view line, int language);
// Every line of such a list.
std::string shownlist(std::string_view list, int language);

struct shownmoment {
    int day = 0, month = 0, year = 0;
    int hour = 0, minute = 0, second = 0;
    bool withtime = false;
};
// Reads a date the pages showed, in any of the three orders ("DD.MM.YYYY", "YYYY-MM-DD",
// "MM-DD-YYYY"), with or without " hh:mm:ss"; nothing for any other text.
std::optional<shownmoment> readshowndate(std::string_view text);

}  // namespace velt
