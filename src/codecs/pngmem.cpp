#include "codecs/pngmem.h"

#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "codecs/checksums.h"
#include "foundation/files.h"
#include "foundation/log.h"

namespace velt::pngmem {

namespace {

const logmodule log_{"png "};

constexpr std::uint8_t ksignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
constexpr std::size_t kcheckedsignature = 6;  // the last two signature bytes are not checked
constexpr std::size_t kminfile = 20;
constexpr std::size_t kiendfirst = 5;  // "IEND" must start this many bytes from the end ...
constexpr std::size_t kiendlast = 20;  // ... up to this many
constexpr std::size_t kihdrbytes = 13;
constexpr std::size_t kpaletteentries = 256;
constexpr std::size_t ktrnsbytes = 256;
constexpr std::size_t kmaxbytesperpixel = 8;

// ---------------------------------------------------------------- writing

void put32(bytes& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void putchunk(bytes& out, const char* type, std::span<const std::uint8_t> data) {
    put32(out, static_cast<std::uint32_t>(data.size()));
    std::size_t typeat = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    put32(out, crc32(std::span(out).subspan(typeat)));
}

std::optional<bytes> encoderows(std::span<const std::uint32_t> pixels, int width, int height,
                               bool alpha, std::size_t maxline);

std::optional<bytes> encode(std::span<const std::uint32_t> pixels, int width, int height,
                            bool alpha, std::size_t maxline) {
    try {
        return encoderows(pixels, width, height, alpha, maxline);
    } catch (const std::bad_alloc&) {
        log_("error: out of memory saving %dx%d", width, height);
        return std::nullopt;
    }
}

// Row buffers kept per thread across calls, so that a page full of pictures does not allocate
// and clear them for each one; a buffer grown past kkeptraw is given back after its picture.
struct rowscratch {
    bytes raw;     // filter byte + filtered row, for every row
    bytes lines;   // the previous and the current row, unfiltered
    bytes trial;   // the row under each filter but None
};
constexpr std::size_t kkeptraw = std::size_t{2} << 20;
constexpr int kfilters = 5;  // None, Sub, Up, Average, Paeth

rowscratch& scratch() {
    thread_local rowscratch s;
    return s;
}

// A filtered byte read as a signed value, by magnitude: summed over a row, the usual guess at
// which filter leaves the row easiest to compress.
inline std::uint32_t magnitude(std::uint8_t v) { return v < 128 ? v : 256u - v; }

// The sum of magnitude() over a row: the filter choice's main cost, so sixteen bytes at a time
// where the processor allows (min(v, -v) is the magnitude; the byte sums add up eight at once).
std::uint32_t magnitudes(const std::uint8_t* v, std::size_t n) {
    std::size_t i = 0;
    std::uint32_t sum = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    __m128i acc = zero;
    for (; i + 16 <= n; i += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + i));
        acc = _mm_add_epi64(acc, _mm_sad_epu8(_mm_min_epu8(x, _mm_sub_epi8(zero, x)), zero));
    }
    sum = static_cast<std::uint32_t>(_mm_cvtsi128_si32(acc)) +
          static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_unpackhi_epi64(acc, acc)));
#endif
    for (; i < n; i++) sum += magnitude(v[i]);
    return sum;
}

// The Paeth predictor without branches, so that the row loop vectorizes.
inline int paethpredict(int a, int b, int c) {
    const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// Writes the row under the filter whose output has the smallest sum of magnitudes; returns
// the filter type. Each filter is one plain loop over the row.
int filterrow(const std::uint8_t* cur, const std::uint8_t* prev, std::size_t n, std::size_t bpp,
              std::uint8_t* trial, std::uint8_t* out) {
    std::uint8_t* sub = trial;
    std::uint8_t* up = trial + n;
    std::uint8_t* avg = trial + 2 * n;
    std::uint8_t* pae = trial + 3 * n;
    std::uint32_t sums[kfilters] = {};
    for (std::size_t i = 0; i < bpp; i++) {
        sub[i] = cur[i];
        avg[i] = static_cast<std::uint8_t>(cur[i] - (prev[i] >> 1));
        pae[i] = static_cast<std::uint8_t>(cur[i] - prev[i]);  // Paeth of (0, above, 0) is above
    }
    for (std::size_t i = bpp; i < n; i++) sub[i] = static_cast<std::uint8_t>(cur[i] - cur[i - bpp]);
    for (std::size_t i = 0; i < n; i++) up[i] = static_cast<std::uint8_t>(cur[i] - prev[i]);
    for (std::size_t i = bpp; i < n; i++)
        avg[i] = static_cast<std::uint8_t>(cur[i] - ((cur[i - bpp] + prev[i]) >> 1));
    for (std::size_t i = bpp; i < n; i++)
        pae[i] = static_cast<std::uint8_t>(cur[i] - paethpredict(cur[i - bpp], prev[i], prev[i - bpp]));
    const std::uint8_t* rows[kfilters] = {cur, sub, up, avg, pae};
    for (int f = 0; f < kfilters; f++) sums[f] = magnitudes(rows[f], n);
    int best = 0;
    for (int f = 1; f < kfilters; f++)
        if (sums[f] < sums[best]) best = f;
    std::memcpy(out, rows[best], n);
    return best;
}

// The colours of an RGB picture that has at most 256, in the order they first appear, and each
// pixel's index among them; nothing when it has more.
struct palettepicture {
    std::uint32_t colours[kpaletteentries] = {};
    int count = 0;
    int depth = 8;  // the smallest of 1, 2, 4, 8 that holds count
};

class colourindex {
public:
    // Returns the colour's index, adding it when new; -1 once a 257th colour comes.
    int find(std::uint32_t rgb, palettepicture& p) {
        std::size_t h = (rgb * 2654435761u) >> (32 - kbits);
        while (true) {
            if (slots_[h].used == 0) {
                if (p.count == static_cast<int>(kpaletteentries)) return -1;
                slots_[h] = {rgb, static_cast<std::uint8_t>(p.count), 1};
                p.colours[p.count] = rgb;
                return p.count++;
            }
            if (slots_[h].rgb == rgb) return slots_[h].index;
            h = (h + 1) & (kslots - 1);
        }
    }

private:
    static constexpr int kbits = 10;  // four slots a colour: short probes
    static constexpr std::size_t kslots = std::size_t{1} << kbits;
    struct slot {
        std::uint32_t rgb;
        std::uint8_t index;
        std::uint8_t used;
    };
    slot slots_[kslots] = {};
};

// Fills `indices` (one byte a pixel) and the palette; false for a picture of more colours.
bool findpalette(std::span<const std::uint32_t> pixels, std::size_t count, palettepicture& p,
                 bytes& indices) {
    colourindex index;
    indices.resize(count);
    std::uint32_t last = 0;
    int lastindex = -1;
    for (std::size_t i = 0; i < count; i++) {
        const std::uint32_t rgb = pixels[i] & 0xFFFFFFu;
        if (rgb != last || lastindex < 0) {
            lastindex = index.find(rgb, p);
            if (lastindex < 0) return false;
            last = rgb;
        }
        indices[i] = static_cast<std::uint8_t>(lastindex);
    }
    p.depth = p.count <= 2 ? 1 : p.count <= 4 ? 2 : p.count <= 16 ? 4 : 8;
    return true;
}

void putihdr(bytes& out, std::size_t w, std::size_t h, int depth, int colourtype) {
    std::uint8_t ihdr[kihdrbytes] = {};
    for (int i = 0; i < 4; i++) {
        ihdr[i] = static_cast<std::uint8_t>(w >> (24 - 8 * i));
        ihdr[4 + i] = static_cast<std::uint8_t>(h >> (24 - 8 * i));
    }
    ihdr[8] = static_cast<std::uint8_t>(depth);
    ihdr[9] = static_cast<std::uint8_t>(colourtype);
    putchunk(out, "IHDR", ihdr);
}

// An indexed picture: the rows packed at the palette's depth, each under filter None (filters
// predict sample values, which indices are not: libpng's rule for palettes too).
std::optional<bytes> encodepalette(const palettepicture& p, const bytes& indices, std::size_t w,
                                   std::size_t h) {
    const std::size_t depth = static_cast<std::size_t>(p.depth);
    const std::size_t rowbytes = (w * depth + 7) / 8, rawbytes = (rowbytes + 1) * h;
    rowscratch& s = scratch();
    if (s.raw.size() < rawbytes) s.raw.resize(rawbytes);
    std::uint8_t* r = s.raw.data();
    const std::size_t perbyte = 8 / depth;
    for (std::size_t y = 0; y < h; y++) {
        *r++ = 0;
        const std::uint8_t* in = indices.data() + y * w;
        if (depth == 8) {
            std::memcpy(r, in, w);
        } else {
            std::memset(r, 0, rowbytes);
            for (std::size_t x = 0; x < w; x++)
                r[x / perbyte] |= static_cast<std::uint8_t>(in[x] << (8 - depth * (x % perbyte + 1)));
        }
        r += rowbytes;
    }
    const std::span<const std::uint8_t> raw(s.raw.data(), rawbytes);
    std::optional<bytes> idat = zcodec{}.compress(raw, false, zmode::indexed);
    if (s.raw.size() > kkeptraw) bytes().swap(s.raw);
    if (!idat) return std::nullopt;

    bytes out;
    out.reserve(idat->size() + 3 * static_cast<std::size_t>(p.count) + 76);
    out.insert(out.end(), ksignature, ksignature + 8);
    putihdr(out, w, h, p.depth, 3);
    std::uint8_t plte[3 * kpaletteentries];
    for (int i = 0; i < p.count; i++) {
        plte[3 * i] = static_cast<std::uint8_t>(p.colours[i] >> 16);
        plte[3 * i + 1] = static_cast<std::uint8_t>(p.colours[i] >> 8);
        plte[3 * i + 2] = static_cast<std::uint8_t>(p.colours[i]);
    }
    putchunk(out, "PLTE", std::span<const std::uint8_t>(plte, 3 * static_cast<std::size_t>(p.count)));
    putchunk(out, "IDAT", *idat);
    putchunk(out, "IEND", {});
    return out;
}

std::optional<bytes> encoderows(std::span<const std::uint32_t> pixels, int width, int height,
                               bool alpha, std::size_t maxline) {
    std::size_t bpp = alpha ? 4 : 3;
    if (width <= 0 || height <= 0) {
        log_("error: cannot save an image of %dx%d", width, height);
        return std::nullopt;
    }
    std::size_t w = static_cast<std::size_t>(width), h = static_cast<std::size_t>(height);
    if (w * bpp + 1 > maxline) {
        log_("error: %d pixels per row are too many", width);
        return std::nullopt;
    }
    if (pixels.size() < w * h) {
        log_("error: %zu pixels for %dx%d", pixels.size(), width, height);
        return std::nullopt;
    }
    if (!alpha) {
        // Diagrams, the display and screenshots hold a few colours: an index a pixel, at the
        // smallest depth that holds them, is a fraction of three bytes.
        thread_local bytes indices;
        palettepicture palette;
        const bool indexed = findpalette(pixels, w * h, palette, indices);
        std::optional<bytes> png;
        if (indexed) png = encodepalette(palette, indices, w, h);
        if (indices.size() > kkeptraw) bytes().swap(indices);
        if (indexed) return png;
    }
    const std::size_t rowbytes = w * bpp, rawbytes = (rowbytes + 1) * h;
    rowscratch& s = scratch();
    if (s.raw.size() < rawbytes) s.raw.resize(rawbytes);
    if (s.lines.size() < 2 * rowbytes) s.lines.resize(2 * rowbytes);
    if (s.trial.size() < (kfilters - 1) * rowbytes) s.trial.resize((kfilters - 1) * rowbytes);
    std::uint8_t* prev = s.lines.data();
    std::uint8_t* cur = prev + rowbytes;
    std::memset(prev, 0, rowbytes);  // the row above the first counts as 0
    std::uint8_t* r = s.raw.data();
    for (std::size_t y = 0; y < h; y++) {
        const std::uint32_t* row = pixels.data() + y * w;
        std::uint8_t* c = cur;
        for (std::size_t x = 0; x < w; x++) {
            std::uint32_t px = row[x];
            *c++ = static_cast<std::uint8_t>(px >> 16);
            *c++ = static_cast<std::uint8_t>(px >> 8);
            *c++ = static_cast<std::uint8_t>(px);
            if (alpha) *c++ = static_cast<std::uint8_t>(px >> 24);
        }
        *r = static_cast<std::uint8_t>(filterrow(cur, prev, rowbytes, bpp, s.trial.data(), r + 1));
        r += rowbytes + 1;
        std::swap(prev, cur);
    }
    const std::span<const std::uint8_t> raw(s.raw.data(), rawbytes);
    std::optional<bytes> idat = zcodec{}.compress(raw, false, zmode::picture);
    if (s.raw.size() > kkeptraw) bytes().swap(s.raw);
    if (!idat) return std::nullopt;

    bytes out;
    out.reserve(idat->size() + 64);
    out.insert(out.end(), ksignature, ksignature + 8);
    putihdr(out, w, h, 8, alpha ? 6 : 2);
    putchunk(out, "IDAT", *idat);
    putchunk(out, "IEND", {});
    return out;
}

// ---------------------------------------------------------------- reading

std::uint32_t get32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

struct chunks {
    std::uint8_t ihdr[kihdrbytes] = {};
    std::uint32_t palette[kpaletteentries] = {};
    std::uint8_t trns[ktrnsbytes] = {};
    std::size_t trnslength = 0;
    bool hastrns = false;
    bytes idat;
};

bool scan(std::span<const std::uint8_t> data, chunks& c) {
    const std::size_t n = data.size();
    bool iend = false;
    for (std::size_t back = kiendfirst; n >= kminfile && back <= kiendlast && !iend; back++)
        iend = std::memcmp(data.data() + n - back, "IEND", 4) == 0;
    if (!iend) {
        log_("could not read");
        return false;
    }
    if (std::memcmp(data.data(), ksignature, kcheckedsignature) != 0) {
        log_("header error ");
        return false;
    }
    std::size_t pos = sizeof ksignature;
    while (pos + 8 <= n) {
        std::size_t length = get32(data.data() + pos);
        const std::uint8_t* type = data.data() + pos + 4;
        std::size_t at = pos + 8;
        // A chunk longer than the rest of the input is cut at its end.
        std::size_t avail = length < n - at ? length : n - at;
        const std::uint8_t* d = data.data() + at;
        if (std::memcmp(type, "IHDR", 4) == 0) {
            std::memcpy(c.ihdr, d, avail < kihdrbytes ? avail : kihdrbytes);
        } else if (std::memcmp(type, "PLTE", 4) == 0) {
            std::size_t entries = avail / 3 < kpaletteentries ? avail / 3 : kpaletteentries;
            for (std::size_t i = 0; i < entries; i++)
                c.palette[i] = std::uint32_t{d[3 * i]} << 16 | d[3 * i + 1] << 8 | d[3 * i + 2];
        } else if (std::memcmp(type, "tRNS", 4) == 0) {
            c.trnslength = avail < ktrnsbytes ? avail : ktrnsbytes;
            std::memcpy(c.trns, d, c.trnslength);
            c.hastrns = true;
        } else if (std::memcmp(type, "IDAT", 4) == 0) {
            c.idat.insert(c.idat.end(), d, d + avail);
        }
        if (avail < length) break;
        pos = at + length + 4;  // data and CRC (not checked)
    }
    return true;
}

// Undoes the row filters in place; returns the failing filter type and row, or -1.
struct filterfault {
    int type = -1;
    int row = 0;
};
filterfault unfilter(std::uint8_t* data, std::size_t rowbytes, std::size_t rows, std::size_t bpp) {
    const std::uint8_t* prev = nullptr;
    for (std::size_t y = 0; y < rows; y++) {
        std::uint8_t* line = data + y * (rowbytes + 1);
        int type = line[0];
        std::uint8_t* px = line + 1;
        switch (type) {
            case 0:
                break;
            case 1:
                for (std::size_t i = bpp; i < rowbytes; i++) px[i] += px[i - bpp];
                break;
            case 2:
                if (prev)
                    for (std::size_t i = 0; i < rowbytes; i++) px[i] += prev[i];
                break;
            case 3:
                for (std::size_t i = 0; i < rowbytes; i++) {
                    int left = i >= bpp ? px[i - bpp] : 0;
                    int up = prev ? prev[i] : 0;
                    px[i] = static_cast<std::uint8_t>(px[i] + ((left + up) >> 1));
                }
                break;
            case 4:
                for (std::size_t i = 0; i < rowbytes; i++) {
                    int left = i >= bpp ? px[i - bpp] : 0;
                    int up = prev ? prev[i] : 0;
                    int upleft = prev && i >= bpp ? prev[i - bpp] : 0;
                    px[i] = static_cast<std::uint8_t>(px[i] + paethpredict(left, up, upleft));
                }
                break;
            default:
                return {type, static_cast<int>(y)};
        }
        prev = px;
    }
    return {};
}

}  // namespace

static std::optional<pngpicture> decode(std::span<const std::uint8_t> data);

std::optional<bytes> savetomem(std::span<const std::uint32_t> pixels, int width, int height) {
    return encode(pixels, width, height, false, kmaxlinebytes);
}

std::optional<bytes> savetomemalpha(std::span<const std::uint32_t> pixels, int width, int height) {
    return encode(pixels, width, height, true, kmaxlinebytes);
}

bool savetofile(std::span<const std::uint32_t> pixels, int width, int height,
                const std::string& path) {
    std::optional<bytes> png = encode(pixels, width, height, false, kmaxfilelinebytes);
    if (!png) return false;
    // Written through a temporary file and a rename: a reader never sees half a picture.
    if (!savefile(path, std::string_view(reinterpret_cast<const char*>(png->data()), png->size()))) {
        log_("error writing %s", path.c_str());
        return false;
    }
    return true;
}

std::optional<bytes> white(int width, int height) {
    if (width <= 0 || height <= 0) return encode({}, width, height, false, kmaxlinebytes);
    std::vector<std::uint32_t> px(static_cast<std::size_t>(width) * static_cast<std::size_t>(height),
                                  0xFFFFFFFFu);
    return encode(px, width, height, false, kmaxlinebytes);
}

std::optional<pngpicture> load(std::span<const std::uint8_t> data) {
    try {
        return decode(data);
    } catch (const std::bad_alloc&) {
        log_("error: out of memory loading %zu bytes", data.size());
        return std::nullopt;
    }
}

namespace {

// The picture as IHDR gives it, and the sizes of its rows as the decoder reads them.
struct imagelayout {
    std::size_t w = 0, h = 0;
    int depth = 0, colour = 0;
    bool interlaced = false;
    std::size_t bpp = 0;       // bytes a pixel, as the row filters count them; 0: not read
    std::size_t bits = 0;      // bits a pixel
    std::size_t rowbytes = 0;  // a row without its filter byte
    std::size_t needed = 0;    // every row with its filter byte
};

imagelayout layoutof(const chunks& c) {
    imagelayout l;
    l.w = get32(c.ihdr) & 0xFFFF, l.h = get32(c.ihdr + 4) & 0xFFFF;
    l.depth = c.ihdr[8], l.colour = c.ihdr[9];
    l.interlaced = c.ihdr[12] != 0;
    if (l.depth == 8)
        l.bpp = l.colour == 2 ? 3 : l.colour == 3 ? 1 : l.colour == 6 ? 4 : 0;
    else if (l.colour == 6 && l.depth == 16)
        l.bpp = 8;
    else if (l.colour == 3 && (l.depth == 1 || l.depth == 2 || l.depth == 4))
        l.bpp = 1;  // several indices a byte: filters work on whole bytes
    l.bits = l.colour == 3 ? static_cast<std::size_t>(l.depth) : 8 * l.bpp;
    l.rowbytes = (l.w * l.bits + 7) / 8;
    l.needed = l.rowbytes * l.h + l.h;
    return l;
}

// tRNS gives the palette's first entries their alpha; the others stay opaque.
void applytransparency(chunks& c) {
    if (!c.hastrns) return;
    for (std::uint32_t& entry : c.palette) entry |= 0xFF000000u;
    for (std::size_t i = 0; i < c.trnslength; i++)
        c.palette[i] = (c.palette[i] & 0xFFFFFF) | std::uint32_t{c.trns[i]} << 24;
}

// False, with the log line, for a picture the decoder does not read or whose data is short.
bool readable(const imagelayout& l, std::size_t rawsize) {
    if (l.bpp == 0) {
        if (l.depth == 8)
            log_("  datatype %d not yet supported :(", l.colour);
        else
            log_("  datatype (16 Bit) %d not yet supported :(", l.colour);
        return false;
    }
    if (l.interlaced) {
        log_("  interlaced not yet supported :(");
        return false;
    }
    if (l.w == 0 || l.h == 0) {
        log_("  error size %dx%d", static_cast<int>(l.w), static_cast<int>(l.h));
        return false;
    }
    if (rawsize < l.needed) {
        log_("  error memsize %u %dx%d => %d", static_cast<unsigned>(rawsize), static_cast<int>(l.w),
             static_cast<int>(l.h), static_cast<int>(l.needed));
        return false;
    }
    return true;
}

void logfilterfault(const filterfault& fault, const imagelayout& l) {
    if (l.bpp == 1)
        log_("  unknown filter1 %d", fault.type);
    else if (l.bpp == 3)
        log_("  unknown filter2 %d y=%d %dx%d", fault.type, fault.row, static_cast<int>(l.w), static_cast<int>(l.h));
    else if (l.bpp == 4)
        log_("  unknown filter3 %d", fault.type);
    else
        log_("  unknown filter4 %d (y=%d)", fault.type, fault.row);
}

// The unfiltered rows as 0xAARRGGBB pixels.
void expandrows(const std::uint8_t* raw, const imagelayout& l, const std::uint32_t* palette, std::uint32_t* out) {
    const std::size_t bits = l.bits, bpp = l.bpp;
    for (std::size_t y = 0; y < l.h; y++) {
        const std::uint8_t* s = raw + y * (l.rowbytes + 1) + 1;
        if (l.colour == 3 && l.depth < 8) {
            const std::size_t perbyte = 8 / bits, mask = (std::size_t{1} << bits) - 1;
            for (std::size_t x = 0; x < l.w; x++)
                *out++ = palette[(s[x / perbyte] >> (8 - bits * (x % perbyte + 1))) & mask];
            continue;
        }
        for (std::size_t x = 0; x < l.w; x++, s += bpp) {
            switch (bpp) {
                case 1:
                    *out++ = palette[s[0]];
                    break;
                case 3:
                    *out++ = std::uint32_t{s[0]} << 16 | s[1] << 8 | s[2];
                    break;
                case 4:
                    *out++ = std::uint32_t{s[3]} << 24 | std::uint32_t{s[0]} << 16 | s[1] << 8 | s[2];
                    break;
                default:  // 16-bit samples: the high bytes
                    *out++ = std::uint32_t{s[6]} << 24 | std::uint32_t{s[0]} << 16 | s[2] << 8 | s[4];
                    break;
            }
        }
    }
}

}  // namespace

static std::optional<pngpicture> decode(std::span<const std::uint8_t> data) {
    if (data.data() == nullptr) {
        log_("pngmem.load: mf=NULL!!!");
        return std::nullopt;
    }
    if (data.empty()) {
        log_("pngmem.load: l=0!!!");
        return std::nullopt;
    }
    chunks c;
    if (!scan(data, c)) return std::nullopt;
    const imagelayout l = layoutof(c);
    applytransparency(c);

    // Data the decoder accepts: exactly what the image needs; for the formats refused below a
    // bound that lets them reach their own message (interlaced rows carry extra filter bytes).
    const std::size_t bound = l.bpp && !l.interlaced ? l.needed : l.w * l.h * kmaxbytesperpixel + 3 * l.h + 64;
    std::optional<bytes> raw = zcodec{}.decode(c.idat, bound);
    if (!raw) {
        log_("pngmem.load: could not decompress!!! l=%d len=%d idatlen=%d",
             static_cast<int>(data.size()), static_cast<int>(c.idat.size()),
             static_cast<int>(c.idat.size()));
        return std::nullopt;
    }
    bool error = !readable(l, raw->size());
    if (!error) {
        const filterfault fault = unfilter(raw->data(), l.rowbytes, l.h, l.bpp);
        if (fault.type >= 0) {
            logfilterfault(fault, l);
            error = true;
        }
    }
    if (error) {
        log_("  ERROR");
        return std::nullopt;
    }

    pngpicture pic;
    pic.width = static_cast<int>(l.w);
    pic.height = static_cast<int>(l.h);
    pic.alpha = l.bpp == 4 || l.bpp == 8 || (l.bpp == 1 && c.hastrns);
    pic.pixels.resize(l.w * l.h);
    expandrows(raw->data(), l, c.palette, pic.pixels.data());
    return pic;
}

}  // namespace velt::pngmem
