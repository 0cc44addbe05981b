// Operators used in the content streams:
//   BT / ET          begin / end the text object         x y Td      move the text position
//   /Fn size Tf      select font                         (text) Tj   show text
//   r g b rg         fill (text) colour                  r g b RG    stroke (line) colour
//   q / Q            save / restore graphics state       w h 0 0 x y cm, /XOn Do   draw an image
//   width w, x y m, x y l, S                             line width, move, line to, stroke
#include "documents/pdfwriter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>

#include "codecs/zcodec.h"
#include "foundation/text.h"
#include "documents/pdffonts.h"

namespace velt {

namespace {

// Three fixed objects and thirteen fonts take the numbers 1 to 16. A change in the number of fonts
// must be matched here.
constexpr int firstpageobject = 17;
// The page, its content stream and the length of that stream, in this order.
constexpr int objectsperpage = 3;
constexpr size_t offsetgrowth = 1000;

// One image as placed on a page. The slot is a zero-based index into the image table, and y is
// measured from the top of the page, which endpage turns round for PDF.
struct placement {
    int slot;
    double x, y, w, h;
};

// Lines of a text, without their line feeds.
class lines {
public:
    explicit lines(std::string_view t) : t_(t) {}
    // Sets line to a view into the text and start to its byte offset there, which run uses to cut
    // the description into pages.
    bool next(std::string_view& line, size_t& start) {
        // After a last line without a line feed, pos_ lies one past the end. A closing line feed
        // ends the text and adds no further empty line, while an empty text gives one empty line.
        if (pos_ > t_.size() || (pos_ == t_.size() && !t_.empty() && t_.back() == '\n')) return false;
        start = pos_;
        const size_t lf = t_.find('\n', pos_);
        const size_t end = lf == std::string_view::npos ? t_.size() : lf;
        line = t_.substr(pos_, end - pos_);
        pos_ = end + 1;
        return true;
    }
    size_t pos() const { return std::min(pos_, t_.size()); }

private:
    std::string_view t_;
    size_t pos_ = 0;
};

bool has(std::string_view s, std::string_view p) { return s.find(p) != std::string_view::npos; }

// Numbers of a line in order, skipping everything that does not start a number.
std::vector<double> numbers(std::string_view s, size_t max) {
    std::vector<double> out;
    // strtod needs a terminating zero, which a string_view does not promise, hence the copy.
    std::string buf(s);
    const char* p = buf.c_str();
    while (*p && out.size() < max) {
        // Testing the first character keeps strtod from reading a word such as "nan" as a number.
        if (std::strchr("+-.0123456789", *p)) {
            char* e = nullptr;
            const double v = std::strtod(p, &e);
            // A lone sign or dot converts to nothing and is stepped over like other text.
            if (e != p) {
                out.push_back(v);
                p = e;
                continue;
            }
        }
        p++;
    }
    return out;
}

// "%%image=2 50 100 200 80" gives slot 2 at 50, 100 with size 200 by 80. With fewer than five
// numbers the slot becomes -1, which both callers reject through their range test.
placement parseimage(std::string_view line) {
    placement pl{};
    const auto v = numbers(line.substr(std::strlen("%%image=")), 5);
    if (!v.empty()) pl.slot = static_cast<int>(v[0]);
    if (v.size() == 5) {
        pl.x = v[1];
        pl.y = v[2];
        pl.w = v[3];
        pl.h = v[4];
    } else {
        pl.slot = -1;
    }
    return pl;
}

// Returns s itself when there is nothing to replace, otherwise a view of scratch, so scratch must
// outlive the result. The search goes on behind each match in s, and inserted text is not searched
// again.
std::string_view replaceall(std::string& scratch, std::string_view s, std::string_view from, std::string_view to) {
    if (!has(s, from)) return s;
    std::string r;
    size_t i = 0;
    for (size_t f; (f = s.find(from, i)) != std::string_view::npos; i = f + from.size()) {
        r.append(s.substr(i, f - i));
        r.append(to);
    }
    r.append(s.substr(i));
    scratch = std::move(r);
    return scratch;
}

// Builds one file in a single pass after a pre-scan. Everything is appended to out_, and record
// notes where each object starts, so that run can write the cross-reference at the end. Object
// numbers follow from the page and slot numbers alone, which lets an object refer to others that
// are written later.
class writer {
public:
    explicit writer(const pdfinput& in) : in_(in), images_(in.images ? *in.images : noimages_) {}

    std::vector<uint8_t> run();

private:
    // Must be called directly before the object's header is appended, because it takes the current
    // end of the output as the object's offset.
    void record(int object) {
        // The table grows in whole thousands: object 17 makes room for 1000 entries, object 1001
        // for 2000.
        if (static_cast<size_t>(object) > offsets_.size())
            offsets_.resize(((object + offsetgrowth - 1) / offsetgrowth) * offsetgrowth, 0);
        offsets_[object - 1] = out_.size();
        // Objects are not written in numerical order, so the highest number has to be tracked
        // separately.
        highest_ = std::max(highest_, object);
    }
    std::string compress(std::span<const uint8_t> raw) const;
    void prescan();
    void fixedobjects();
    void openpage();
    void endpage(size_t pageend);
    void writeimage(int slot);

    // Only a reference, so the input and the text it views must live as long as the writer.
    const pdfinput& in_;
    // An empty table for images_ to refer to when the input has none.
    const std::vector<pdfimage> noimages_;
    const std::vector<pdfimage>& images_;
    std::string out_;
    std::vector<size_t> offsets_;
    int highest_ = 0;
    // Starts at one because the text after the last showpage forms a page too: two showpage lines
    // make three pages.
    int pages_ = 1;
    int page_ = 1;
    std::vector<std::vector<int>> pageslots_;  // from the pre-scan
    std::vector<placement> met_;
    std::vector<bool> written_;
    // Left, bottom, right and top in points, A4 unless the description gives a bounding box. The
    // one box serves all pages.
    int mediabox_[4] = {0, 0, 595, 842};
    bool open_ = false;
    size_t pagestart_ = 0;    // in the description
    size_t streamstart_ = 0;  // in the output
    double lastx_ = 0, lasty_ = 0;
};

std::string writer::compress(std::span<const uint8_t> raw) const {
    // With its checksum every stream is a whole zlib stream, which strict readers verify.
    zcodec z;
    const auto packed = z.compress(raw, false, zmode::dynamic);
    if (!packed) return {};
    return std::string(packed->begin(), packed->end());
}

// The page tree, the page resources and the image object numbers all need facts from further on in
// the description, above all the number of pages. They are gathered here before anything is
// written.
void writer::prescan() {
    lines ls(in_.description);
    std::string_view line;
    size_t start;
    pageslots_.assign(1, {});
    while (ls.next(line, start)) {
        if (line.starts_with("showpage")) {
            pages_++;
            pageslots_.emplace_back();
        } else if (line.starts_with("%%image=")) {
            const placement pl = parseimage(line);
            // The same range test as in run, so that only slots that exist get a resource entry.
            if (pl.slot >= 0 && static_cast<size_t>(pl.slot) < images_.size()) pageslots_.back().push_back(pl.slot);
        } else if (line.starts_with("%%BoundingBox: ")) {
            // 15 is the length of the prefix. Fractions are cut off, missing numbers leave the
            // earlier values in place, and a later box overrides an earlier one.
            const auto v = numbers(line.substr(15), 4);
            for (size_t i = 0; i < v.size() && i < 4; i++) mediabox_[i] = static_cast<int>(v[i]);
        }
    }
}

void writer::fixedobjects() {
    // The four bytes above 0x7F sit in a comment line and mark the file as binary to programs that
    // transfer it.
    out_ += "%PDF-1.3\n%\xE2\xE3\xCF\xD3\n";
    record(1);
    out_ += "1 0 obj\n<<\n/Type /Catalog\n/Pages 3 0 R\n/Outlines 2 0 R\n>>\nendobj\n";
    record(2);
    out_ += "2 0 obj\n<<\n/Type /Outlines\n/Count 0\n>>\nendobj\n";
    record(3);
    appendf(out_, "3 0 obj\n<<\n/Type /Pages\n/Count %d\n", pages_);
    out_ += "/Kids [";
    // The pages don't exist yet, but their numbers are known: three pages are 17, 20 and 23.
    for (int p = 0; p < pages_; p++) appendf(out_, "%d 0 R ", firstpageobject + objectsperpage * p);
    out_ += "] >>\nendobj\n";
    for (int f = 1; f <= pdf_fontcount; f++) {
        // Font Fn is object 3 + n, which openpage relies on for the resource list.
        record(3 + f);
        const std::string base(pdf_basefont(f));
        appendf(out_,
                "%d 0 obj\n<<\n/Type /Font\n/Subtype /Type1\n/Name /F%d\n/BaseFont /%s\n/Encoding "
                "/WinAnsiEncoding\n>>\nendobj\n",
                3 + f, f, base.c_str());
    }
}

// Called at the first text, move, font or colour of a page, or by endpage when there was none, so
// that an empty page is written as well.
void writer::openpage() {
    const int obj = firstpageobject + objectsperpage * (page_ - 1);
    record(obj);
    appendf(out_, "%d 0 obj\n<<\n/Type /Page\n/Parent 3 0 R\n/Resources << /ProcSet[/PDF /ImageB /ImageC /Text]\n/Font <<\n", obj);
    for (int f = 1; f <= pdf_fontcount; f++) appendf(out_, "/F%d %d 0 R\n", f, 3 + f);
    out_ += ">>\n";
    std::vector<int> slots = page_ <= static_cast<int>(pageslots_.size()) ? pageslots_[page_ - 1] : std::vector<int>{};
    // An image shown twice on a page needs one entry. std::unique removes only equal neighbours,
    // hence the sort before it.
    std::sort(slots.begin(), slots.end());
    slots.erase(std::unique(slots.begin(), slots.end()), slots.end());
    if (!slots.empty()) {
        out_ += "/XObject <<\n";
        // Images follow all the pages: with two pages, slot 0 is object 17 + 6 = 23 and is called
        // XO1.
        for (int s : slots) appendf(out_, "/XO%d %d 0 R\n", s + 1, firstpageobject + objectsperpage * pages_ + s);
        out_ += ">>\n";
    }
    appendf(out_, ">>\n/MediaBox [%d %d %d %d]\n/Contents %d 0 R\n>>\nendobj\n", mediabox_[0], mediabox_[1],
            mediabox_[2], mediabox_[3], obj + 1);
    record(obj + 1);
    // The length is given as a reference to the next object, because the size of the stream is
    // known only in endpage.
    if (in_.compress)
        appendf(out_, "%d 0 obj\n<< /Length %d 0 R /Filter [/FlateDecode] >>\nstream\n", obj + 1, obj + 2);
    else
        appendf(out_, "%d 0 obj\n<< /Length %d 0 R >>\nstream\n", obj + 1, obj + 2);
    // Taken right after the stream keyword's line, so that the length counts from the first
    // content byte.
    streamstart_ = out_.size();
    out_ += "BT\n";
    // BT puts the text position back to the origin, so the differences for Td must start from zero
    // again.
    lastx_ = lasty_ = 0;
    met_.clear();
    open_ = true;
}

void writer::endpage(size_t pageend) {
    if (!open_) openpage();
    // Images and paths may not be drawn inside a text object, so it is closed first.
    out_ += "ET\n";
    // The image is a unit square scaled by cm, placed by its lower left corner. With a page height
    // of 842, y 100 and height 80, that corner is at 662.
    for (const placement& pl : met_)
        appendf(out_, "q\n%f 0 0 %f %f %f cm\n/XO%d Do\nQ\n", pl.w, pl.h, pl.x, in_.pageheight - pl.y - pl.h,
                pl.slot + 1);
    // Goes through this page's part of the description a second time for the lines, which puts
    // them on top of the images.
    lines ls(in_.description.substr(pagestart_, pageend - pagestart_));
    std::string_view line;
    size_t start;
    while (ls.next(line, start)) {
        const size_t at = line.find("%%drawline(");
        if (at == std::string_view::npos) continue;
        const std::string_view args = line.substr(at + 11);
        // The two end points and the line width, in this order.
        const auto v = numbers(args, 5);
        if (v.size() < 5) continue;
        // the colour is the last field, in hexadecimal
        const size_t sp = args.find_last_of(' ');
        // strtol stops at the closing bracket, so "ff0000)" reads as ff0000.
        const long rgb = sp == std::string_view::npos ? 0 : std::strtol(std::string(args.substr(sp + 1)).c_str(), nullptr, 16);
        appendf(out_, "%f %f %f RG\n", ((rgb >> 16) & 0xff) / 256.0, ((rgb >> 8) & 0xff) / 256.0, (rgb & 0xff) / 256.0);
        appendf(out_, "q\n%f w\n%f %f m\n%f %f l\nS\nQ\n", v[4], v[0], v[1], v[2], v[3]);
    }
    size_t length = out_.size() - streamstart_;
    if (in_.compress) {
        const auto* raw = reinterpret_cast<const uint8_t*>(out_.data() + streamstart_);
        // The span points into out_, so the packing must be finished before the raw bytes are cut
        // off.
        std::string packed = compress({raw, length});
        out_.resize(streamstart_);
        out_ += packed;
        length = packed.size();
    }
    // The line feed before endstream is not part of the length.
    out_ += "\nendstream\nendobj\n";
    const int lenobj = firstpageobject + objectsperpage * (page_ - 1) + 2;
    record(lenobj);
    appendf(out_, "%d 0 obj\n%zu\nendobj\n", lenobj, length);
    // An image follows the first page that shows it, and written_ keeps it from being written
    // again for a later one.
    for (const placement& pl : met_)
        if (!written_[pl.slot]) writeimage(pl.slot);
    open_ = false;
}

void writer::writeimage(int slot) {
    const pdfimage& im = images_[slot];
    const size_t n = static_cast<size_t>(im.width) * im.height;
    std::vector<uint8_t> rgb;
    rgb.reserve(n * 3);
    // Missing pixels are filled up with black below, and surplus ones are ignored, so the data
    // always matches the stated size.
    for (size_t i = 0; i < n && i < im.pixels.size(); i++) {
        // The top byte, alpha, is dropped: 0x80FF2000 gives FF 20 00.
        const uint32_t p = im.pixels[i];
        rgb.push_back((p >> 16) & 0xff);
        rgb.push_back((p >> 8) & 0xff);
        rgb.push_back(p & 0xff);
    }
    rgb.resize(n * 3, 0);
    const std::string data = in_.compress ? compress(rgb) : std::string(rgb.begin(), rgb.end());
    const int obj = firstpageobject + objectsperpage * pages_ + slot;
    record(obj);
    appendf(out_,
            "%d 0 obj\n<<\n/Type /XObject /Subtype /Image\n/Width %d /Height %d /BitsPerComponent %d /ColorSpace\n"
            "/DeviceRGB %s\n/Name /XO%d\n/Length %zu\n",
            obj, im.width, im.height, 8, in_.compress ? "/Filter [/FlateDecode]" : "", slot + 1, data.size());
    out_ += ">>\nstream\n";
    out_ += data;
    out_ += "\nendstream\nendobj\n";
    written_[slot] = true;
}

// Writes the fixed objects, then turns the description into page streams line by line, then adds
// leftover images, the document information and the cross-reference. The tests are made in order
// and the first that fits decides, so a text containing " moveto" is still shown as text.
std::vector<uint8_t> writer::run() {
    prescan();
    written_.assign(images_.size(), false);
    fixedobjects();

    lines ls(in_.description);
    std::string_view line;
    size_t start;
    std::string scratch;
    bool fontnext = false;
    int fontnumber = 0;
    pagestart_ = 0;
    while (ls.next(line, start)) {
        // The size stands on the line after findfont, so the Tf operator has to wait for it. That
        // line is used for nothing else.
        if (fontnext) {
            fontnext = false;
            const auto v = numbers(line, 1);
            appendf(out_, "/F%d %f Tf\n", fontnumber, v.empty() ? 0.0 : v[0]);
            continue;
        }
        // From the first opening to the last closing bracket, so brackets within the text stay in
        // it. The text is copied with its escapes as they stand.
        const size_t open = line.find('('), close = line.rfind(')');
        if (open != std::string_view::npos && close != std::string_view::npos && open < close && has(line, "show")) {
            if (!open_) openpage();
            std::string_view t = line.substr(open + 1, close - open - 1);
            // After the first replacement t may be a view of scratch, so the second one gets a
            // buffer of its own.
            std::string scratch2;
            t = replaceall(scratch, t, "###PAGE###", std::to_string(page_));
            t = replaceall(scratch2, t, "###PAGES###", std::to_string(pages_));
            out_ += '(';
            out_ += t;
            out_ += ") Tj\n";
        } else if (has(line, " moveto")) {
            if (!open_) openpage();
            const auto v = numbers(line, 2);
            if (v.size() < 2) continue;
            // Td is relative: moves to 50 700 and then 50 680 give "50 700" and "0 -20".
            appendf(out_, "%f %f Td\n", v[0] - lastx_, v[1] - lasty_);
            lastx_ = v[0];
            lasty_ = v[1];
        } else if (has(line, "/ISOfont findfont")) {
            if (!open_) openpage();
            const size_t sp = line.find(' ');
            // Skips the leading slash and stops at the first space.
            const std::string_view name = line.substr(1, sp == std::string_view::npos ? line.size() - 1 : sp - 1);
            fontnumber = pdf_fontnumber_or_fallback(name);
            fontnext = true;
        } else if (line.starts_with("%%image=")) {
            const placement pl = parseimage(line);
            if (pl.slot >= 0 && static_cast<size_t>(pl.slot) < images_.size()) met_.push_back(pl);
        } else if (line.starts_with("showpage")) {
            // endpage works with the current page_ and pagestart_, so both may change only
            // afterwards.
            endpage(start);
            page_++;
            pagestart_ = start;
        } else if (has(line, " setrgbcolor")) {
            if (!open_) openpage();
            const auto v = numbers(line, 3);
            if (v.size() == 3) appendf(out_, "%f %f %f rg\n", v[0], v[1], v[2]);
        }
    }
    // Closes the last page, which no showpage ends. This is the extra page that pages_ counts from
    // the start.
    endpage(in_.description.size());
    // an image no page showed still gets its object, so that the cross-reference has no holes
    for (size_t s = 0; s < images_.size(); s++)
        if (!written_[s]) writeimage(static_cast<int>(s));

    // Comes after the images, which hold the highest numbers, so this one is free and leaves no
    // gap.
    const int info = highest_ + 1;
    record(info);
    appendf(out_, "%d 0 obj\n<<\n", info);
    if (!in_.title.empty()) out_ += "/Title " + pdftextstring(in_.title) + "\n";
    if (!in_.producer.empty()) out_ += "/Creator " + pdftextstring(in_.producer) + "\n/Producer " + pdftextstring(in_.producer) + "\n";
    if (!in_.creationdate.empty()) out_ += "/CreationDate " + pdftextstring(in_.creationdate) + "\n";
    out_ += ">>\nendobj\n";

    const size_t xref = out_.size();
    // The count includes entry 0, the head of the free list, written on the next line.
    appendf(out_, "xref\n0 %d\n", highest_ + 1);
    out_ += "0000000000 65535 f \n";
    // Each entry must be exactly 20 bytes, because readers compute its position. The space before
    // the line feed is part of that.
    for (int o = 1; o <= highest_; o++) appendf(out_, "%010zu 00000 n \n", offsets_[o - 1]);
    appendf(out_, "trailer\n<<\n/Size %d\n/Root 1 0 R\n/Info %d 0 R\n>>\nstartxref\n%zu\n", highest_ + 1, info, xref);
    out_ += "%%EOF\n";
    return std::vector<uint8_t>(out_.begin(), out_.end());
}

}  // namespace

std::string pdftextstring(std::string_view utf8) {
    bool ascii = true;
    // The loop variable is unsigned, so bytes of multi-byte characters fail the test, as do tabs
    // and line feeds.
    for (unsigned char c : utf8)
        if (c < 0x20 || c > 0x7e) ascii = false;
    if (ascii) {
        std::string out = "(";
        for (char c : utf8) {
            // Brackets and backslashes would otherwise end or alter the string: "A(b)" is written
            // as (A\(b\)).
            if (c == '(' || c == ')' || c == '\\') out += '\\';
            out += c;
        }
        return out + ")";
    }
    // Anything else as UTF-16BE with its byte order mark, in hexadecimal.
    std::string out = "<FEFF";
    // "ä" gives <FEFF00E4>. Characters above U+FFFF take two units, a surrogate pair.
    for (char16_t u : utf8to16(utf8)) appendf(out, "%04X", unsigned(u));
    return out + ">";
}

std::vector<uint8_t> pdf_write(const pdfinput& in) { return writer(in).run(); }

}  // namespace velt
