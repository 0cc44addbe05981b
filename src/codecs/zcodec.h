// zcodec: the program's own deflate codec.
//
// Packed stream layout:
//   bytes 0-1  0x78 0x9C (zlib header: PNG and PDF data) or 0x00 0x04 (own marker: embedded
//              texts, saved program data)
//   bytes 2..  RFC 1951 bit stream
//   last 4     Adler-32 of the unpacked data, most significant byte first
// The own form opens its single fixed-code block with the bits 000 instead of 1, 01; the decoder
// reads a 000 block header as "final fixed-code block" unless the stream carries a valid zlib
// header, so a standard inflater cannot read the own form.
//
// The two forms are decoded under different rules:
// - zlib form (a valid zlib header): the stream must end its final block within the input and
//   carry the Adler-32 of the output; a cut stream, a wrong checksum, a code that is not in its
//   table and a preset dictionary are failures.
// - own form (and any other header): bits past the end read as 0, so a cut stream ends quietly
//   with the output so far; the trailer is not read; a code that is not found ends its block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace velt {

using bytes = std::vector<std::uint8_t>;

// How compress() searches for repeats and codes them.
enum class zmode {
    // One block of fixed codes, repeats searched only at intervals: the own form's encoder,
    // whose exact output other installations read back. Fast, but keeps most of the input.
    fixed,
    // Lazy hash-chain search at every position; blocks with their own Huffman codes, split
    // where a cost estimate says so (fixed codes or stored where those are smaller). For
    // streams that ordinary readers take: PDF streams (text and images).
    dynamic,
    // The dynamic mode with a shallower search, for filtered picture rows (PNG image data),
    // which hold few long repeats.
    picture,
    // The dynamic mode with a deep search, for the packed rows of an indexed picture: a few
    // colours give small inputs of long, far repeats, where every byte saved counts.
    indexed,
};

// Why a decode failed.
enum class zfailure : std::uint8_t {
    none,
    blocktype,        // block type 3
    storedlength,     // a stored block's length and its complement disagree
    lengthcode,       // literal/length symbol 286 or 287
    distancecode,     // distance symbol 30 or 31
    distancetoofar,   // a distance before the start of the output
    outputbound,      // the output would pass the caller's bound
    outofmemory,
    // zlib form only:
    truncated,        // the input ends before the final block does, or before the checksum
    missingcode,      // bits that are no code of the block's tables
    checksum,         // the Adler-32 trailer does not match the output
    dictionary,       // the header asks for a preset dictionary
};
std::string_view zfailuretext(zfailure f);

struct zdecoded {
    std::optional<bytes> data;  // set exactly when failure is none
    zfailure failure = zfailure::none;
};

// Output bound of decode() for callers that give none: keeps a small hostile stream from
// expanding into gigabytes.
inline constexpr std::size_t kzdecodemaxoutput = std::size_t{256} << 20;

struct zcodec {
    // Encoder options (kept across calls).
    bool appendadler32 = true;       // off: four zero bytes in place of the checksum
    std::uint32_t searchinterval = 100;  // positions between match searches after a miss
    std::uint32_t timebudgetms = 1000;   // after this the interval becomes 1000

    // Unpacks a packed stream of either form under its rules (above), with the reason of a
    // failure. Failures are also logged with the module tag "zlib".
    zdecoded inflate(std::span<const std::uint8_t> in, std::size_t maxoutput = kzdecodemaxoutput) const;
    // The same for callers that need only the output.
    std::optional<bytes> decode(std::span<const std::uint8_t> in,
                                std::size_t maxoutput = kzdecodemaxoutput) const {
        return inflate(in, maxoutput).data;
    }

    // ownform selects the 0x00 0x04 marker, else the zlib header. The fixed mode gives nullopt
    // for empty input; the dynamic modes write a valid stream for it, and refuse the own form
    // (which exists only with fixed codes).
    std::optional<bytes> compress(std::span<const std::uint8_t> in, bool ownform,
                                  zmode mode = zmode::fixed) const;

private:
    std::optional<bytes> compressblock(std::span<const std::uint8_t> in, bool ownform) const;
    std::optional<bytes> compressdynamic(std::span<const std::uint8_t> in, zmode mode) const;
};

// True when the bytes start like a packed stream of either form.
bool ispacked(std::span<const std::uint8_t> data);

}  // namespace velt
