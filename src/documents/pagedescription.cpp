/*
 * Appends drawing operations as text to one growing string, in call order. Fonts and colours stay
 * in force for the operations after them, so they have to be selected before the text they apply
 * to. Positions arrive measured from the top and are flipped with the page height as they are
 * written.
 */
#include "documents/pagedescription.h"

#include <cmath>

#include "foundation/text.h"

namespace velt {

void pagedescription::prologue(double widthpt, double heightpt) {
    t_ += "%!PS-Adobe-3.0\n";
    appendf(t_, "%%%%BoundingBox: 0 0 %d %d\n", static_cast<int>(std::lround(widthpt)),
           static_cast<int>(std::lround(heightpt)));
}

void pagedescription::landscape(double heightpt) {
    appendf(t_, "%%%%zr landscape\n/pagelevel save def\n%d 0 translate 90 rotate\n",
           static_cast<int>(std::lround(heightpt)));
}

void pagedescription::selectfont(std::string_view resolved, int size) {
    t_ += '/';
    t_ += resolved;
    appendf(t_, " /ISOfont ISOvec ReEncode /ISOfont findfont\n%d scalefont\nsetfont\n", size);
}

void pagedescription::setcolour(int rgb) {
    // Dividing by 256 writes a full channel of 255 as 0.996094, not 1.
    appendf(t_, "%f %f %f setrgbcolor\n", ((rgb >> 16) & 0xff) / 256.0, ((rgb >> 8) & 0xff) / 256.0, (rgb & 0xff) / 256.0);
}

void pagedescription::drawline(double ph, double x1, double y1, double x2, double y2, double width, int rgb) {
    appendf(t_, "newpath\n%f setlinewidth\n", width);
    appendf(t_, "%f %f moveto\n%f %f lineto\n", x1, ph - y1, x2, ph - y2);
    t_ += "stroke\n";
    appendf(t_, "%%%%drawline(%f %f %f %f %f %06x)\n", x1, ph - y1, x2, ph - y2, width, rgb & 0xffffff);
}

void pagedescription::showtext(double ph, double x, double y, int size, std::string_view bytes) {
    for (;;) {
        const size_t lf = bytes.find('\n');
        // The baseline lies one size below y: with ph 842, y 100 and size 12 it is written as 730.
        appendf(t_, "newpath\n%f %f moveto\n(", x, ph - y - size);
        for (char c : bytes.substr(0, lf)) {
            // Parentheses and backslashes would end or alter the PostScript string unless escaped.
            if (c == '(' || c == ')' || c == '\\') t_ += '\\';
            t_ += c;
        }
        t_ += ") show\n";
        if (lf == std::string_view::npos) break;
        bytes.remove_prefix(lf + 1);
        y += size;
    }
}

void pagedescription::placeimage(int slot, double x, double y, double w, double h) {
    appendf(t_, "%%%%image=%d,%f,%f,%f,%f\n", slot, x, y, w, h);
}

void pagedescription::newpage(int pagenumber) { appendf(t_, "\nshowpage\n%%%%Page: %d %d\n", pagenumber, pagenumber); }

}  // namespace velt
