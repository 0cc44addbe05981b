// A scripted console peer over real TCP for the block-transfer cases the simulator cannot be
// made to produce (answers for wrong addresses, doubled blocks, lying length fields).
//
// It walks the login like a device (" login ok", " Monitor aktiv ", the one-byte probe) and
// hands every other request line to `answer`, which returns the lines to send back.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "integration/device/peers.h"

namespace velt::testpeers {

// The TCP answer of one 480-byte block at `address` of `memory`.
std::string tcpblock(std::uint32_t address, const std::vector<std::uint8_t>& memory,
                     std::uint32_t base = 0, int sumdelta = 0);

class scriptdevice {
public:
    using answerfn = std::function<std::vector<std::string>(const std::string& request)>;

    explicit scriptdevice(answerfn answer);
    ~scriptdevice();
    int port() const { return server_.port(); }
    // Every request line received after the login.
    std::vector<std::string> requests();

private:
    void run();

    tcpserver server_;
    answerfn answer_;
    std::atomic<bool> stop_{false};
    std::mutex lock_;
    std::vector<std::string> requests_;
    std::thread thread_;
};

}  // namespace velt::testpeers
