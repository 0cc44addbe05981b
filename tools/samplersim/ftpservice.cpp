/*
 * Keeps a folder of text files in step with the device and takes changed settings back from it.
 * start() prepares the folder and writes the files before the child process serves them. Later,
 * sync() writes the day logs when the event version has moved on, and on_readable() picks "stored"
 * lines from the child's output and passes the named file to the matching parser. The writers and
 * parsers of the two configuration files share one format and must change together.
 */
#include "ftpservice.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "base64.h"
#include "textformat.h"

namespace samplersim {

namespace fs = std::filesystem;

namespace {

// Writes only when the content differs, so that unchanged files keep their date.
void write_if_changed(const fs::path& p, const std::string& text) {
    // Binary mode keeps the "\r\n" line ends as they are, so the comparison is exact. A file that
    // cannot be opened goes straight to the write.
    std::ifstream in(p, std::ios::binary);
    if (in) {
        std::stringstream ss;
        ss << in.rdbuf();
        if (ss.str() == text) return;
    }
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << text;
}

// A file that cannot be opened yields an empty string, the same as an empty file.
std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Reads four numbers after the first colon; the label before it is not checked. %d reads decimal,
// so the zero-padded "057" gives 57. out changes only on success.
bool read_quad(const std::string& line, std::array<int, 4>& out) {
    auto colon = line.find(':');
    if (colon == std::string::npos) return false;
    int a, b, c, d;
    if (std::sscanf(line.c_str() + colon + 1, "%d.%d.%d.%d", &a, &b, &c, &d) != 4) return false;
    for (int v : {a, b, c, d})
        if (v < 0 || v > 255) return false;
    out = {a, b, c, d};
    return true;
}

}  // namespace

// first and count select the events and must lie inside the vector; first_index only sets the
// printed number. With first 10, count 2 and first_index 11, events 10 and 11 appear as log[11]
// and log[12].
std::string log_file_text(const std::vector<Event>& events, size_t first, size_t count, size_t first_index) {
    std::string t;
    for (size_t i = 0; i < count; ++i) {
        const Event& e = events[first + i];
        t += fmt("log[%zu];%02d.%02d.%04d;%02d:%02d:%02d;%d;%u;%u;%u\r\n", first_index + i, e.at.day, e.at.month,
                 e.at.year, e.at.hour, e.at.minute, e.at.second, e.code, unsigned(e.p1), unsigned(e.p2),
                 unsigned(e.p3));
    }
    return t;
}

std::string ip_config_text(const NetConfig& c) {
    auto q = [](const std::array<int, 4>& a) { return fmt("%03d.%03d.%03d.%03d", a[0], a[1], a[2], a[3]); };
    return "IP-Adresse: " + q(c.ip) + "\r\nSubnetmaske: " + q(c.mask) + "\r\nStandardgateway: " + q(c.gateway) +
           "\r\nDNS-Server: " + q(c.dns) + "\r\nDHCP: " + (c.dhcp ? "ein" : "aus") + "\r\n";
}

std::string mail_config_text(const MailConfig& c) {
    return "mail_serv: " + c.server + "\r\nmail_user: " + c.user + "\r\nmail_pass: " + base64_encode(c.password) +
           "\r\nmail_to: " + c.to + "\r\nmail_cc: " + c.cc + "\r\nmail_from: " + c.from + "\r\nmail_subj: " +
           c.subject + "\r\nmail_msg: " + c.text + "\r\n";
}

// Expects the lines in the order ip_config_text() writes them. It fills a copy, so a failure part
// way leaves c untouched.
bool parse_ip_config(const std::string& text, NetConfig& c) {
    std::istringstream in(text);
    std::string line;
    NetConfig n = c;
    std::array<int, 4>* quads[4] = {&n.ip, &n.mask, &n.gateway, &n.dns};
    for (auto* q : quads) {
        if (!std::getline(in, line) || !read_quad(line, *q)) return false;
    }
    if (!std::getline(in, line)) return false;
    // Any fifth line without "ein" switches DHCP off.
    n.dhcp = line.find("ein") != std::string::npos;
    c = n;
    return true;
}

// Accepts the fields in any order and cannot fail. Every field starts empty, so one missing from
// the text ends up empty instead of keeping its old value.
void parse_mail_config(const std::string& text, MailConfig& c) {
    MailConfig m;
    m.server = m.user = m.password = m.to = m.cc = m.from = m.subject = m.text = "";
    std::istringstream in(text);
    std::string line;
    const std::pair<const char*, std::string*> fields[] = {
        {"mail_serv: ", &m.server}, {"mail_user: ", &m.user}, {"mail_pass: ", &m.password},
        {"mail_to: ", &m.to},       {"mail_from: ", &m.from}, {"mail_subj: ", &m.subject},
        {"mail_cc: ", &m.cc}};
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("mail_msg: ", 0) == 0) {
            // Repeated message lines are joined without a separator, while for the other fields
            // the last line wins.
            m.text += line.substr(10);
            continue;
        }
        for (auto& [prefix, field] : fields)
            if (line.rfind(prefix, 0) == 0) *field = line.substr(std::strlen(prefix));
    }
    // Until here the field holds the base64 text from the file.
    auto pw = base64_decode(m.password);
    m.password.assign(pw.begin(), pw.end());
    c = m;
}

FtpService::~FtpService() {
    // The child must be gone before the folder it serves is removed. Only a folder created here is
    // deleted, not one given in the options.
    stop();
    std::error_code ec;
    if (temporary_root_) fs::remove_all(root_, ec);
}

// o.ftp must hold a value.
bool FtpService::start(const Options& o, Device& d) {
    enabled_ = true;
    host_ = o.ftp->host;
    port_ = o.ftp->port;
    verbose_ = o.verbose;
    if (o.ftp_root.empty()) {
        if (!make_temporary_root()) return false;
    } else {
        root_ = fs::absolute(o.ftp_root).string();
    }
    std::error_code ec;
    fs::create_directories(fs::path(root_) / "LOG", ec);
    fs::create_directories(fs::path(root_) / "SYS", ec);
    if (ec) {
        std::fprintf(stderr, "samplersim: cannot create %s: %s\n", root_.c_str(), ec.message().c_str());
        return false;
    }
    write_config_files(d);
    // The synced version starts at 0 and the device's at 1, so this first call does write the
    // logs.
    sync(d);
    return spawn(d);
}

void FtpService::write_config_files(const Device& d) {
    write_if_changed(fs::path(root_) / "ip_config.cfg", ip_config_text(d.net));
    write_if_changed(fs::path(root_) / "mail_cfg.cfg", mail_config_text(d.mail));
}

bool FtpService::restart(Device& d) {
    if (!enabled_) return true;
    stop();
    return spawn(d);
}

void FtpService::on_readable(Device& d) {
    read_child();
    // One read may bring several lines or part of one; an unfinished line stays in pending_ for
    // the next call.
    for (auto nl = pending_.find('\n'); nl != std::string::npos; nl = pending_.find('\n')) {
        std::string line = pending_.substr(0, nl);
        pending_.erase(0, nl + 1);
        if (line.rfind("stored ", 0) == 0) read_back(line.substr(7), d);
    }
}

void FtpService::read_back(const std::string& relative, Device& d) {
    const std::string text = read_file(fs::path(root_) / relative);
    if (relative == "ip_config.cfg") {
        NetConfig c = d.net;
        // Network settings go through the device, which has more to update than the struct; mail
        // settings are parsed straight into it.
        if (parse_ip_config(text, c)) d.apply_net_config(c);
        else if (verbose_) std::fprintf(stderr, "samplersim: ip_config.cfg not understood, kept the old settings\n");
    } else if (relative == "mail_cfg.cfg") {
        parse_mail_config(text, d.mail);
    }
}

// Groups events by day as a start position and a count, so the events of one day must be adjacent
// in the list.
void FtpService::sync(Device& d) {
    if (!enabled_ || synced_version_ == d.events_version()) return;
    synced_version_ = d.events_version();
    const auto& ev = d.events();
    std::map<std::string, std::pair<size_t, size_t>> days;  // name -> first, count
    for (size_t i = 0; i < ev.size(); ++i) {
        const auto& t = ev[i].at;
        // The start position is used only when the day is new; later events of that day just raise
        // the count.
        auto& r = days.try_emplace(fmt("log_%04d%02d%02d.csv", t.year, t.month, t.day), i, 0).first->second;
        ++r.second;
    }
    // Entries are numbered from 1 across the whole history, not per day.
    for (auto& [name, r] : days)
        write_if_changed(fs::path(root_) / "LOG" / name, log_file_text(ev, r.first, r.second, r.first + 1));
}

void FtpService::save_system_file(const std::string& name, const std::string& text) {
    // Without a started server root_ is empty, and the path would point into the working
    // directory.
    if (!enabled_) return;
    write_if_changed(fs::path(root_) / "SYS" / name, text);
}

}  // namespace samplersim
