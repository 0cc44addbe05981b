/*
 * Formats each traffic entry once, when it is added, and keeps it in memory as a finished line;
 * text() only joins them.
 */
#include "device/trafficlog.h"

#include <cstdio>

#include "foundation/clock.h"
#include "platform/system.h"

namespace velt {

void trafficlog::add(trafficdir dir, std::string_view text) {
    // Indexed by the value of trafficdir, so the order must match that enum.
    static constexpr const char* kmarkers[] = {"    ", " => ", " <= ", " !! "};
    if (text.size() > ktextmax) text = text.substr(0, ktextmax);
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.remove_suffix(1);
    clocktime t = clocknow();
    char head[64];
    std::snprintf(head, sizeof head, "%02d:%02d:%02d %8u %s", t.hour, t.minute, t.second,
                  msnow() - start_, kmarkers[static_cast<int>(dir)]);
    std::string line = head;
    line.append(text);
    lines_.push_back(std::move(line));
}

std::string trafficlog::text() const {
    std::string out;
    for (const std::string& l : lines_) {
        out += l;
        out += "\r\n";
    }
    return out;
}

}  // namespace velt
