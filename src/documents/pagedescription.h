// Page description: the composer's drawing operations as PostScript-like lines, with private
// comment lines for what the PDF writer needs (image placements, line geometry and colour).
// Coordinates are points from the bottom-left; callers pass top-down composer positions and
// the page height.
#pragma once

#include <string>
#include <string_view>

namespace velt {

class pagedescription {
public:
    void prologue(double widthpt, double heightpt);
    void landscape(double heightpt);
    void selectfont(std::string_view resolved, int size);
    void setcolour(int rgb);
    void drawline(double pageheight, double x1, double y1, double x2, double y2, double width, int rgb);
    // One-byte text at composer position (x, y) in a font of this size; a line feed starts another
    // group one size lower.
    void showtext(double pageheight, double x, double y, int size, std::string_view bytes);
    void placeimage(int slot, double x, double y, double w, double h);
    void newpage(int pagenumber);

    const std::string& text() const { return t_; }
    void clear() { t_.clear(); }

private:
    std::string t_;
};

}  // namespace velt
