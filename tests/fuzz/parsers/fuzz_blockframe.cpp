// Block answer fuzzing: a TCP block line and a USB answer stream of any bytes are read within
// their bounds, an answer said to be whole really is, and a block made from the input's bytes
// reads back as exactly those bytes.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "codecs/base64.h"
#include "device/blockframe.h"
#include "../fuzzcheck.h"

using namespace velt;
using namespace velt::blockframe;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view in(reinterpret_cast<const char*>(data), size);

    block b = parseblock(in);
    if (b.status == blockstatus::ok) check((b.received & 0xFF) == bytesum(b.data));
    if (b.status == blockstatus::notblock) check(b.address == 0);

    // The requested length comes from the first bytes, so answers of several lengths are tried.
    const uint32_t length = size >= 2 ? (uint32_t(data[0]) | uint32_t(data[1]) << 8) % 4096 : 0;
    usbanswer a = findusbanswer(in, length);
    if (a.status != usbstatus::incomplete) {
        check(a.payload + length <= size);
        check(in.substr(a.payload + length).starts_with("</bindata "));
        check(a.computed == bytesum({data + a.payload, length}));
    }
    // More bytes never lose a whole answer: the stream with any tail finds the same one.
    if (a.status != usbstatus::incomplete) {
        std::string longer(in);
        longer += "</bindata 0>";
        usbanswer again = findusbanswer(longer, length);
        check(again.status == a.status && again.payload == a.payload);
    }

    // A well-formed line of the input's first 480 bytes.
    std::array<uint8_t, kblockbytes> payload {};
    std::copy_n(data, std::min(size, payload.size()), payload.begin());
    const uint32_t address = size >= 4 ? uint32_t(data[2]) << 8 | data[3] : 0;
    std::string line = "<bindata 480 " + std::to_string(address) + " >" + base64encode(payload) + "</bindata " +
                       std::to_string(bytesum(payload)) + " >";
    block good = parseblock(line);
    check(good.status == blockstatus::ok && good.address == address && good.data == payload);
    return 0;
}
