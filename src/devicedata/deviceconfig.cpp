/*
 * Turns the text of the device's network and mail settings into records and back. readipconfig and
 * readmailconfig fetch a file from the device folder, parse it leniently and flag the record as
 * coming from the device. Network lines are recognised by position, mail lines by their key. The
 * program works in UTF-8 while the mail file holds the device's one-byte characters, so both mail
 * directions convert. Typed addresses take a separate, strict path through readaddress.
 */
#include "devicedata/deviceconfig.h"

#include <charconv>
#include <cstdio>
#include <vector>

#include "codecs/base64.h"
#include "devicedata/devicefolder.h"
#include "foundation/text.h"
#include "foundation/textlines.h"

namespace velt {

namespace {

// "%d.%d.%d.%d" after the first ":"; fields that do not parse read as 0.
std::array<uint32_t, 4> address(std::string_view line) {
    // Stays zero from the point where parsing stops, since from_chars leaves its target alone on
    // failure: "x: 10.7.?" gives 10.7.0.0. Values above 255 are kept as read.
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
    // The labels are not looked at, so the lines must come in the order of fields. An absent line
    // leaves its field as it was, one without a readable address sets it to zeros.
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
            // Several message lines join with nothing between them; for the keys below, a repeated
            // line replaces the earlier value.
            m.testtext += l.substr(l.find(' ') + 1);
            continue;
        }
        for (const auto& k : keys)
            if (l.starts_with(k.prefix)) *k.field = cut(l.substr(l.find(' ') + 1), maxmailfieldchars);
    }
    std::vector<uint8_t> pass(maxmailpasswordbytes + 1);
    const size_t n = base64decode(m.password, pass.data(), pass.size());
    const std::string_view decoded(reinterpret_cast<const char*>(pass.data()), n);
    // The password ends at the first zero byte, or with the decoded bytes if there is none.
    m.password = cut(decoded.substr(0, decoded.find('\0')), maxmailfieldchars);
    m.testtext = cut(m.testtext, maxmailtestchars);
    // Cut above in the device's characters, one byte each; UTF-8 from here on.
    for (std::string* f : {&m.server, &m.user, &m.password, &m.recipient, &m.copyrecipient, &m.sender, &m.subject,
                           &m.testtext})
        *f = devicetoutf8(*f);
    return m;
}

std::optional<std::array<uint32_t, 4>> readaddress(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    std::array<uint32_t, 4> a{};
    for (size_t i = 0; i < 4; ++i) {
        size_t digits = 0;
        while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
        if (digits == 0 || digits > 3) return std::nullopt;
        // At most three digits, so the value is 999 or less and the conversion cannot fail.
        std::from_chars(text.data(), text.data() + digits, a[i]);
        if (a[i] > 255) return std::nullopt;
        text.remove_prefix(digits);
        if (i < 3) {
            if (text.empty() || text.front() != '.') return std::nullopt;
            text.remove_prefix(1);
        }
    }
    // "1.2.3.4.5" gets this far and is refused for the ".5" left over.
    if (!text.empty()) return std::nullopt;
    return a;
}

std::string addresstext(const std::array<uint32_t, 4>& a) {
    char b[64];
    std::snprintf(b, sizeof b, "%u.%u.%u.%u", a[0], a[1], a[2], a[3]);
    return b;
}

std::string ipconfigtext(const ipconfig& ip) {
    std::string out;
    auto line = [&](const char* label, const std::array<uint32_t, 4>& a) {
        char b[96];
        // 5 is padded to "005", which address() reads back as decimal 5.
        std::snprintf(b, sizeof b, "%s: %03u.%03u.%03u.%03u\r\n", label, a[0], a[1], a[2], a[3]);
        out += b;
    };
    line("IP-Adresse", ip.ip);
    line("Subnetmaske", ip.subnet);
    line("Standardgateway", ip.gateway);
    line("DNS-Server", ip.dns);
    out += ip.dhcp ? "DHCP: ein\r\n" : "DHCP: aus\r\n";
    return out;
}

std::string mailconfigtext(const mailconfig& m) {
    std::string out;
    auto line = [&](std::string_view key, std::string_view text) {
        out += key;
        for (char c : utf8todevice(text))
            if (c != '\r' && c != '\n') out += c;
        out += "\r\n";
    };
    line("mail_serv: ", m.server);
    line("mail_user: ", m.user);
    // Mirrors parsemailconfig: device characters first, then Base64, so the encoded bytes are the
    // device's own.
    line("mail_pass: ", base64encode(utf8todevice(m.password)));
    line("mail_to: ", m.recipient);
    line("mail_cc: ", m.copyrecipient);
    line("mail_from: ", m.sender);
    line("mail_subj: ", m.subject);
    line("mail_msg: ", m.testtext);
    return out;
}

bool readipconfig(devicerecord& dev) {
    const std::string text = readfoldertext(dev, "ip_config.cfg");
    // A file that exists but is empty counts as missing too.
    if (text.empty()) return false;
    parseipconfig(text, dev.ip);
    dev.ip.fromdevice = true;
    return true;
}

bool readmailconfig(devicerecord& dev) {
    const std::string text = readfoldertext(dev, "mail_cfg.cfg");
    dev.mail = parsemailconfig(text);
    // Set after the assignment, which replaces the whole record; a missing file therefore also
    // discards earlier mail settings.
    dev.mail.fromdevice = !text.empty();
    return !text.empty();
}

}  // namespace velt
