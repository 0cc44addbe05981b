#include "devicedata/deviceconfig.h"

#include <charconv>
#include <vector>

#include "codecs/base64.h"
#include "devicedata/devicefolder.h"
#include "foundation/textlines.h"

namespace velt {

namespace {

// "%d.%d.%d.%d" after the first ":"; fields that do not parse read as 0.
std::array<uint32_t, 4> address(std::string_view line) {
    std::array<uint32_t, 4> a{};
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) return a;
    std::string_view rest = line.substr(colon + 1);
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
    for (size_t i = 0; i < 4; ++i) {
        const auto r = std::from_chars(rest.data(), rest.data() + rest.size(), a[i]);
        if (r.ec != std::errc()) break;
        rest = rest.substr(static_cast<size_t>(r.ptr - rest.data()));
        if (i < 3) {
            if (rest.empty() || rest.front() != '.') break;
            rest.remove_prefix(1);
        }
    }
    return a;
}

std::string cut(std::string_view s, size_t n) { return std::string(s.substr(0, n)); }

}  // namespace

void parseipconfig(std::string_view text, ipconfig& ip) {
    std::vector<std::string_view> l;
    for (std::string_view line : textlines(text)) l.push_back(line);
    std::array<uint32_t, 4>* fields[] = {&ip.ip, &ip.subnet, &ip.gateway, &ip.dns};
    for (size_t i = 0; i < 4 && i < l.size(); ++i) *fields[i] = address(l[i]);
    if (l.size() > 4) ip.dhcp = l[4].find("ein") != std::string_view::npos;
}

mailconfig parsemailconfig(std::string_view text) {
    mailconfig m;
    struct { std::string_view prefix; std::string* field; } const keys[] = {
        {"mail_serv: ", &m.server}, {"mail_user: ", &m.user},      {"mail_pass: ", &m.password},
        {"mail_to: ", &m.recipient}, {"mail_from: ", &m.sender},   {"mail_subj: ", &m.subject},
        {"mail_cc: ", &m.copyrecipient},
    };
    for (std::string_view l : textlines(text)) {
        if (l.starts_with("mail_msg: ")) {
            m.testtext += l.substr(l.find(' ') + 1);
            continue;
        }
        for (const auto& k : keys)
            if (l.starts_with(k.prefix)) *k.field = cut(l.substr(l.find(' ') + 1), maxmailfieldchars);
    }
    std::vector<uint8_t> pass(maxmailpasswordbytes + 1);
    const size_t n = base64decode(m.password, pass.data(), pass.size());
    const std::string_view decoded(reinterpret_cast<const char*>(pass.data()), n);
    m.password = cut(decoded.substr(0, decoded.find('\0')), maxmailfieldchars);
    m.testtext = cut(m.testtext, maxmailtestchars);
    return m;
}

bool readipconfig(devicerecord& dev) {
    const std::string text = readfoldertext(dev, "ip_config.cfg");
    if (text.empty()) return false;
    parseipconfig(text, dev.ip);
    return true;
}

bool readmailconfig(devicerecord& dev) {
    const std::string text = readfoldertext(dev, "mail_cfg.cfg");
    dev.mail = parsemailconfig(text);
    return !text.empty();
}

}  // namespace velt
