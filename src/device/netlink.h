// The socket calls of the TCP transport, over the platform's socket layer.
#pragma once

#include <cstddef>
#include <string>

namespace velt::net {

struct resolved {
    std::string ip;         // "%d.%d.%d.%d"
    std::string canonical;  // the official host name
};

constexpr int kerrsocket = -1;
constexpr int kerrwouldblock = -2;

bool resolve(const std::string& host, resolved& out);
// A connected, non-blocking socket, or -1 with `error` (kerrsocket when no socket could be made).
int connect(const resolved& addr, unsigned port, int& error);
void close(int s);
// > 0 bytes sent; otherwise `error` is set (kerrwouldblock when the socket is just full).
long send(int s, const void* data, std::size_t len, int& error);
// > 0 bytes, 0 the peer closed, -1 nothing waiting (or an error, which the next call shows as 0).
long receive(int s, void* buf, std::size_t cap);
bool isconnectionlost(int error);
bool waitreadable(int s, int ms);
bool waitwritable(int s, int ms);

}  // namespace velt::net
