// The parts of the system services that are the same on every system.
#include "platform/system.h"

#include <ctime>

namespace velt::platform {

namespace {

// A lone "/" is kept, so the root stays a path; "/home/a//" becomes "/home/a".
std::string stripslash(std::string p) {
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

}  // namespace

std::string downloadfolderfrom(const std::optional<std::string>& answer, const std::string& home) {
    std::string h = stripslash(home);
    std::string d = answer ? *answer : std::string();
    while (!d.empty() && (d.back() == '\n' || d.back() == '\r')) d.pop_back();
    d = stripslash(d);
    // With home "/home/a", the answer "/home/a/\n" is cut to "/home/a", equals home and so gives
    // "/home/a/Downloads". A relative answer ends there too.
    if (d.empty() || d[0] != '/' || d == h) return h.empty() ? std::string() : h + "/Downloads";
    return d;
}

std::time_t calendartimeoflocal(const std::tm& local) {
    // mktime normalizes the fields it is given, so it works on a copy.
    std::tm tm = local;
    tm.tm_isdst = -1;
    return mktime(&tm);
}

std::time_t calendartimeoflocal(int year, int month, int day, int hour, int minute, int second) {
    std::tm tm {};
    // std::tm counts years from 1900 and months from 0: March 2024 is 124 and 2.
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    return calendartimeoflocal(tm);
}

}  // namespace velt::platform
