// Glyphs through GDI: a non-antialiased font selected into a memory device context, one
// character at a time drawn white on black into a small DIB section and copied out.
#include "platform/fontraster.h"

#include "platform/win32util.h"

#include <algorithm>
#include <cwctype>

namespace velt::platform {

namespace {

bool sameface(const std::wstring& a, std::string_view b) {
    const std::wstring wb = win32::widen(b);
    if (a.size() != wb.size()) return false;
    for (size_t i = 0; i < a.size(); i++)
        if (std::towlower(a[i]) != std::towlower(wb[i])) return false;
    return true;
}

// One memory device context serves the font for its whole life, with the font and a private bitmap
// of one cell selected into it. open sets both up, charwidth asks the context, and draw writes
// into the cell and copies the ink from there.
class gdifont final : public rasterfont {
public:
    ~gdifont() override {
        if (dc_) {
            // GDI objects should not be deleted while selected, so the font is swapped out and the
            // context deleted, which lets go of the cell, before both are deleted.
            if (old_) SelectObject(dc_, old_);
            DeleteDC(dc_);
        }
        if (font_) DeleteObject(font_);
        if (cell_) DeleteObject(cell_);
    }

    bool open(std::string_view face, int height, bool bold, bool italic) {
        // LF_FACESIZE counts the closing zero, so one character less is kept.
        const std::wstring name = win32::widen(face).substr(0, LF_FACESIZE - 1);
        // A negative height asks for the em height, a positive one would mean the whole cell: 16
        // is passed as -16, and 0 or less becomes -1.
        font_ = CreateFontW(-std::max(height, 1), 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, italic, FALSE, FALSE,
                            DEFAULT_CHARSET, OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS, NONANTIALIASED_QUALITY,
                            DEFAULT_PITCH | FF_DONTCARE, name.c_str());
        if (!font_) return false;
        dc_ = CreateCompatibleDC(nullptr);
        if (!dc_) return false;
        old_ = SelectObject(dc_, font_);
        TEXTMETRICW tm {};
        if (!GetTextMetricsW(dc_, &tm)) return false;
        metrics_.height = tm.tmHeight;
        metrics_.ascent = tm.tmAscent;
        metrics_.descent = tm.tmDescent;
        metrics_.maxcharwidth = tm.tmMaxCharWidth;
        metrics_.overhang = tm.tmOverhang;
        wchar_t chosen[LF_FACESIZE] = {};
        GetTextFaceW(dc_, LF_FACESIZE, chosen);
        family_ = win32::narrow(chosen);
        // GDI puts another face in place of one it does not have instead of failing, so only the
        // name read back from the context shows the substitution.
        fellback_ = !sameface(chosen, face);
        // One cell wide enough for any character of the font, with room for overhangs.
        cellw_ = std::max(1, metrics_.maxcharwidth * 2 + metrics_.overhang + 2);
        cellh_ = std::max(1, metrics_.height);
        BITMAPINFO bi {};
        bi.bmiHeader.biSize = sizeof bi.bmiHeader;
        bi.bmiHeader.biWidth = cellw_;
        bi.bmiHeader.biHeight = -cellh_;  // top-down
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        bi.bmiHeader.biCompression = BI_RGB;
        // The pixel memory belongs to the bitmap and goes with it. At 32 bits a pixel the rows
        // have no padding, so row * cellw_ + col finds a pixel.
        cell_ = CreateDIBSection(dc_, &bi, DIB_RGB_COLORS, reinterpret_cast<void**>(&cellbits_), nullptr, 0);
        if (!cell_ || !cellbits_) return false;
        SelectObject(dc_, cell_);
        SetTextColor(dc_, RGB(255, 255, 255));
        SetBkColor(dc_, RGB(0, 0, 0));
        SetBkMode(dc_, OPAQUE);
        SetTextAlign(dc_, TA_TOP | TA_LEFT | TA_NOUPDATECP);
        return true;
    }

    const std::string& family() const override { return family_; }
    bool fellback() const override { return fellback_; }
    fontmetrics metrics() const override { return metrics_; }

    int charwidth(uint32_t code) override {
        if (code > 0xFFFF || !has(code)) return 0;
        INT width = 0;
        return GetCharWidth32W(dc_, code, code, &width) ? width : 0;
    }

    bool draw(uint32_t code, bool oem, uint32_t* bits, int w, int h, int x, int y) override {
        if (oem) code = oemtounicode(code);
        if (code > 0xFFFF) return false;
        // The cell is shared by all draws: without clearing it, ink of the previous character
        // outside the new one's box would be copied too.
        std::fill(cellbits_, cellbits_ + static_cast<size_t>(cellw_) * cellh_, 0u);
        const wchar_t c = static_cast<wchar_t>(code);
        if (!TextOutW(dc_, 0, 0, &c, 1)) return false;
        // GDI may batch its drawing, so it must be finished before the pixels are read directly.
        GdiFlush();
        for (int row = 0; row < cellh_; ++row) {
            // The text is aligned to the cell's top, so row 0 belongs at y without using the
            // ascent; with y -3 the first three rows are skipped.
            const int py = y + row;
            if (py < 0 || py >= h) continue;
            for (int col = 0; col < cellw_; ++col) {
                const int px = x + col;
                if (px < 0 || px >= w) continue;
                // The text is white on black, so the lowest byte alone tells ink from background.
                if ((cellbits_[static_cast<size_t>(row) * cellw_ + col] & 0xFF) >= 128)
                    bits[static_cast<size_t>(py) * w + px] = 0xFFFFFF;
            }
        }
        return true;
    }

private:
    bool has(uint32_t code) {
        WORD index = 0;
        const wchar_t c = static_cast<wchar_t>(code);
        // The flag makes GDI report 0xFFFF for a character the font lacks, instead of its default
        // glyph.
        return GetGlyphIndicesW(dc_, &c, 1, &index, GGI_MARK_NONEXISTING_GLYPHS) != GDI_ERROR && index != 0xFFFF;
    }

    HFONT font_ = nullptr;
    HDC dc_ = nullptr;
    HGDIOBJ old_ = nullptr;
    HBITMAP cell_ = nullptr;
    uint32_t* cellbits_ = nullptr;
    // With a maxcharwidth of 10 and no overhang the cell is 22 pixels wide.
    int cellw_ = 0, cellh_ = 0;
    std::string family_;
    bool fellback_ = false;
    fontmetrics metrics_;
};

}  // namespace

std::unique_ptr<rasterfont> rasterfont::create(std::string_view face, int characterheight, bool bold, bool italic) {
    auto f = std::make_unique<gdifont>();
    if (!f->open(face, characterheight, bold, italic)) return nullptr;
    return f;
}

}  // namespace velt::platform
