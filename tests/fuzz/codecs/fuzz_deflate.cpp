// libFuzzer target: the dynamic-mode encoders on any bytes; zlib (which checks the Adler-32)
// and our decoder must both give the input back. The first byte picks how the rest is
// stretched, so that long repeats and runs reach the match search as well as short noise.
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "codecs/zcodec.h"

namespace {
constexpr std::size_t kmaxinput = 1 << 18;

velt::bytes shape(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return {};
    const std::uint8_t mode = data[0];
    velt::bytes in(data + 1, data + size);
    const std::size_t copies = mode & 0x0F;  // the rest repeated, as long repeats
    const std::size_t base = in.size();
    for (std::size_t i = 0; i < copies && in.size() + base <= kmaxinput; i++) {
        in.insert(in.end(), in.begin(), in.begin() + static_cast<std::ptrdiff_t>(base));
        if (mode & 0x10 && !in.empty()) in[in.size() / 2] ^= static_cast<std::uint8_t>(i + 1);
    }
    if (mode & 0x20) in.insert(in.end(), (mode & 0xC0) * 64u, static_cast<std::uint8_t>(mode));  // a run
    return in;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const velt::bytes in = shape(data, size);
    for (const velt::zmode mode : {velt::zmode::dynamic, velt::zmode::picture}) {
        const std::optional<velt::bytes> packed = velt::zcodec{}.compress(in, false, mode);
        if (!packed) std::abort();
        const std::optional<velt::bytes> ours = velt::zcodec{}.decode(*packed, in.size());
        if (!ours || *ours != in) std::abort();
        velt::bytes theirs(in.size() + 1);
        uLongf len = static_cast<uLongf>(theirs.size());
        if (uncompress(theirs.data(), &len, packed->data(), static_cast<uLong>(packed->size())) != Z_OK) std::abort();
        if (len != in.size() || (len > 0 && std::memcmp(theirs.data(), in.data(), len) != 0)) std::abort();
    }
    return 0;
}
