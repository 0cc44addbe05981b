#include "foundation/statusmessages.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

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

void statusmessagelist::addtext(std::string_view message) {
    clocktime t = clocknow();
    char head[160];
    std::snprintf(head, sizeof head,
                  "<table border=\"0\" cellspacing=\"0\" cellpadding=\"0\"><tr><td>%02d:%02d:%02d&nbsp;</td><td>",
                  t.hour, t.minute, t.second);
    static constexpr std::string_view tail = "</td></tr></table>";
    std::string line = head;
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

std::vector<std::string> statusmessagelist::lines() const {
    std::lock_guard<std::mutex> g(m_);
    return lines_;
}

void statusmessagelist::clear() {
    std::lock_guard<std::mutex> g(m_);
    lines_.clear();
    changed_ = true;
}

std::string statusplaintext(std::string_view html, bool stripmarks) {
    static const std::pair<std::string_view, const char*> named[] = {
        {"nbsp", " "}, {"lt", "<"},  {"gt", ">"},  {"quot", "\""}, {"amp", "&"},  {"apos", "'"},
        {"auml", "ä"}, {"ouml", "ö"}, {"uuml", "ü"}, {"Auml", "Ä"}, {"Ouml", "Ö"}, {"Uuml", "Ü"},
        {"szlig", "ß"}};
    constexpr size_t longestentity = 10;
    std::string out;
    bool intag = false;
    for (size_t i = 0; i < html.size(); ++i) {
        const char c = html[i];
        if (c == '<') intag = true;
        else if (c == '>') intag = false;
        if (intag || c == '>') continue;
        const size_t semi = c == '&' ? html.find(';', i) : std::string::npos;
        if (semi == std::string::npos || semi - i > longestentity) {
            if (!(stripmarks && c == '|')) out.push_back(c);
            continue;
        }
        const std::string_view name(html.data() + i + 1, semi - i - 1);
        std::string text;
        if (name.size() > 1 && name[0] == '#') {
            const bool hex = name[1] == 'x' || name[1] == 'X';
            const std::string digits(name.substr(hex ? 2 : 1));
            char* end = nullptr;
            const unsigned long cp = std::strtoul(digits.c_str(), &end, hex ? 16 : 10);
            if (!digits.empty() && *end == 0 && cp > 0 && cp <= 0x10FFFF) text = cp == 160 ? " " : codepointtoutf8(uint32_t(cp));
        } else {
            for (const auto& [n, t] : named)
                if (n == name) text = t;
        }
        if (text.empty()) {
            out.push_back(c);  // no entity: the "&" is text
            continue;
        }
        out += text;
        i = semi;
    }
    return out;
}

}  // namespace velt
