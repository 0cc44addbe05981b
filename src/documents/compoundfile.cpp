// Format notes: header (512 bytes) then sectors numbered from 0. The FAT maps each sector to the next
// of its chain; its own sectors are marked FATSECT, extended DIFAT sectors DIFSECT. The header lists
// the first 109 FAT sectors, each DIFAT sector 127 more and the next DIFAT sector in its last entry.
#include "documents/compoundfile.h"

#include <algorithm>

#include "documents/bytewriter.h"
#include "foundation/log.h"

namespace velt {

namespace {

const logmodule log_{"mcdf"};

constexpr uint32_t freesect = 0xFFFFFFFF, endofchain = 0xFFFFFFFE, fatsect = 0xFFFFFFFD, difsect = 0xFFFFFFFC;
constexpr size_t perfat = cf_sectorsize / 4;  // FAT entries per sector
constexpr size_t headerdifat = 109;
constexpr size_t perdifat = perfat - 1;  // the last entry chains to the next DIFAT sector
constexpr size_t direntrysize = 128;

// Rounds up: 4096 bytes take 8 sectors, 4097 take 9.
size_t sectorsfor(size_t bytes) { return (bytes + cf_sectorsize - 1) / cf_sectorsize; }

// Writes exactly 128 bytes, so an entry's number gives its position. The name may hold at most 31
// units, as its 64-byte field includes the terminator, which the length written after it counts
// too.
void direntry(bytewriter& d, const std::u16string& name, unsigned type, uint32_t left, uint32_t right,
              uint32_t child, uint32_t start, uint32_t size) {
    for (char16_t c : name) d.u16(c);
    d.zeros(64 - name.size() * 2);
    d.u16(static_cast<unsigned>((name.size() + 1) * 2));
    d.u8(type);
    d.u8(1);  // black
    d.u32(left);
    d.u32(right);
    d.u32(child);
    d.zeros(16 + 4 + 8 + 8);  // class id, state, creation and change times
    d.u32(start);
    d.u32(size);
    d.u32(0);
}

}  // namespace

// Fixes the sector layout first, then fills the FAT, then writes header and sectors in the same
// order: streams, FAT, DIFAT, directory. The sector numbers hold only while both orders agree;
// sector n starts at byte (n + 1) * 512.
std::vector<uint8_t> compoundfile(std::vector<cfstream> streams, uint32_t rootchild) {
    size_t datasectors = 0;
    for (cfstream& s : streams) {
        // The padding becomes part of the stream: 100 bytes of data are listed as 4096 in the
        // directory. It also leaves no stream without a sector.
        if (s.data.size() < cf_ministreamcutoff) s.data.resize(cf_ministreamcutoff, 0);
        datasectors += sectorsfor(s.data.size());
    }
    const size_t dirsectors = sectorsfor((streams.size() + 1) * direntrysize);
    // The FAT has to cover its own and the DIFAT's sectors, so its size is raised until it fits.
    // With 127 data sectors and 1 directory sector, one FAT sector makes 129 in total, above 128;
    // two make 130 and fit.
    size_t nfat = 1, ndifat = 0;
    for (;;) {
        const size_t total = datasectors + nfat + ndifat + dirsectors;
        if (nfat * perfat >= total) break;
        nfat = (total + perfat - 1) / perfat;
        ndifat = nfat > headerdifat ? (nfat - headerdifat + perdifat - 1) / perdifat : 0;
    }
    const uint32_t firstfat = static_cast<uint32_t>(datasectors);
    const uint32_t firstdifat = static_cast<uint32_t>(firstfat + nfat);
    const uint32_t firstdir = static_cast<uint32_t>(firstdifat + ndifat);
    const size_t total = firstdir + dirsectors;

    std::vector<uint32_t> fat(nfat * perfat, freesect);
    std::vector<uint32_t> starts;
    uint32_t next = 0;
    for (const cfstream& s : streams) {
        const size_t n = sectorsfor(s.data.size());
        starts.push_back(next);
        for (size_t i = 0; i < n; i++, next++) fat[next] = i + 1 < n ? next + 1 : endofchain;
    }
    for (size_t i = 0; i < nfat; i++) fat[firstfat + i] = fatsect;
    for (size_t i = 0; i < ndifat; i++) fat[firstdifat + i] = difsect;
    for (size_t i = 0; i < dirsectors; i++) fat[firstdir + i] = i + 1 < dirsectors ? firstdir + i + 1 : endofchain;

    bytewriter out;
    out.bytes().reserve(cf_sectorsize * (total + 1));
    out.hex("d0cf11e0a1b11ae1");
    out.zeros(16);
    out.u16(0x003E);
    out.u16(3);
    out.hex("feff");
    // Sector size as a power of two: 9 gives the 512 of cf_sectorsize and must change with it.
    out.u16(9);
    out.u16(6);
    out.zeros(10);
    out.u32(static_cast<uint32_t>(nfat));
    out.u32(firstdir);
    out.u32(0);
    out.u32(cf_ministreamcutoff);
    out.u32(endofchain);  // no mini FAT
    out.u32(0);
    out.u32(ndifat ? firstdifat : endofchain);
    out.u32(static_cast<uint32_t>(ndifat));
    for (size_t i = 0; i < headerdifat; i++) out.u32(i < nfat ? static_cast<uint32_t>(firstfat + i) : freesect);

    for (const cfstream& s : streams) {
        out.raw(s.data.data(), s.data.size());
        out.zeros(sectorsfor(s.data.size()) * cf_sectorsize - s.data.size());
    }
    for (uint32_t e : fat) out.u32(e);
    for (size_t d = 0; d < ndifat; d++) {
        for (size_t i = 0; i < perdifat; i++) {
            // The header holds FAT sectors 0 to 108, so the first DIFAT sector starts at 109 and
            // the second at 236.
            const size_t f = headerdifat + d * perdifat + i;
            out.u32(f < nfat ? static_cast<uint32_t>(firstfat + f) : freesect);
        }
        out.u32(d + 1 < ndifat ? static_cast<uint32_t>(firstdifat + d + 1) : endofchain);
    }
    const size_t dirpos = out.size();
    // Without a mini stream the root has no chain and size 0. Entry numbers follow the order of
    // writing: streams[i] becomes entry i + 1, the number that left, right and rootchild use.
    direntry(out, u"Root Entry", 5, cf_nostream, cf_nostream, rootchild, endofchain, 0);
    for (size_t i = 0; i < streams.size(); i++)
        direntry(out, streams[i].name, 2, streams[i].left, streams[i].right, streams[i].child, starts[i],
                 static_cast<uint32_t>(streams[i].data.size()));
    out.zeros(dirpos + dirsectors * cf_sectorsize - out.size());

    log_("sectors=%d shortsecs=%d", static_cast<int>(total), 0);
    // bytes() returns an lvalue reference; without the move the whole file would be copied.
    return std::move(out.bytes());
}

}  // namespace velt
