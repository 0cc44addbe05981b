// Socket addresses for the socket files of the platform layer: the system's headers, and the
// address text both systems print the same way.
#pragma once

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

#include <string>

namespace velt::platform {

// "127.0.0.1:40123", or without the port "127.0.0.1"; empty for other families.
std::string addresstext(const sockaddr_storage& ss, bool withport);

}  // namespace velt::platform
