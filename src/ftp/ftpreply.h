// Reading FTP control replies and the address of a passive-mode reply.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace velt {

// The decimal number at the start of a reply line; 0 when the line does not start with a digit.
int replycode(std::string_view line);

struct pasvresult {
    enum class status { ok, noparenthesis, invalid };
    status outcome = status::invalid;
    std::string ip;     // "a1.a2.a3.a4" when ok
    uint16_t port = 0;  // p1 * 256 + p2 when ok
    std::string from;   // the reply text from the "(" on, for the error line
};

// Reads "(a1,a2,a3,a4,p1,p2)" from a 227 reply. The address must have a first byte of 1 to 255
// and three more of 0 to 255, and the port must be 1 to 65535.
pasvresult parsepasv(std::string_view reply);

}  // namespace velt
