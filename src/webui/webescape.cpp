/*
 * Converts texts between the page script's escapes, HTML and plain characters. cleanoutput
 * prepares text for the page, replytext makes a single escaped line for replies and logs, and
 * inputtext goes the other way, giving handlers the characters the user typed.
 */
#include "webui/webescape.h"
#include "foundation/text.h"

namespace velt {

std::string cleanoutput(std::string_view text, cleanmode mode) {
    std::string s;
    s.reserve(text.size() + 16);
    for (char c : text) {
        if (c == '@') s += "&#64;";
        else if (c == '$') s += "&#36;";
        else s.push_back(c);
    }
    // The escapes below all begin with "<", so without one the text is finished in either mode.
    if (s.find('<') == std::string::npos) return s;
    static constexpr std::string_view pairs[][2] = {
        {"<percent>", "%"},          {"<ampersand>", "&amp;"},         {"<pipe>", "&#124;"},
        {"<amp>", "&amp;"},          {"<hash>", "#"},                  {"<lt>percent<gt>", "%"},
        {"<lt>ampersand<gt>", "&amp;"}, {"<lt>hash<gt>", "&#35;"},     {"<lt>pipe<gt>", "&#124;"},
    };
    // These must run before "<lt>" and "<gt>" are replaced: "<lt>hash<gt>" becomes "&#35;" here,
    // but would end as "&lt;hash&gt;" the other way round.
    for (const auto& p : pairs) str_replace(s, p[0], p[1]);
    if (mode == cleanmode::html) {
        str_replace(s, "<lt>", "&lt;");
        str_replace(s, "<gt>", "&gt;");
    }
    return s;
}

std::string replytext(std::string_view text) {
    std::string line;
    line.reserve(text.size());
    for (char c : text)
        if (c != '\r' && c != '\n' && c != '\0') line.push_back(c);
    return htmlescape(line);
}

}  // namespace velt

namespace velt {

std::string inputtext(std::string_view sent) {
    static constexpr std::pair<std::string_view, char> escapes[] = {
        {"<ampersand>", '&'}, {"<percent>", '%'}, {"<hash>", '#'}, {"<pipe>", '|'}};
    std::string out;
    out.reserve(sent.size());
    for (size_t i = 0; i < sent.size();) {
        bool done = false;
        if (sent[i] == '<')
            for (const auto& [from, to] : escapes)
                if (sent.substr(i, from.size()) == from) {
                    out += to;
                    i += from.size();
                    done = true;
                    break;
                }
        // A "<" that starts no known escape is kept as it is: "a<b<hash>" gives "a<b#".
        if (!done) out += sent[i++];
    }
    return out;
}

}  // namespace velt
