/*
 * Keeps the newest status messages as HTML fragments in one process-wide list. add formats its
 * arguments and hands them to addtext, which puts the time in front and appends the fragment. One
 * mutex guards the list, and each change also sets an atomic flag that can be read without the
 * lock. statusplaintext turns such a fragment back into terminal text.
 */
#include "foundation/statusmessages.h"

#include <cstdarg>
#include <cstdio>

#include "foundation/clock.h"
#include "foundation/text.h"

namespace velt {

statusmessagelist& statusmessages() {
    static statusmessagelist list;
    return list;
}

void statusmessagelist::add(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::string message = vstrprintf(maxlength, fmt, ap);
    va_end(ap);
    addtext(message);
}

// The message goes in as HTML, unchanged, so callers must pass outside text through htmlescape
// first.
void statusmessagelist::addtext(std::string_view message) {
    clocktime t = clocknow();
    char head[160];
    std::snprintf(head, sizeof head,
                  "<table border=\"0\" cellspacing=\"0\" cellpadding=\"0\"><tr><td>%02d:%02d:%02d&nbsp;</td><td>",
                  t.hour, t.minute, t.second);
    static constexpr std::string_view tail = "</td></tr></table>";
    std::string line = head;
    // With a two-digit time the head takes 81 bytes and the tail 18, which leaves 900 of the 999.
    // Only the message is cut, so the closing tags stay whole.
    size_t room = maxlength - line.size() - tail.size();
    line.append(message.substr(0, room));
    line.append(tail);
    std::lock_guard<std::mutex> g(m_);
    changed_ = true;
    if (lines_.size() >= maxmessages) lines_.erase(lines_.begin());
    lines_.push_back(std::move(line));
}

bool statusmessagelist::removenewest(std::string_view text) {
    std::lock_guard<std::mutex> g(m_);
    if (lines_.empty() || lines_.back().find(text) == std::string::npos) return false;
    lines_.pop_back();
    changed_ = true;
    return true;
}

// A copy, so the caller can walk it without holding the lock.
std::vector<std::string> statusmessagelist::lines() const {
    std::lock_guard<std::mutex> g(m_);
    return lines_;
}

void statusmessagelist::clear() {
    std::lock_guard<std::mutex> g(m_);
    lines_.clear();
    changed_ = true;
}

// Tags and (for untranslated texts) the "|" marks go first, so an entity that stands for one of
// them stays text; then the one HTML decoder of foundation resolves every entity once.
std::string statusplaintext(std::string_view html, bool stripmarks) {
    std::string raw;
    bool intag = false;
    for (char c : html) {
        if (c == '<') intag = true;
        else if (c == '>') intag = false;
        else if (!intag && !(stripmarks && c == '|')) raw.push_back(c);
    }
    return htmlunescape(raw);
}

}  // namespace velt
