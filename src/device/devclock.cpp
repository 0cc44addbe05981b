/*
 * Takes elapsed time from the steady clock, which setting the system time does not move, and the
 * calendar fields from the system clock in the local time zone.
 */
#include "device/devclock.h"

#include <chrono>
#include <ctime>
#include <thread>

namespace velt::devclock {

std::uint32_t nowms() {
    static const auto origin = std::chrono::steady_clock::now();
    // Wraps after about 49.7 days, so compare two values by their unsigned difference.
    return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now() - origin)
                                          .count());
}

hms localhms() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return {tm.tm_hour, tm.tm_min, tm.tm_sec};
}

datetime localnow() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    // tm counts months from 0 and years from 1900: 0 and 125 become 1 and 2025.
    return {tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

void sleepms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace velt::devclock
