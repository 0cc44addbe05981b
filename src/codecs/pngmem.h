// pngmem: the program's own PNG writer and reader.
//
// Pixels are 0xAARRGGBB, rows from the top. The writers produce signature, IHDR (no interlace),
// one IDAT made by zcodec's dynamic mode, and IEND. An RGB picture of at most 256 colours is
// written indexed (PLTE, in the order the colours first appear) at the smallest bit depth that
// holds them (1, 2, 4 or 8), every row under filter None; any other as 8-bit RGB or RGBA, with
// each row under the filter (None, Sub, Up, Average, Paeth) whose output has the smallest sum of
// magnitudes. The writers keep their row buffers per thread between calls. The reader takes
// 8-bit RGB and RGBA, palette images of 1, 2, 4 and 8 bits (with tRNS) and 16-bit RGBA, all five
// row filters; anything else is refused with a log line.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "codecs/zcodec.h"

namespace velt {

struct pngpicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;  // width * height
    bool alpha = false;                 // the top bytes are meaningful
};

namespace pngmem {

// Widest rows the writers take (scan-line bytes including the filter byte).
inline constexpr std::size_t kmaxlinebytes = 100000;
inline constexpr std::size_t kmaxfilelinebytes = 30000;

// The PNG bytes, or nullopt when the size is unusable (empty, too wide, fewer pixels than
// width * height) or compression fails.
std::optional<bytes> savetomem(std::span<const std::uint32_t> pixels, int width, int height);
std::optional<bytes> savetomemalpha(std::span<const std::uint32_t> pixels, int width, int height);
// Writes the RGB PNG to a file (replacing it).
bool savetofile(std::span<const std::uint32_t> pixels, int width, int height,
                const std::string& path);
// An RGB image of that size, all white.
std::optional<bytes> white(int width, int height);

// Decodes PNG bytes; nullopt (and the refusal in the log) for anything it cannot read.
std::optional<pngpicture> load(std::span<const std::uint8_t> data);

}  // namespace pngmem
}  // namespace velt
