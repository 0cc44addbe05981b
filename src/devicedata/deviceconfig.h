// The device's network and e-mail settings as fetched by FTP into the device folder:
// "ip_config.cfg" (four "name: a.b.c.d" lines, then a DHCP line that says "ein" when on) and
// "mail_cfg.cfg" ("mail_serv: ", "mail_user: ", "mail_pass: " (Base64), "mail_to: ",
// "mail_from: ", "mail_subj: ", "mail_cc: " and any number of "mail_msg: " lines).
#pragma once

#include <string_view>

#include "devicedata/devicerecord.h"

namespace velt {

constexpr size_t maxmailfieldchars = 99;
constexpr size_t maxmailtestchars = 49;
constexpr size_t maxmailpasswordbytes = 999;

void parseipconfig(std::string_view text, ipconfig& ip);
mailconfig parsemailconfig(std::string_view text);

// Read the files of the open device's folder; a missing ip_config.cfg changes nothing.
// False when the file is missing.
bool readipconfig(devicerecord& dev);
bool readmailconfig(devicerecord& dev);

}  // namespace velt
