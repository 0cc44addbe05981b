// The bounds of the web server: what one client and all of them together may hold of it, in
// bytes, connections, sessions and time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/log.h"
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
    // Between tries to bind a taken port: every 10th try asks the older instance on it to quit,
    // the 100th takes the next port.
    uint32_t bindretryms = 100;
    // Connections: all together; the share of them kept for local clients (127.0.0.1), so
    // that the program's own window always gets through; what one remote address may hold
    // while the remote share is less than half full. Beyond that an address's share shrinks
    // with the room left, down to the smallest.
    size_t connections = maxconnections;
    size_t localconnections = 100;
    size_t connectionsperaddress = 64;
    size_t leastperaddress = 4;
    size_t bufferbudget = size_t(256) * 1024 * 1024;  // received bytes held for all connections
    size_t sessionsperaddress = 200;
    // Sessions of remote clients before their login: all of them together (the one idle
    // longest goes for a new one) and how long one lives idle (logged-in and local sessions
    // live sessionidlems).
    size_t prologinsessions = 1000;
    uint32_t prologinidlems = 60000;
    size_t blockedids = 10000;
    loginlimits login;
    // Log lines about refused and slow clients, which they can cause at any rate.
    uint32_t clientloglines = 20;
    uint32_t clientlogwindowms = 10000;
};

// The log of lines about refused and slow clients (rated as the server's limits say).
ratedlog& webclientlog();

}  // namespace velt
