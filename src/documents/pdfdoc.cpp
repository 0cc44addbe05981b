/*
 * Turns tagged markup into a page description and that into PDF bytes. feed cuts the markup into
 * lines, processline separates tags from text, and flush breaks the text into words that placeword
 * sets at the shared pen (x_, y_), in points from the top left. When a line or picture no longer
 * fits, newpage runs and replays the stored header through the same processline. Pictures are
 * copied into images_ and named in the description by index. finish hands both to pdf_write and
 * clears the working state; later markup is ignored.
 */
#include "documents/pdfdoc.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "codecs/image.h"
#include "documents/pdffonts.h"
#include "foundation/files.h"
#include "foundation/log.h"
#include "foundation/memfile.h"
#include "foundation/version.h"

namespace velt {

namespace {

const logmodule log_{"pdfp"};

struct pageformat {
    const char* name;
    double width, height;  // inches
};

// searched as substrings in this order, a later match overriding an earlier one
constexpr pageformat formats[] = {
    {"a9", 1.48611, 2.05556},  {"a8", 2.05556, 2.91667},  {"a7", 2.91667, 4.125},    {"a6", 4.125, 5.83333},
    {"a5", 5.83333, 8.26389},  {"a4", 8.26389, 11.6944},  {"a3", 11.6944, 16.5417},  {"a2", 16.5417, 23.3889},
    {"a1", 23.3889, 33.1111},  {"a0", 33.1111, 46.8056},  {"letter", 8.5, 11},       {"legal", 8.5, 14},
};
// The a3 size, used when a format name matches no entry.
constexpr double defaultwidth = 11.6944, defaultheight = 16.5417;

// Without a positive target size the picture passes through unscaled. When its pixels cannot be
// loaded the result is empty, which placeinline skips.
std::optional<pngpicture> scaledpicture(std::optional<pngpicture> pic, int w, int h) {
    if (!pic || w <= 0 || h <= 0) return pic;
    image im;
    if (!im.loadraw(pic->pixels.data(), pic->width, pic->height)) return std::nullopt;
    im.scale(w, h);
    pic->width = im.width;
    pic->height = im.height;
    pic->pixels = std::move(im.pixels);
    return pic;
}

// Returns at least one element, even for empty input, so callers read element 0 unchecked. Empty
// fields are kept: "a,,5" gives three. The views point into the argument's characters.
std::vector<std::string_view> split(std::string_view s) {
    std::vector<std::string_view> out;
    for (;;) {
        const size_t c = s.find(',');
        out.push_back(s.substr(0, c));
        if (c == std::string_view::npos) return out;
        s.remove_prefix(c + 1);
    }
}

// The fallback covers a missing field only; an empty or non-numeric one gives 0, and "12pt" gives
// 12.
int number(const std::vector<std::string_view>& a, size_t i, int fallback = 0) {
    if (i >= a.size()) return fallback;
    const long v = std::strtol(std::string(a[i]).c_str(), nullptr, 10);
    return static_cast<int>(std::clamp<long>(v, INT_MIN, INT_MAX));
}

// Only s is folded to lower case, so the prefix must be given in lower case.
bool istarts(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); i++)
        if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
    return true;
}

std::string replaced(std::string s, std::string_view from, std::string_view to) {
    // Stepping past the inserted text keeps it from being searched again, so the loop ends even if
    // to contains from.
    for (size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size()) s.replace(at, from.size(), to);
    return s;
}

}  // namespace

pdfdoc::pdfdoc() = default;

std::string pdfdoc::imagehandle(const image& im) {
    const auto handle = reinterpret_cast<uintptr_t>(&im);
    // The object's address is the key, so registering the same image again replaces its entry, for
    // instance after its pixels have moved.
    sources_[handle] = source{im.pixels.data(), im.width, im.height, im.name};
    char buf[32];
    std::snprintf(buf, sizeof buf, "%llx", static_cast<unsigned long long>(handle));
    return buf;
}

std::string pdfdoc::imagehandle(const uint32_t* pixels, int width, int height, std::string_view name) {
    const auto handle = reinterpret_cast<uintptr_t>(pixels);
    sources_[handle] = source{pixels, width, height, std::string(name)};
    char buf[32];
    std::snprintf(buf, sizeof buf, "%llx", static_cast<unsigned long long>(handle));
    return buf;
}

void pdfdoc::feed(std::string_view markup) {
    while (!markup.empty() && !ended_) {
        const size_t lf = markup.find('\n');
        std::string_view line = markup.substr(0, lf);
        markup.remove_prefix(lf == std::string_view::npos ? markup.size() : lf + 1);
        std::string clean;
        clean.reserve(line.size());
        for (char c : line)
            if (c != '\r') clean += c;
        // longer lines go on as further lines
        size_t at = 0;
        // Runs once even for an empty line, which matters while a header is captured: the blank
        // line is stored too. A line of 30000 bytes is handled as 29999 and 1.
        do {
            processline(std::string_view(clean).substr(at, maxline));
            at += maxline;
        } while (at < clean.size());
    }
    processline("<end>");
}

void pdfdoc::processline(std::string_view line) { processline(line, text_); }

// The buffer is a parameter because a header can be drawn in the middle of flush, when a word
// causes a page break. flush is then still walking text_, so the header's text has to collect in a
// string of its own.
void pdfdoc::processline(std::string_view line, std::string& text) {
    size_t i = 0;
    while (i < line.size() && !ended_) {
        // Header content is stored raw, tags included, and interpreted only when it is drawn.
        if (capturing_ && !istarts(line.substr(i), "</header>")) {
            header_ += line[i++];
            continue;
        }
        if (line[i] == '<') {
            // Text before a tag is set first, so that it still gets the old font, colour and
            // position.
            flush(text);
            const size_t close = line.find('>', i + 1);
            const std::string_view t = line.substr(i + 1, close == std::string_view::npos ? std::string_view::npos : close - i - 1);
            // A tag without a closing bracket takes the rest of the line.
            i = close == std::string_view::npos ? line.size() : close + 1;
            tag(t, text);
            continue;
        }
        if (text.size() >= maxtext) flush(text);
        text += line[i++];
    }
    // An <end> in this line has already run finish, so nothing more may be placed.
    if (ended_) return;
    // The stored line feed lets drawheader split the header into the same lines again. Outside a
    // header the end of a markup line only flushes; it does not move the pen down.
    if (capturing_)
        header_ += '\n';
    else
        flush(text);
}

void pdfdoc::tag(std::string_view raw, std::string& text) {
    std::string t(raw);
    // Arguments are lowercased with the tag name, so fonts, memory files and paths reach their
    // handlers in lower case.
    for (char& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::string_view tv = t;
    auto arg = [&](std::string_view prefix, std::string_view& rest) {
        if (!tv.starts_with(prefix)) return false;
        rest = tv.substr(prefix.size());
        return true;
    };
    std::string_view a;
    if (arg("format=", a)) {
        format(a);
    } else if (arg("leftborder=", a)) {
        leftborder_ = number(split(a), 0);
    } else if (arg("rightborder=", a)) {
        rightborder_ = number(split(a), 0);
    } else if (arg("topborder=", a)) {
        topborder_ = number(split(a), 0);
    } else if (arg("bottomborder=", a)) {
        bottomborder_ = number(split(a), 0);
    } else if (arg("x=", a)) {
        x_ = number(split(a), 0);
    } else if (arg("y=", a)) {
        y_ = number(split(a), 0);
    } else if (arg("font=", a)) {
        fonttag(a);
    } else if (tv == "b") {
        // The style after the hyphen is replaced: "helvetica-oblique" becomes "helvetica-bold".
        // storedfont_ itself stays as it was.
        font_ = pdf_resolvefont(storedfont_.substr(0, storedfont_.find('-')) + "-bold");
        pd_.selectfont(font_, fontsize_);
    } else if (tv == "/b") {
        font_ = pdf_resolvefont(storedfont_.substr(0, storedfont_.find('-')));
        pd_.selectfont(font_, fontsize_);
    } else if (arg("color=", a)) {
        colour_ = static_cast<int>(std::strtol(std::string(a).c_str(), nullptr, 16) & 0xFFFFFF);
        emitcolour();
    } else if (tv == "/color") {
        colour_ = 0;
        emitcolour();
    } else if (tv == "br") {
        linebreak();
    } else if (tv == "p") {
        // Ends the text beside a picture: the pen moves below the picture unless it is there
        // already.
        if (regionbottom_ != 0 && y_ < regionbottom_) y_ = regionbottom_;
        indent_ = regionbottom_ = 0;
    } else if (tv == "newpage") {
        if (!headermode_) newpage();
    } else if (arg("line=", a)) {
        const auto v = split(a);
        if (v.size() >= 4) {
            // A missing or zero width is drawn as 1.
            const int w = number(v, 4);
            line(number(v, 0), number(v, 1), number(v, 2), number(v, 3), w == 0 ? 1 : w);
        }
    } else if (tv == "header") {
        if (!headermode_) {
            capturing_ = true;
            header_.clear();
        }
    } else if (tv == "/header") {
        if (capturing_) {
            capturing_ = false;
            drawheader();
        }
    } else if (arg("imageintext=", a)) {
        placeimage(a, true);
    } else if (arg("imagememfn=", a)) {
        memfileimage(a);
    } else if (arg("imagefnscaled=", a)) {
        scaledfileimage(a);
    } else if (arg("image=", a)) {
        placeimage(a, false);
    } else if (tv == "lt") {
        // Added to the buffer instead of being placed, so the bracket joins the text that follows
        // it into one word.
        text += '<';
    } else if (tv == "gt") {
        text += '>';
    } else if (tv == "end") {
        // Ignored inside a header, since finish would clear the state that the interrupted body
        // still uses.
        if (!headermode_) finish();
    }
}

// A font change keeps the baseline: the line moves by the change of size.
void pdfdoc::fonttag(std::string_view args) {
    const auto f = split(args);
    storedfont_ = std::string(f[0]);
    const int old = fontsize_;
    // A missing size keeps the current one, while an empty or zero one is clamped to 1.
    if (f.size() > 1) fontsize_ = std::clamp(number(f, 1), 1, maxfontsize);
    selectfont();
    // Going from 12 to 20 at y_ 100 gives y_ 92; the baseline, one size below y_, stays at 112.
    y_ += old - fontsize_;
}

void pdfdoc::memfileimage(std::string_view args) {
    const auto v = split(args);
    std::optional<pngpicture> pic;
    if (const auto data = memfiles().data(v[0]))
        pic = pngmem::load({reinterpret_cast<const uint8_t*>(data->data()), data->size()});
    if (!pic) log_("could not load memfile %s", std::string(v[0]).c_str());
    placeinline(std::move(pic), v[0], number(v, 2));
}

void pdfdoc::scaledfileimage(std::string_view args) {
    const auto v = split(args);
    const std::string path(v[0]);
    std::optional<pngpicture> pic;
    if (const auto data = loadfile(path))
        pic = pngmem::load({reinterpret_cast<const uint8_t*>(data->data()), data->size()});
    if (!pic) log_("could not load %s", path.c_str());
    placeinline(scaledpicture(std::move(pic), number(v, 1), number(v, 2)), v[0], number(v, 4));
}

// Belongs before the content: the page size is 0 until it runs, and it resets borders, font, pen
// and page number, so settings made earlier are lost.
void pdfdoc::format(std::string_view name) {
    formatname_ = std::string(name);
    pagewidth_ = defaultwidth;
    pageheight_ = defaultheight;
    for (const pageformat& f : formats) {
        if (name.find(f.name) != std::string_view::npos) {
            pagewidth_ = f.width;
            pageheight_ = f.height;
        }
    }
    const bool landscape = name.find("landsape") != std::string_view::npos;
    if (landscape) std::swap(pagewidth_, pageheight_);
    // Points are inches times 72; a4 gives a bounding box of 595 by 842.
    pd_.prologue(pagewidth(), pageheight());
    if (landscape) pd_.landscape(pageheight());
    resolution_ = defaultdpi;
    storedfont_ = "helvetica";
    fontsize_ = defaultfontsize;
    selectfont();
    page_ = 1;
    leftborder_ = rightborder_ = topborder_ = bottomborder_ = defaultborder;
    x_ = defaultborder;
    y_ = topborder_;
}

void pdfdoc::selectfont() {
    font_ = pdf_resolvefont(storedfont_);
    pd_.selectfont(font_, fontsize_);
}

void pdfdoc::linebreak() {
    x_ = leftborder_;
    y_ += fontsize_;
    // Once the line starts below the picture, text goes back to the full width.
    if (regionbottom_ != 0 && regionbottom_ < y_) indent_ = regionbottom_ = 0;
    // On a4 with a border of 50 and size 12 a line may start down to about y 780. A header opens
    // no pages of its own.
    if (!headermode_ && y_ > pageheight() - bottomborder_ - fontsize_) newpage();
}

void pdfdoc::flush(std::string& text) {
    std::string word;
    for (char c : text) {
        if (c == '\r') continue;
        if (c == '\n') {
            if (!word.empty()) placeword(word);
            word.clear();
            linebreak();
            continue;
        }
        word += c;
        // A word keeps its space or hyphen, so lines can break after either: "well-known word" is
        // placed as "well-", "known " and "word".
        if (c == ' ' || c == '-') {
            placeword(word);
            word.clear();
        }
    }
    if (!word.empty()) placeword(word);
    text.clear();
}

void pdfdoc::placeword(std::string_view utf8word) {
    const std::string bytes = pdf_towinansi(utf8word);
    double width;
    // The page total is not known yet, so each placeholder is measured as four digits. The
    // placeholder itself is what goes into the description.
    if (bytes.find("###PAGE") != std::string::npos)
        width = pdf_textwidth(font_, fontsize_, replaced(replaced(bytes, "###PAGES###", "0000"), "###PAGE###", "0000"));
    else
        width = pdf_textwidth(font_, fontsize_, bytes);
    // Tested once per word, so a word wider than the line is still placed, on a fresh line. x_
    // leaves out indent_, which is added on use and may be reset by linebreak.
    if (!headermode_ && x_ + indent_ + width > pagewidth() - rightborder_) linebreak();
    pd_.showtext(pageheight(), x_ + indent_, y_, fontsize_, bytes);
    x_ += width;
}

void pdfdoc::newpage() {
    indent_ = regionbottom_ = 0;
    page_++;
    pd_.newpage(page_);
    // Drawn before the pen is set, because the header moves it.
    if (!header_.empty()) drawheader();
    x_ = leftborder_;
    y_ = topborder_;
    // Written here as well because a page without a header does not pass through drawheader.
    pd_.selectfont(font_, fontsize_);
    emitcolour();
}

// Runs at </header> for the current page and again from newpage. Font, size and colour are put
// back afterwards and the pen goes to the top left, but borders set inside the header stay in
// force.
void pdfdoc::drawheader() {
    if (headermode_) return;
    headermode_ = true;
    const std::string stored = storedfont_, font = font_;
    const int size = fontsize_, colour = colour_;
    colour_ = 0;
    emitcolour();
    std::string text;
    const std::string header = header_;  // the header may not change while it is drawn
    std::string_view rest = header;
    while (!rest.empty() && !ended_) {
        const size_t lf = rest.find('\n');
        processline(rest.substr(0, lf), text);
        rest.remove_prefix(lf == std::string_view::npos ? rest.size() : lf + 1);
    }
    x_ = leftborder_;
    y_ = topborder_;
    storedfont_ = stored;
    font_ = font;
    fontsize_ = size;
    colour_ = colour;
    pd_.selectfont(font_, fontsize_);
    emitcolour();
    headermode_ = false;
}

void pdfdoc::line(double x1, double y1, double x2, double y2, double w) {
    pd_.drawline(pageheight(), x1, y1, x2, y2, w, colour_);
}

void pdfdoc::frame(double x, double y, double w, double h) {
    line(x, y, x + w, y, 1);
    line(x + w, y, x + w, y + h, 1);
    line(x + w, y + h, x, y + h, 1);
    line(x, y + h, x, y, 1);
}

int pdfdoc::registerslot(uintptr_t handle, std::string_view name, const uint32_t* pixels, int w, int h, bool whiten) {
    // A registered image used again, say a logo in the header, shares its slot when handle and
    // name both match. Handle 0 skips the search, so inline pictures get a new slot each time.
    if (handle != 0) {
        for (size_t s = 0; s < slots_.size(); s++)
            if (slots_[s].handle == handle && slots_[s].name == name) return static_cast<int>(s);
    }
    if (slots_.size() >= maximages) {
        log_("image table full (%zu), %s left out", maximages, std::string(name).c_str());
        return -1;
    }
    // slots_ and images_ grow together, so one index serves both.
    slots_.push_back({handle, std::string(name)});
    pdfimage& im = images_.emplace_back();
    im.width = w;
    im.height = h;
    im.pixels.assign(pixels, pixels + static_cast<size_t>(w) * h);
    // Pixels with a top byte below 128 become white, the rest stay as they are: 0x7F123456 turns
    // into 0xFFFFFF, 0x80123456 is kept.
    if (whiten)
        for (uint32_t& p : im.pixels)
            if ((p >> 24) < 128) p = 0xFFFFFF;
    return static_cast<int>(slots_.size() - 1);
}

void pdfdoc::placeimage(std::string_view args, bool intext) {
    const auto v = split(args);
    const auto handle = static_cast<uintptr_t>(std::strtoull(std::string(v[0]).c_str(), nullptr, 16));
    // The number from the markup is only compared with registered keys, not used as a pointer.
    const auto it = sources_.find(handle);
    if (it == sources_.end() || !it->second.pixels || it->second.width <= 0 || it->second.height <= 0) {
        log_("no image %s", std::string(v[0]).c_str());
        return;
    }
    const source& src = it->second;
    int dpi;
    bool framed;
    if (intext) {
        const int width = number(v, 1);
        // The wanted width in points becomes a whole dpi: 600 pixels at width 144 give 300.
        // Rounding down can widen the picture slightly: 500 pixels at width 70 give 514 dpi and
        // 70.04 points. The minimum of 1 keeps the division below valid.
        dpi = width > 0 ? std::max(1, src.width * 72 / width) : defaultdpi;
        framed = number(v, 2) != 0;
    } else {
        dpi = number(v, 1, defaultdpi);
        if (dpi <= 0) dpi = defaultdpi;
        framed = number(v, 2) != 0;
    }
    resolution_ = dpi;
    const double w = src.width * 72.0 / dpi, h = src.height * 72.0 / dpi;
    resolution_ = defaultdpi;
    // Must come before the position is used, as newpage moves the pen. A plain "image=" is placed
    // where the pen stands, even past the bottom border.
    if (intext && !headermode_ && y_ + h > pageheight() - bottomborder_) newpage();
    const int slot = registerslot(handle, src.name, src.pixels, src.width, src.height, false);
    if (slot < 0) return;
    pd_.placeimage(slot, x_, y_, w, h);
    if (framed) frame(x_, y_, w, h);
    // y_ stays, so the following lines run beside the picture. With w 144, h 72 and y_ 100 they
    // are indented by 149 until a line starts below 172.
    if (intext) {
        indent_ = w + 5;
        regionbottom_ = y_ + h;
        x_ = leftborder_;
    } else {
        x_ = leftborder_;
        y_ += h;
    }
}

void pdfdoc::placeinline(std::optional<pngpicture> pic, std::string_view what, double b) {
    // registerslot copies width * height pixels, so a shorter buffer has to be turned away here.
    if (!pic || pic->width <= 0 || pic->height <= 0 ||
        pic->pixels.size() < static_cast<size_t>(pic->width) * pic->height)
        return;
    const double w = pic->width * 72.0 / defaultdpi, h = pic->height * 72.0 / defaultdpi;
    // Whitening is tied to the alpha flag, because opaque pixels with a zero top byte would all
    // turn white.
    const int slot = registerslot(0, what, pic->pixels.data(), pic->width, pic->height, pic->alpha);
    if (slot < 0) return;
    // Centres the picture on the line: at size 12 a height of 20 starts 4 points above the line's
    // top, and a shift of 15 lowers it by 1.5.
    pd_.placeimage(slot, x_, y_ + (fontsize_ - h) / 2 + b / 10, w, h);
    // The pen advances by whole points: 105 pixels are 25.2 points wide and move it by 25.
    x_ += std::floor(w);
}

void pdfdoc::finish() {
    // Stops the loops in feed, processline and drawheader.
    ended_ = true;
    pdfinput in;
    in.description = pd_.text();
    in.pageheight = pageheight();
    // Passed as a pointer, so images_ may be cleared only after pdf_write has returned.
    in.images = &images_;
    in.title = title_;
    in.producer = programnameversion();
    in.creationdate = creationdate_;
    pdf_ = pdf_write(in);
    pd_.clear();
    images_.clear();
    slots_.clear();
    sources_.clear();
    header_.clear();
    text_.clear();
}

}  // namespace velt
