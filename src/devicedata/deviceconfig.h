// The device's network and e-mail settings as fetched by FTP into the device folder:
// "ip_config.cfg" (four "name: a.b.c.d" lines, then a DHCP line that says "ein" when on) and
// "mail_cfg.cfg" ("mail_serv: ", "mail_user: ", "mail_pass: " (Base64), "mail_to: ",
// "mail_from: ", "mail_subj: ", "mail_cc: " and any number of "mail_msg: " lines).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "devicedata/devicerecord.h"

namespace velt {

constexpr size_t maxmailfieldchars = 99;
constexpr size_t maxmailtestchars = 49;
constexpr size_t maxmailpasswordbytes = 999;

constexpr int regdhcpaddress = 320;  // 320 to 323: the address a DHCP server assigned
constexpr int regmailflags = 6270;   // 6270 + error number 0 to 29; bit value 32 = notify
constexpr uint16_t mailflagbit = 32;

void parseipconfig(std::string_view text, ipconfig& ip);

// An address typed by the user: exactly four decimal numbers 0 to 255 joined by dots, spaces
// around it allowed; nullopt for anything else.
std::optional<std::array<uint32_t, 4>> readaddress(std::string_view text);
// "a.b.c.d"
std::string addresstext(const std::array<uint32_t, 4>& a);

// The files as the device takes them (CR LF line ends; the mail password in Base64). Line
// breaks inside a mail field are dropped, so a field cannot add lines of its own.
std::string ipconfigtext(const ipconfig& ip);
std::string mailconfigtext(const mailconfig& m);
mailconfig parsemailconfig(std::string_view text);

// Read the files of the open device's folder; a missing ip_config.cfg changes nothing.
// False when the file is missing.
bool readipconfig(devicerecord& dev);
bool readmailconfig(devicerecord& dev);

}  // namespace velt
