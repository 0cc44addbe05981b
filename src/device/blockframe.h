// The framing of the console's binary commands, stated once.
//
// Requests:   "rdbin SEL ADDR LEN CHECK"        CHECK = (SEL + ADDR + LEN) mod 256
//             "wrbin 1 ADDR LEN CHECK HEX..."   CHECK = (1 + ADDR + LEN + sum of data) mod 256,
//                                                data as two lower-case hex digits per byte
// USB answer: "<bindata LEN ...>" LEN raw bytes "</bindata SUM ...>"
// TCP answer: one line "<bindata 480 ADDR ...>" 640 Base64 characters "</bindata SUM ...>"
// Write ack:  "<written ADDR LEN>"
// SUM is the payload's byte sum mod 256 in decimal. Every field of an answer is untrusted: the
// readers check lengths and positions before they copy anything.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace velt::blockframe {

constexpr std::size_t kblockbytes = 480;
constexpr std::size_t kblockchars = 640;

std::string readrequest(int selector, std::uint32_t address, std::uint32_t length);
std::string writerequest(std::uint32_t address, std::span<const std::uint8_t> data);
std::string writtenanswer(std::uint32_t address, std::uint32_t length);

std::uint8_t bytesum(std::span<const std::uint8_t> data);

// --- TCP block lines ---
enum class blockstatus {
    notblock,    // lacks one of the two tags: not an answer at all
    badframe,    // a block answer with a wrong length field or broken framing
    badchecksum,
    ok,
};
struct block {
    blockstatus status = blockstatus::notblock;
    std::uint32_t address = 0;
    unsigned computed = 0, received = 0;  // checksums, for the log
    std::array<std::uint8_t, kblockbytes> data{};
};
block parseblock(std::string_view line);

// --- USB answers in the collected stream ---
enum class usbstatus { incomplete, badchecksum, ok };
struct usbanswer {
    usbstatus status = usbstatus::incomplete;
    std::size_t payload = 0;  // offset of the payload in the stream
    unsigned computed = 0, received = 0;
};
// Looks for the answer of `length` bytes; answers of other lengths (late answers to an earlier
// request) are skipped.
usbanswer findusbanswer(std::string_view stream, std::uint32_t length);

}  // namespace velt::blockframe
