/*
 * Builds the text requests for binary reads and register writes, and checks the framing and byte
 * sum of the answers. The TCP parser judges one finished line; the USB search is run again on a
 * growing stream, so it must tell an answer still arriving from a broken one.
 */
#include "device/blockframe.h"

#include "codecs/base64.h"
#include "device/devtext.h"
#include "foundation/text.h"

#include <algorithm>

namespace velt::blockframe {

namespace {
constexpr std::string_view kopen = "<bindata ";
constexpr std::string_view kclose = "</bindata ";
}  // namespace

std::string readrequest(int selector, std::uint32_t address, std::uint32_t length) {
    // Wrap-around does no harm, as 256 divides 2^32. Selector 3, address 480 and length 480 add up
    // to 963, so CHECK is 195.
    unsigned check = (static_cast<unsigned>(selector) + address + length) % 256;
    return strprintf("rdbin %d %u %u %u", selector, address, length, check);
}

std::uint8_t bytesum(std::span<const std::uint8_t> data) {
    unsigned s = 0;
    for (std::uint8_t b : data) s += b;
    return static_cast<std::uint8_t>(s);
}

std::string writerequest(std::uint32_t address, std::span<const std::uint8_t> data) {
    const auto length = static_cast<std::uint32_t>(data.size());
    unsigned check = (1u + address + length + bytesum(data)) % 256;
    std::string line = strprintf("wrbin 1 %u %u %u ", address, length, check);
    static constexpr char khex[] = "0123456789abcdef";
    for (std::uint8_t b : data) {
        line += khex[b >> 4];
        line += khex[b & 15];
    }
    return line;
}

// The write loops look for this exact text in the device's output, so its spacing matters.
std::string writtenanswer(std::uint32_t address, std::uint32_t length) {
    return strprintf("<written %u %u>", address, length);
}

block parseblock(std::string_view line) {
    block b;
    std::size_t open = line.find(kopen);
    if (open == std::string_view::npos || line.find(kclose) == std::string_view::npos) return b;
    b.status = blockstatus::badframe;
    std::size_t pos = open + kopen.size();
    auto length = devtext::number(line, pos, &pos);
    if (!length || *length != kblockbytes) return b;
    auto address = devtext::number(line, pos, &pos);
    if (!address) return b;
    std::size_t gt = line.find('>', pos);
    // gt lies inside the line, so the subtraction can't wrap; passing this check also keeps tail
    // within the line for the compare below.
    if (gt == std::string_view::npos || line.size() - (gt + 1) < kblockchars) return b;
    std::string_view text = line.substr(gt + 1, kblockchars);
    std::size_t tail = gt + 1 + kblockchars;
    if (line.compare(tail, kclose.size(), kclose) != 0) return b;
    std::size_t sumend = 0;
    auto sum = devtext::number(line, tail + kclose.size(), &sumend);
    if (!sum || line.find('>', sumend) == std::string_view::npos) return b;
    std::uint8_t decoded[kblockbytes + 1];  // room for the decoder's closing NUL
    base64decode(text, decoded, sizeof decoded);
    std::copy_n(decoded, kblockbytes, b.data.begin());
    b.address = *address;
    b.computed = bytesum(b.data);
    b.received = *sum;
    // Only the low byte of the received sum counts, so 261 matches 5. Data and address are filled
    // in even on a mismatch, so check the status first.
    b.status = (*sum & 0xFF) == b.computed ? blockstatus::ok : blockstatus::badchecksum;
    return b;
}

usbanswer findusbanswer(std::string_view s, std::uint32_t length) {
    usbanswer a;
    std::size_t from = 0;
    for (;;) {
        std::size_t open = s.find(kopen, from);
        if (open == std::string_view::npos) return a;
        // Each continue resumes behind this tag, so a rejected candidate is not found again.
        from = open + kopen.size();
        std::size_t pos = from;
        auto n = devtext::number(s, pos, &pos);
        std::size_t gt = s.find('>', from);
        if (gt == std::string_view::npos) return a;  // header still arriving
        if (!n || *n != length || gt < pos) continue;  // an answer to another request
        std::size_t payload = gt + 1;
        // At least one byte beyond the payload is needed: 480 bytes at offset 20 wait for 501 in
        // the stream.
        if (s.size() - payload <= length) return a;  // payload still arriving
        std::size_t tail = payload + length;
        std::string_view rest = s.substr(tail);
        if (rest.size() < kclose.size()) {
            // The start of a closing tag means waiting for its rest; anything else rules this
            // candidate out.
            if (kclose.compare(0, rest.size(), rest) == 0) return a;
            continue;
        }
        if (rest.compare(0, kclose.size(), kclose) != 0) continue;  // framing broken
        std::size_t sumend = 0;
        auto sum = devtext::number(s, tail + kclose.size(), &sumend);
        // Until the '>' is in, the sum may be cut off, 12 instead of 123, so it isn't judged yet.
        if (s.find('>', tail + kclose.size()) == std::string_view::npos) return a;
        if (!sum) continue;
        a.payload = payload;
        a.computed = bytesum({reinterpret_cast<const std::uint8_t*>(s.data()) + payload, length});
        a.received = *sum;
        a.status = (*sum & 0xFF) == a.computed ? usbstatus::ok : usbstatus::badchecksum;
        return a;
    }
}

}  // namespace velt::blockframe
