// libFuzzer target: the inflater on any bytes, bounded, and against zlib where zlib accepts
// the stream (short inputs only: the decoder stops after 1000 blocks, zlib does not).
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "codecs/zcodec.h"

namespace {
constexpr std::size_t kbound = 1 << 20;
constexpr std::size_t kcomparable = 1200;  // fewer than 1000 blocks fit
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::optional<velt::bytes> ours = velt::zcodec{}.decode({data, size}, kbound);
    if (ours && ours->size() > kbound) std::abort();
    if (size > kcomparable) return 0;
    velt::bytes theirs(kbound);
    uLongf len = static_cast<uLongf>(theirs.size());
    if (uncompress(theirs.data(), &len, data, static_cast<uLong>(size)) == Z_OK) {
        // An empty stream gives an empty result, whose data() may be null: compare only bytes there are.
        if (!ours || ours->size() != len || (len != 0 && std::memcmp(ours->data(), theirs.data(), len) != 0))
            std::abort();
    }
    return 0;
}
