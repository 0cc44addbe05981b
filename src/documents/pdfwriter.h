// PDF 1.3 writer: turns a page description into a complete PDF file in memory.
//
// Objects: 1 catalogue, 2 outlines, 3 page tree, 4-16 the fonts F1-F13, then per page p (from 1)
// the page 17+3(p-1), its content stream and the stream's length object, then the image of
// slot s as object 17+3P+s. Each page draws all its text, then its images, then its lines.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velt {

// One image of the document's image table; pixels are 0xAARRGGBB, rows from the top.
struct pdfimage {
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
};

struct pdfinput {
    std::string_view description;
    double pageheight = 842;  // points, for placing images
    const std::vector<pdfimage>* images = nullptr;
    bool compress = true;
    // The document information: empty fields are left out of it.
    std::string_view title;         // UTF-8
    std::string_view producer;      // the program that made the file
    std::string_view creationdate;  // "D:YYYYMMDDHHmmSS"
};

std::vector<uint8_t> pdf_write(const pdfinput& in);

// A text as a PDF string: printable ASCII literally, anything else as UTF-16BE in hexadecimal.
std::string pdftextstring(std::string_view utf8);

}  // namespace velt
