// The record of one TCP console connection's traffic, written to tcplog.txt after the first read.
//
// Each entry is "%02d:%02d:%02d %8u " (local time, ms since the traffic start), a direction marker
// and the text cut to 9999 characters without its trailing CR and LF.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velt {

enum class trafficdir { remark = 0, sent = 1, received = 2, error = 3 };

class trafficlog {
public:
    static constexpr std::size_t ktextmax = 9999;

    void start(std::uint32_t nowms) { start_ = nowms; }
    void add(trafficdir dir, std::string_view text);
    void clear() { lines_.clear(); }
    bool empty() const { return lines_.empty(); }
    const std::vector<std::string>& lines() const { return lines_; }
    // All entries, each ended by "\r\n".
    std::string text() const;

private:
    std::uint32_t start_ = 0;
    std::vector<std::string> lines_;
};

}  // namespace velt
