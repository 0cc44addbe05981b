// libFuzzer target: the PNG reader on any bytes, then the picture through the image
// operations that index pixels.
#include <cstdint>
#include <cstdlib>

#include "codecs/image.h"
#include "codecs/pngmem.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::optional<velt::pngpicture> pic = velt::pngmem::load({data, size});
    if (!pic) return 0;
    if (pic->pixels.size() != static_cast<std::size_t>(pic->width) * static_cast<std::size_t>(pic->height))
        std::abort();
    velt::image im;
    if (!im.loadraw(pic->pixels.data(), pic->width, pic->height)) return 0;
    if (static_cast<std::size_t>(im.width) * im.height <= 4096) {
        im.halve();
        im.scale(7, 5);
        // A picture of one row or column halves to nothing, which has no PNG; any other is
        // written (indexed or RGB) and reads back to the same colours.
        const std::optional<std::vector<std::uint8_t>> again = im.png();
        if (!again) {
            if (im.width > 0 && im.height > 0) std::abort();
            return 0;
        }
        const std::optional<velt::pngpicture> back = velt::pngmem::load(*again);
        if (!back || back->width != im.width || back->height != im.height) std::abort();
        for (std::size_t i = 0; i < im.pixels.size(); i++)
            if (back->pixels[i] != (im.pixels[i] & 0xFFFFFFu)) std::abort();
    }
    return 0;
}
