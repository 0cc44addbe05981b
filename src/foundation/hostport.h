// The one reader of "host[:port]" texts (a device's console address, a Host header): "name",
// "name:port", "[v6 address]" and "[v6 address]:port". The port is 1 to 65535 in decimal digits;
// a text that does not end in such a port is all host, so a bare IPv6 address stays whole.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace velt {

struct hostport {
    std::string host;
    uint16_t port = 0;
    bool hadport = false;  // the text named a port
};

hostport parsehostport(std::string_view text, uint16_t defaultport);

}  // namespace velt
