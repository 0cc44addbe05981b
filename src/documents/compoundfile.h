// OLE compound file writer: streams stored in 512-byte sectors (no mini stream), as many FAT sectors as
// they need, the header's DIFAT entries and extended DIFAT sectors beyond 109 FAT sectors.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velt {

constexpr uint32_t cf_nostream = 0xFFFFFFFF;  // no sibling or child

struct cfstream {
    std::u16string name;
    std::vector<uint8_t> data;
    // red-black tree links as directory entry numbers (the root entry is number 0)
    uint32_t left = cf_nostream, right = cf_nostream, child = cf_nostream;
};

constexpr size_t cf_sectorsize = 512;
constexpr size_t cf_ministreamcutoff = 4096;

// Streams are padded with zeros to the cutoff so that all of them live in regular sectors.
// rootchild is the directory entry the root entry points to.
std::vector<uint8_t> compoundfile(std::vector<cfstream> streams, uint32_t rootchild);

}  // namespace velt
