/*
 * Plays the device's side of a console session on a background thread, one client after another.
 * Received bytes are cut into lines; the login steps get fixed replies, and other non-blank lines
 * are recorded and passed to the test's answer function, which can build its replies with
 * tcpblock.
 */
#include "integration/device/scriptdevice.h"

namespace velt::testpeers {

std::string tcpblock(std::uint32_t address, const std::vector<std::uint8_t>& memory,
                     std::uint32_t base, int sumdelta) {
    static const char* a = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    unsigned sum = 0;
    // Three bytes become four characters, so 480 give 640 without padding; bytes 0, 0, 1 give
    // "AAAB". Addresses past the end of `memory` read as 0.
    for (std::size_t i = 0; i < 480; i += 3) {
        std::uint8_t b[3];
        for (int k = 0; k < 3; ++k) {
            std::size_t at = address - base + i + k;
            b[k] = at < memory.size() ? memory[at] : 0;
            sum += b[k];
        }
        unsigned v = b[0] << 16 | b[1] << 8 | b[2];
        for (int k = 3; k >= 0; --k) text += a[(v >> (6 * k)) & 63];
    }
    // The trailer is the byte sum modulo 256: a sum of 496 gives 240, and a sumdelta of 1 makes it
    // a mismatching 241.
    return "<bindata 480 " + std::to_string(address) + ">" + text + "</bindata " +
           std::to_string((sum + sumdelta) & 0xFF) + ">";
}

scriptdevice::scriptdevice(answerfn answer) : answer_(std::move(answer)) {
    thread_ = std::thread([this] { run(); });
}

scriptdevice::~scriptdevice() {
    stop_ = true;
    // Joining first keeps the members alive while run() uses them; its short waits let it notice
    // stop_.
    thread_.join();
}

std::vector<std::string> scriptdevice::requests() {
    std::lock_guard<std::mutex> g(lock_);
    return requests_;
}

void scriptdevice::run() {
    while (!stop_) {
        if (!server_.accept(100)) continue;
        std::string pending;
        while (!stop_) {
            std::string got = server_.receive(20);
            // Empty input alone may just mean a quiet client.
            if (got.empty() && !server_.connected()) break;
            pending += got;
            std::size_t nl;
            // TCP keeps no line boundaries: "ab\ncd" yields "ab" and leaves "cd" for the next
            // receive.
            while ((nl = pending.find('\n')) != std::string::npos) {
                std::string line = pending.substr(0, nl);
                pending.erase(0, nl + 1);
                if (!line.empty() && line.back() == '\r') line.pop_back();
                if (line.rfind("login ", 0) == 0) {
                    server_.send("sk4 con > login ok\r\n");
                } else if (line == "telnet") {
                    server_.send(" Monitor aktiv \r\n");
                } else if (line == "rdbin 1 0 1 2") {
                    server_.send("<bindata 1 0>\x01</bindata 1 >\r\n");
                } else if (!line.empty() && line != " ") {
                    {
                        // Released before answer_ runs, so an answer function may call requests().
                        std::lock_guard<std::mutex> g(lock_);
                        requests_.push_back(line);
                    }
                    for (const std::string& a : answer_(line)) server_.send(a + "\r\n");
                }
            }
        }
        server_.closeclient();
    }
}

}  // namespace velt::testpeers
