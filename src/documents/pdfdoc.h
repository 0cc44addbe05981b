// pdfdoc: the page composer. A report feeds it lines of layout markup (text with tags in angle
// brackets for page format, borders, positions, fonts, colours, lines, images, a header repeated
// on every page, and "###PAGE###"/"###PAGES###" page numbers); "<end>" turns the page description
// into PDF bytes.
//
//   pdfdoc doc;
//   const std::string logo = doc.imagehandle(pixels, w, h, "logo");  // before the markup names it
//   doc.feed("<format=a4><font=helvetica,10>Hello<br>...");
//   std::vector<uint8_t> pdf = doc.takeresult();
//
// Images named in markup ("image=", "imageintext=") must be registered first; the markup's
// handle is only looked up among them, and the registered pixels must outlive feed().
// Inline pictures come from the memfile store ("imagememfn=") and from PNG files ("imagefnscaled=").
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "codecs/pngmem.h"
#include "documents/pagedescription.h"
#include "documents/pdfwriter.h"

namespace velt {

class image;

class pdfdoc {
public:
    static constexpr size_t maxline = 29999;
    static constexpr size_t maxtext = 99999;  // text bytes between two tags
    static constexpr size_t maximages = 10000;
    static constexpr int defaultdpi = 300;
    static constexpr int defaultborder = 50;
    static constexpr int defaultfontsize = 12;
    static constexpr int maxfontsize = 10000;  // points

    pdfdoc();

    // Registers an image for "image=" and "imageintext="; returns its handle in hexadecimal.
    std::string imagehandle(const image& im);
    std::string imagehandle(const uint32_t* pixels, int width, int height, std::string_view name);

    // The document information the PDF carries: its title and when it was made ("D:YYYYMMDDHHmmSS");
    // the producer is this program. Set before the markup ends.
    void setinfo(std::string title, std::string creationdate) {
        title_ = std::move(title);
        creationdate_ = std::move(creationdate);
    }

    // Processes every line of the markup, then "<end>".
    void feed(std::string_view markup);
    void processline(std::string_view line);

    bool finished() const { return ended_; }
    const std::vector<uint8_t>& result() const { return pdf_; }
    std::vector<uint8_t> takeresult() { return std::move(pdf_); }

    // Composer state, for callers that place things themselves and for tests.
    double x() const { return x_; }
    double y() const { return y_; }
    int pagenumber() const { return page_; }
    double pagewidth() const { return pagewidth_ * 72; }
    double pageheight() const { return pageheight_ * 72; }
    const std::string& description() const { return pd_.text(); }

private:
    struct source {
        const uint32_t* pixels;
        int width, height;
        std::string name;
    };
    struct slot {
        uintptr_t handle = 0;  // 0 for inline pictures, which are never shared
        std::string name;
    };

    void processline(std::string_view line, std::string& text);
    void tag(std::string_view raw, std::string& text);
    void flush(std::string& text);
    void placeword(std::string_view utf8word);
    void linebreak();
    void newpage();
    void drawheader();
    void selectfont();
    void fonttag(std::string_view args);   // <font=NAME[,SIZE]>
    void emitcolour() { pd_.setcolour(colour_); }
    void format(std::string_view name);
    void line(double x1, double y1, double x2, double y2, double w);
    void placeimage(std::string_view args, bool intext);
    void placeinline(std::optional<pngpicture> pic, std::string_view what, double b);
    // Pictures in the line, moved up or down by SHIFT tenths of a point: one of the memory files
    // (<imagememfn=NAME,,SHIFT>), a PNG file scaled to W x H (<imagefnscaled=PATH,W,H,,SHIFT>).
    void memfileimage(std::string_view args);
    void scaledfileimage(std::string_view args);
    int registerslot(uintptr_t handle, std::string_view name, const uint32_t* pixels, int w, int h, bool whiten);
    void frame(double x, double y, double w, double h);
    void finish();

    pagedescription pd_;
    std::map<uintptr_t, source> sources_;
    std::vector<pdfimage> images_;
    std::vector<slot> slots_;
    std::vector<uint8_t> pdf_;

    std::string formatname_;
    double pagewidth_ = 0, pageheight_ = 0;  // inches
    int resolution_ = defaultdpi;
    int page_ = 0;
    int leftborder_ = defaultborder, rightborder_ = defaultborder, topborder_ = defaultborder,
        bottomborder_ = defaultborder;
    double x_ = 0, y_ = 0;
    std::string storedfont_;
    std::string font_;
    int fontsize_ = defaultfontsize;
    int colour_ = 0;
    double indent_ = 0, regionbottom_ = 0;
    std::string header_;
    bool capturing_ = false;
    bool headermode_ = false;
    bool ended_ = false;
    std::string text_;
    std::string title_, creationdate_;  // document information
};

}  // namespace velt
