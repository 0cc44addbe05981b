// libpng reading from and writing to memory, for the oracle tests and the benchmark.
#pragma once

#include <png.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace velt::testing {

struct pngmembuf {
    std::vector<std::uint8_t> data;
    std::size_t at = 0;
};

inline void pngmemwrite(png_structp png, png_bytep d, png_size_t n) {
    auto* m = static_cast<pngmembuf*>(png_get_io_ptr(png));
    m->data.insert(m->data.end(), d, d + n);
}
inline void pngmemflush(png_structp) {}
inline void pngmemread(png_structp png, png_bytep d, png_size_t n) {
    auto* m = static_cast<pngmembuf*>(png_get_io_ptr(png));
    if (m->at + n > m->data.size()) png_error(png, "read past end");
    std::memcpy(d, m->data.data() + m->at, n);
    m->at += n;
}

}  // namespace velt::testing
