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
        if (!velt::pngmem::load(*im.png())) std::abort();
    }
    return 0;
}
