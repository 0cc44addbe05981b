/*
 * Runs one console session: feed() cuts the incoming bytes into lines and control bytes, on_line()
 * hands a line to a running upload or to command(), and the command methods answer through reply()
 * or send_block(). What a line means depends on the session's state: login, monitor mode, account
 * menu, password level and upload. Answers go through send(), which logs them and passes them to
 * the hooks. Injected faults act on the block answers of read_command() alone, until a stall
 * silences the whole session.
 */
#include "console.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "base64.h"
#include "textformat.h"

namespace samplersim {

namespace {

constexpr uint8_t kEtx = 0x03, kEot = 0x04, kEnq = 0x05, kTelnetIac = 0xFF;

std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> w;
    std::istringstream in(line);
    for (std::string s; in >> s;) w.push_back(s);
    return w;
}

// Accepts plain digits only, no sign or spaces. Ten digits at most cannot overflow 64 bits, so the
// comparison with max is exact.
bool to_number(const std::string& s, uint64_t max, uint64_t& out) {
    if (s.empty() || s.size() > 10) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    out = std::strtoull(s.c_str(), nullptr, 10);
    return out <= max;
}

uint8_t byte_sum(const std::vector<uint8_t>& d) {
    unsigned s = 0;
    for (uint8_t b : d) s += b;
    return uint8_t(s);
}

}  // namespace

// A USB session starts logged in, a TCP session has to log in first. Device, options, faults and
// log are kept as references and must outlive the session.
ConsoleSession::ConsoleSession(ChannelKind kind, std::string channel, Device& device, const Options& options,
                               BlockFaults& faults, WireLog& log, SessionHooks hooks)
    : kind_(kind), channel_(std::move(channel)), device_(device), options_(options), faults_(faults), log_(log),
      hooks_(std::move(hooks)), logged_in_(kind == ChannelKind::usb) {}

std::string ConsoleSession::identification() const {
    return "Zant Probenehmer SK4 V3.12 (c) Keld Electronics";
}

void ConsoleSession::open() {
    // USB gets no greeting; there the device names itself when EOT or ENQ arrives.
    if (kind_ == ChannelKind::tcp && !options_.silent && !options_.chatter) {
        reply(identification());
        reply("login: ");
    }
}

void ConsoleSession::send(std::string bytes, std::string_view log_text) {
    if (stalled_) return;
    // Logged before the move below, which may leave bytes empty. A log_text stands in for content
    // that would not be readable in the log.
    log_.sent(channel_, log_text.empty() ? std::string_view(bytes) : log_text);
    hooks_.send(std::move(bytes));
}

void ConsoleSession::send_block(std::string bytes, std::string_view log_text) {
    if (stalled_) return;
    // With stall_after = 2 two block answers pass and the third stalls; 0 stalls at the first and
    // -1 turns this off. The count belongs to the session, and dropped answers count too. Nothing
    // in this class lifts a stall again.
    if (faults_.stall_after >= 0 && block_answers_ >= faults_.stall_after) {
        log_.remark(channel_, "stalled");
        stalled_ = true;
        return;
    }
    ++block_answers_;
    if (faults_.roll(faults_.drop)) {
        log_.remark(channel_, "dropped block answer");
        return;
    }
    send(std::move(bytes), log_text);
}

void ConsoleSession::reply(const std::string& text) { send(text + "\r\n"); }

void ConsoleSession::prompt() {
    // Silent before login, so callers may ask for a prompt without checking the state.
    if (!logged_in_) return;
    reply(account_ ? "Kaplog> " : kind_ == ChannelKind::usb ? "sk4 usb >" : "sk4 con >");
}

void ConsoleSession::feed(std::string_view bytes) {
    // Unsigned, because a signed char of 0xFF would be -1 and not match kTelnetIac.
    for (unsigned char c : bytes) {
        // The count is a member, so a negotiation split over two calls is still skipped whole.
        if (telnet_skip_ > 0) {
            --telnet_skip_;
            continue;
        }
        // During an upload 0xFF is ordinary text and is kept.
        if (kind_ == ChannelKind::tcp && c == kTelnetIac && !upload_.active) {
            telnet_skip_ = 2;  // telnet negotiation: IAC, verb, option
            continue;
        }
        if (c == kEot || c == kEtx) {
            // Text before the control byte with no line end still belongs to the upload and gets
            // its CR LF here.
            if (!line_.empty() && upload_.active) upload_.text += line_ + "\r\n";
            line_.clear();
            after_cr_ = false;
            on_byte_command(c);
            continue;
        }
        // CR LF counts as one line end, even when the LF arrives with the next call. A lone CR or
        // a lone LF ends a line as well.
        if (c == '\n' && after_cr_) {
            after_cr_ = false;
            continue;
        }
        after_cr_ = c == '\r';
        if (c == '\r' || c == '\n') {
            std::string line;
            line.swap(line_);
            on_line(line);
            continue;
        }
        // Bytes beyond the limit are dropped, but the line goes on until its end and is then
        // handled in its shortened form.
        if (line_.size() < kMaxLineBytes) line_ += char(c);
    }
}

void ConsoleSession::on_byte_command(uint8_t byte) {
    log_.received(channel_, std::string(1, char(byte)));
    if (options_.silent || options_.chatter) return;
    if (byte == kEtx) {
        // The first ETX ends the upload; further ones find none active and do nothing.
        if (upload_.active) finish_upload();
        return;
    }
    // EOT: a fresh start of the input line; the device names itself.
    if (upload_.active) return;
    reply(identification());
    prompt();
}

void ConsoleSession::on_line(const std::string& line) {
    log_.received(channel_, line);
    if (options_.silent || options_.chatter) return;
    if (upload_.active) {
        // The 2 stands for the CR LF added below. An upload that grows too large is given up as a
        // whole, and no file is handed on.
        if (upload_.text.size() + line.size() + 2 > kMaxUploadBytes) {
            upload_ = {};
            reply("Fehler: Datei zu gross");
            prompt();
            return;
        }
        upload_.text += line + "\r\n";
        return;
    }
    command(line);
}

void ConsoleSession::command(const std::string& line) {
    const auto w = words(line);
    if (w.empty()) return blank_line(line);
    const std::string& cmd = w[0];
    // ENQ has no handling in feed(), so it counts only as the first word of a finished line. It is
    // answered before login too.
    if (cmd == "\x05") {
        reply(identification());
        prompt();
        return;
    }
    // Must stand before the login check, or nobody could log in.
    if (cmd == "login") return login_command(w);
    if (!logged_in_) {
        reply("SK4 please log in: login <user> <password>");
        reply("login: ");
        return;
    }
    if (cmd == "telnet") {
        monitor_ = true;
        account_ = false;
        DateTime t = device_.now();
        reply("SK4 Monitor aktiv ");
        reply(fmt("SK4 Dat %02d.%02d.%04d %02d:%02d:%02d", t.day, t.month, t.year, t.hour, t.minute, t.second));
        return;
    }
    if (cmd == "rdbin") return read_command(w);
    if (cmd == "wrbin") return write_command(w);
    // Takes the rest of the line after "pw" and one separator, so a password may hold spaces: "pw
    // ab cd" gives "ab cd". The word count makes sure that there is something after it.
    if (cmd == "pw") return pw_command(w.size() > 1 ? line.substr(line.find("pw") + 3) : "");
    if (cmd == "exit") return exit_command();
    // On USB this falls through to the unknown command answer.
    if (cmd == "reset" && kind_ == ChannelKind::tcp) {
        reply("SK4 Webserver Neustart");
        hooks_.web_reset();
        return;
    }
    if (cmd == "user" && w.size() >= 2 && (w[1] == "user" || w[1] == "pass")) return account_command(w);
    if (cmd == "rec_menu" || cmd == "rec_tab" || cmd == "rec_default") return upload_command(w);
    if (cmd == "help") {
        reply("login telnet rdbin wrbin pw exit reset rec_menu rec_tab rec_default help");
        prompt();
        return;
    }
    reply("SK4 unbekannter Befehl: " + cmd);
    prompt();
}

void ConsoleSession::blank_line(const std::string& line) {
    // A line holding only spaces opens the account menu of a logged-in TCP session.
    if (!line.empty() && kind_ == ChannelKind::tcp && logged_in_ && !monitor_) {
        account_ = true;
        reply("Kaplog Benutzerverwaltung: user user <name> | user pass <passwort> | telnet");
    } else if (!logged_in_) {
        reply("login: ");
        return;
    } else if (monitor_) {
        return;  // monitor mode stays quiet on wake-up lines
    }
    prompt();
}

void ConsoleSession::login_command(const std::vector<std::string>& w) {
    // The words are split at white space, so a user or password containing a space cannot match
    // here.
    if (w.size() == 3 && w[1] == device_.user && w[2] == device_.password) {
        logged_in_ = true;
        monitor_ = account_ = false;
        reply("SK4 login ok");
        prompt();
        return;
    }
    reply("SK4 login failed");
    // A failed attempt also ends an earlier TCP login. USB stays logged in and therefore gets no
    // new "login: ".
    if (kind_ == ChannelKind::tcp) logged_in_ = false;
    if (!logged_in_) reply("login: ");
}

// Level 3 reboots; over TCP the session ends; a serial line below level 3 stays.
void ConsoleSession::exit_command() {
    // The level comes from pw_command() and lasts as long as the session object.
    if (level_ >= 3) {
        reply("SK4 Neustart");
        hooks_.reboot(100);
    } else if (kind_ == ChannelKind::tcp) {
        reply("SK4 bye");
        hooks_.close();
    } else {
        reply("SK4 Zugriff verweigert");
        prompt();
    }
}

// "user user NAME" and "user pass PASSWORD" of the account menu.
void ConsoleSession::account_command(const std::vector<std::string>& w) {
    if (!account_) {
        reply("SK4 Benutzerverwaltung nicht aktiv");
        prompt();
        return;
    }
    const bool is_user = w[1] == "user";
    // The word count is tested first, since w[2] may not exist. A name with a space makes four
    // words and is refused.
    if (w.size() != 3 || w[2].size() < 2 || w[2].size() > 20) {
        reply(is_user ? "Fehler: Benutzername ungueltig" : "Fehler: Passwort ungueltig");
    } else {
        (is_user ? device_.user : device_.password) = w[2];
        reply(is_user ? "Zugangsdaten: Benutzer gespeichert" : "Zugangsdaten: Passwort gespeichert");
        // The new value is already in the device, so the next login command is compared with it.
        hooks_.credentials_changed();
    }
    prompt();
}

// rec_menu N, rec_tab and rec_default: a text upload, from pass level 2 on.
void ConsoleSession::upload_command(const std::vector<std::string>& w) {
    const std::string& cmd = w[0];
    uint64_t n = 0;
    // The number is at most 99, which keeps the two digits of the file name in finish_upload().
    // For the other two commands n stays 0.
    if (cmd == "rec_menu" && (w.size() != 2 || !to_number(w[1], 99, n))) {
        reply("Fehler: rec_menu <nummer>");
        prompt();
        return;
    }
    if (level_ < 2) {
        reply("PassLevel zu niedrig");
        prompt();
        return;
    }
    begin_upload(cmd == "rec_menu" ? "menu" : cmd == "rec_tab" ? "tab" : "default", int(n));
}

void ConsoleSession::read_command(const std::vector<std::string>& w) {
    uint64_t sel = 0, adr = 0, len = 0, chk = 0;
    if (w.size() != 5 || !to_number(w[1], 4, sel) || sel < 1 || !to_number(w[2], 0xFFFFFFFF, adr) ||
        !to_number(w[3], kMaxReadBytes, len) || len < 1 || !to_number(w[4], 255, chk)) {
        reply("SK4 rdbin: Syntax rdbin <speicher 1-4> <adresse> <laenge> <pruefwert>");
        return;
    }
    // The check value covers the length as asked for, before any rounding: "rdbin 3 0 100 103"
    // passes because 3 + 0 + 100 = 103.
    if ((sel + adr + len) % 256 != chk) {
        reply("SK4 rdbin: Pruefwert falsch");
        return;
    }
    const bool base64 = sel >= 3;
    // Selectors 3 and 4 read the same memories as 1 and 2 but answer in whole Base64 blocks. A
    // length of 1000 becomes 1440, three blocks. The rounded range has to fit the memory too,
    // otherwise the read is refused.
    const uint64_t fetched = base64 ? (len + kTcpBlockBytes - 1) / kTcpBlockBytes * kTcpBlockBytes : len;
    auto data = device_.read(int(sel), uint32_t(adr), uint32_t(fetched));
    if (!data) {
        reply("SK4 rdbin: Adresse ausserhalb des Speichers");
        return;
    }
    if (!base64) {
        std::vector<uint8_t>& d = *data;
        // Summed before the damage below, so that the sum sent along disagrees with a corrupted
        // byte.
        uint8_t sum = byte_sum(d);
        if (faults_.roll(faults_.corrupt)) d[d.size() / 2] = uint8_t(d[d.size() / 2] + 1);
        std::string head = fmt("<bindata %u %u>", unsigned(len), unsigned(adr));
        std::string tail = fmt("</bindata %u %u>\r\n", unsigned(sum), unsigned(adr));
        std::string out = head;
        out.append(reinterpret_cast<const char*>(d.data()), d.size());
        out += tail;
        send_block(std::move(out), head + fmt("[%u bytes]", unsigned(len)) + tail);
        return;
    }
    for (uint64_t off = 0; off < fetched; off += kTcpBlockBytes) {
        // Blocks are sent one by one, so a drop, a damage or a stall can hit a single block in the
        // middle of an answer.
        std::vector<uint8_t> block(data->begin() + long(off), data->begin() + long(off + kTcpBlockBytes));
        uint8_t sum = byte_sum(block);
        if (faults_.roll(faults_.corrupt)) block[kTcpBlockBytes / 2] = uint8_t(block[kTcpBlockBytes / 2] + 1);
        unsigned a = unsigned(adr + off);
        std::string head = fmt("<bindata %d %u>", kTcpBlockBytes, a);
        std::string tail = fmt("</bindata %u %u>", unsigned(sum), a);
        std::string line = head + base64_encode(block.data(), block.size()) + tail;
        // 480 bytes make 640 characters without padding; the log shows this fixed text in place of
        // the data.
        send_block(line + "\r\n", head + "[640 base64]" + tail);
    }
}

void ConsoleSession::write_command(const std::vector<std::string>& w) {
    uint64_t sel = 0, adr = 0, len = 0, chk = 0;
    // Selector 1 is the only one that can be written, and the hex text must have two digits for
    // each byte of the stated length.
    if (w.size() != 6 || !to_number(w[1], 1, sel) || sel != 1 || !to_number(w[2], kRegisterMemoryBytes, adr) ||
        !to_number(w[3], kRegisterMemoryBytes, len) || len < 1 || !to_number(w[4], 255, chk) ||
        w[5].size() != 2 * len) {
        reply("SK4 wrbin: Syntax wrbin 1 <adresse> <laenge> <pruefwert> <hexdaten>");
        return;
    }
    std::vector<uint8_t> data;
    // The check value covers selector, address, length and data: 2 bytes 01 02 at address 10 give
    // 1 + 10 + 2 + 1 + 2 = 16.
    unsigned sum = unsigned(1 + adr + len);
    for (size_t i = 0; i < len; ++i) {
        char pair[3] = {w[5][2 * i], w[5][2 * i + 1], 0};
        char* end = nullptr;
        long v = std::strtol(pair, &end, 16);
        // A bad second digit leaves end short of the terminator. The first digit needs its own
        // test, because strtol would accept a sign there.
        if (*end || !std::isxdigit(static_cast<unsigned char>(pair[0]))) {
            reply("SK4 wrbin: Hexdaten ungueltig");
            return;
        }
        data.push_back(uint8_t(v));
        sum += unsigned(v);
    }
    if (sum % 256 != chk) {
        reply("SK4 wrbin: Pruefwert falsch");
        return;
    }
    // Reached only after all data has been parsed and summed, so a refused command leaves the
    // memory untouched.
    if (!device_.write(uint32_t(adr), data)) {
        reply("SK4 wrbin: Adresse ausserhalb des Speichers");
        return;
    }
    reply(fmt("<written %u %u>", unsigned(adr), unsigned(len)));
}

void ConsoleSession::pw_command(const std::string& arg) {
    int granted = 0;
    if (!arg.empty() && arg == device_.pass_reboot) granted = 3;
    else if (!arg.empty() && arg == device_.pass_level2) granted = 2;
    // The level can rise but not fall: a wrong password answers PassLevel=0 and leaves the level
    // held so far. The event is noted on a rise only.
    if (granted > level_) {
        level_ = granted;
        device_.add_event(23);  // password access
    }
    reply(fmt("PassLevel=%d", granted));
    prompt();
}

void ConsoleSession::begin_upload(const std::string& kind, int number) {
    // Starts from an empty upload; from here on on_line() collects lines instead of running them.
    upload_ = {};
    upload_.active = true;
    upload_.kind = kind;
    upload_.number = number;
    reply("Bereit zum Empfang, 3x ETX (Strg-C) fuer Ende");
}

void ConsoleSession::finish_upload() {
    // Taken out and reset before the hooks run, so the session is already back in command mode
    // when they are called.
    Upload u = std::move(upload_);
    upload_ = {};
    if (u.kind == "menu") {
        std::string name = fmt("menu%02d.txt", u.number);
        hooks_.file_received(name, u.text);
        reply("Datei gelesen: " + name);
    } else if (u.kind == "tab") {
        hooks_.file_received("Impulstabelle.txt", u.text);
        reply("Impulstabelle gelesen");
    } else {
        hooks_.file_received("Startwerte.txt", u.text);
        reply("Defaultwerte Datei gelesen, Neustart");
        // The device restarts after this file, so no prompt follows.
        hooks_.reboot(500);
        return;
    }
    prompt();
}

}  // namespace samplersim
