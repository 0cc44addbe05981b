// The bounds of the web server: what one client and all of them together may hold of it, in
// bytes, connections, sessions and time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "webui/weblogin.h"

namespace velt {

constexpr uint32_t idleconnectionms = 120000;
constexpr size_t maxconnections = 1000;  // beyond this, new connections are closed at once

struct webserverlimits {
    uint32_t headms = 30000;     // from a request's first byte to the end of its head
    uint32_t bodyms = 60000;     // the longest pause in a body
    uint32_t sendms = 120000;    // the longest pause of a reader of a reply
    uint32_t idlems = idleconnectionms;  // a connection that sends nothing
    uint32_t keepalivems = 15000;        // a kept connection waiting for its next request
    size_t requestsperconnection = 1000;  // the reply to the last one closes
    size_t connectionsperaddress = 64;
    size_t bufferbudget = size_t(256) * 1024 * 1024;  // received bytes held for all connections
    size_t sessionsperaddress = 200;
    size_t blockedids = 10000;
    loginlimits login;
};

}  // namespace velt
