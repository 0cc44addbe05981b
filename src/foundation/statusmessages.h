// statusmessages: the rolling list of the last 10 status messages that the pages show.
// Each is kept as an HTML fragment with its time ("<table ...><tr><td>hh:mm:ss&nbsp;</td><td>"
// message "</td></tr></table>"); messages are German texts with "|...|" translatable parts.
#pragma once

#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace velt {

class statusmessagelist {
public:
    static constexpr size_t maxmessages = 10;
    static constexpr size_t maxlength = 999;  // bytes of one stored fragment

    void add(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    void addtext(std::string_view message);
    // Removes the newest message when it contains `text`; true when it did.
    bool removenewest(std::string_view text);
    // The stored fragments, oldest first.
    std::vector<std::string> lines() const;
    // True once after any change (add or remove), for pages that refresh on change.
    bool takechanged() { return changed_.exchange(false); }
    bool changed() const { return changed_; }
    void clear();

private:
    mutable std::mutex m_;
    std::vector<std::string> lines_;
    std::atomic<bool> changed_ {false};
};

statusmessagelist& statusmessages();

// The text form of a status line (for a terminal): tags dropped, every entity the HTML form
// uses resolved once by htmlunescape (named ones and character references such as the "&#37;"
// of a progress line), and with `stripmarks` the "|" translation marks dropped.
std::string statusplaintext(std::string_view html, bool stripmarks);

}  // namespace velt
