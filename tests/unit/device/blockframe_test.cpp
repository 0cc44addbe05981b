/*
 * Checks the text frames exchanged with a device: requests with their check value, blocks sent as
 * base64 lines, and USB answers that carry raw bytes. The helpers b64, blockline and usbframe
 * build frames as the device would send them, and sumdelta spoils their checksum on request. The
 * checksums come from the tested code's own bytesum, so the request test and the hand-written
 * frame with the broken end tag are what tie the sums to fixed numbers.
 */
#include "device/blockframe.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velt {
namespace {

using namespace blockframe;

// Turns three bytes into four characters and knows no padding, so the size of d must be a multiple
// of three or the last round reads past its end. The 480 bytes used here give 640 characters.
std::string b64(const std::vector<std::uint8_t>& d) {
    static const char* a = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < d.size(); i += 3) {
        unsigned v = d[i] << 16 | d[i + 1] << 8 | d[i + 2];
        for (int k = 3; k >= 0; --k) out += a[(v >> (6 * k)) & 63];
    }
    return out;
}

std::vector<std::uint8_t> pattern(unsigned seed) {
    std::vector<std::uint8_t> d(480);
    // The cast wraps the value at 256, and the step of 7 makes neighbouring bytes differ, so
    // swapped or shifted bytes would show.
    for (std::size_t i = 0; i < d.size(); ++i) d[i] = static_cast<std::uint8_t>(i * 7 + seed);
    return d;
}

std::string blockline(std::uint32_t adr, const std::vector<std::uint8_t>& d, int sumdelta = 0) {
    unsigned sum = (bytesum(d) + sumdelta) & 0xFF;
    return "<bindata 480 " + std::to_string(adr) + ">" + b64(d) + "</bindata " +
           std::to_string(sum) + ">";
}

TEST(blockframe, requests_carry_their_check_values) {
    EXPECT_EQ(readrequest(1, 0, 1), "rdbin 1 0 1 2");
    EXPECT_EQ(readrequest(3, 960, 480), "rdbin 3 960 480 163");  // 1443 mod 256
    const std::uint8_t year[] = {0xE2, 0x07};                     // 2018, low byte first
    // The check value of a write covers the data bytes too: 1 + 258 + 2 + 226 + 7 is 494, and 494
    // mod 256 is 238.
    EXPECT_EQ(writerequest(258, year), "wrbin 1 258 2 238 e207");
    EXPECT_EQ(writtenanswer(258, 2), "<written 258 2>");
}

TEST(blockframe, good_block_decodes_to_its_bytes) {
    auto d = pattern(3);
    // The address 66496 does not fit in 16 bits, so one cut to that size would be noticed.
    block b = parseblock(blockline(65536 + 960, d));
    ASSERT_EQ(b.status, blockstatus::ok);
    EXPECT_EQ(b.address, 65536u + 960u);
    EXPECT_TRUE(std::equal(d.begin(), d.end(), b.data.begin()));
}

TEST(blockframe, damaged_block_lines) {
    auto d = pattern(9);
    std::string good = blockline(480, d);
    std::string flipped = good;
    // The start tag is 17 characters long, so this one lies in the data. It is the last of its
    // group of four and holds the low six bits of one byte, so the sum is certain to change.
    flipped[40] = flipped[40] == 'A' ? 'B' : 'A';
    std::string badchar = good;
    badchar[30] = '*';  // outside the alphabet: counts as 0
    // Without a start tag and an end tag the line is no block at all; with both, wrong lengths, an
    // address beyond 32 bits or a missing bracket make it a bad frame. The checksum only decides
    // once the frame itself is right.
    struct row {
        const char* what;
        std::string line;
        blockstatus want;
    } rows[] = {
        {"only the start tag", good.substr(0, 200), blockstatus::notblock},
        {"no tags", "SK4 Dat 12.03.2024", blockstatus::notblock},
        {"length field not 480",
         "<bindata 479 480>" + b64(d) + "</bindata " + std::to_string(bytesum(d)) + ">",
         blockstatus::badframe},
        {"text too short", "<bindata 480 480>" + b64(d).substr(4) + "</bindata 1>",
         blockstatus::badframe},
        {"no closing bracket", good.substr(0, good.size() - 1), blockstatus::badframe},
        {"checksum off by one", blockline(480, d, 1), blockstatus::badchecksum},
        {"flipped character", flipped, blockstatus::badchecksum},
        {"character outside the alphabet", badchar, blockstatus::badchecksum},
        {"address too large", "<bindata 480 99999999999>" + b64(d) + "</bindata 0>",
         blockstatus::badframe},
    };
    for (const row& r : rows) EXPECT_EQ(parseblock(r.line).status, r.want) << r.what;
}

// Unlike a block line, the payload goes in as raw bytes and the end tag has a space before its
// bracket.
std::string usbframe(const std::string& payload, int sumdelta = 0) {
    std::vector<std::uint8_t> d(payload.begin(), payload.end());
    return "<bindata " + std::to_string(payload.size()) + " 0>" + payload + "</bindata " +
           std::to_string((bytesum(d) + sumdelta) & 0xFF) + " >";
}

TEST(blockframe, usb_answer_framing) {
    // The length is given because the payload contains a zero byte, at which a plain C string
    // would end.
    std::string payload("ab>\0<bindata 5 x>\r\n", 19);  // tags and ">" inside the payload
    std::string frame = usbframe(payload);

    usbanswer a = findusbanswer(frame, 19);
    ASSERT_EQ(a.status, usbstatus::ok);
    EXPECT_EQ(frame.substr(a.payload, 19), payload);

    // Every cut of the frame is still incomplete, never a false answer.
    for (std::size_t n = 0; n < frame.size(); ++n)
        EXPECT_EQ(findusbanswer(std::string_view(frame).substr(0, n), 19).status,
                  usbstatus::incomplete)
            << n;

    EXPECT_EQ(findusbanswer(usbframe(payload, 5), 19).status, usbstatus::badchecksum);
    // A frame of another length is not the answer asked for, so the search goes on waiting instead
    // of reporting an error.
    EXPECT_EQ(findusbanswer(frame, 18).status, usbstatus::incomplete);  // other length
}

TEST(blockframe, usb_answer_skips_a_late_answer_to_an_earlier_request) {
    // The stale frame is whole and has a good checksum; only its length of 1 instead of 5 tells it
    // apart.
    std::string stale = "sk4 usb >" + usbframe("\x01") + "\r\n";
    std::string stream = stale + usbframe("hello");
    usbanswer a = findusbanswer(stream, 5);
    ASSERT_EQ(a.status, usbstatus::ok);
    EXPECT_EQ(stream.substr(a.payload, 5), "hello");
}

TEST(blockframe, usb_answer_with_broken_end_tag_is_not_taken) {
    // The sum is right, 97 + 98 + 99 = 294 and 294 mod 256 = 38, so the X in place of the bracket
    // is the only fault.
    std::string broken = "<bindata 3 0>abcX/bindata 38 >";
    EXPECT_EQ(findusbanswer(broken, 3).status, usbstatus::incomplete);
    // A good answer after it is still found.
    EXPECT_EQ(findusbanswer(broken + usbframe("xyz"), 3).status, usbstatus::ok);
}

}  // namespace
}  // namespace velt
