/*
 * Follows markup on its way to a finished PDF. The composer turns tagged text into a page
 * description in the style of PostScript, which the layout tests read through compose or
 * description. The writer turns that into numbered objects, which parse takes apart again so that
 * a test can look at one object, its offset or a page's inflated content. Markup measures y
 * downwards from the top of the page, while the description and the PDF measure from the bottom.
 * Expected text heights are therefore page height - y - font size.
 */
#include "documents/pdfdoc.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <regex>
#include <string>

#include "codecs/pngmem.h"
#include "documents/pagedescription.h"
#include "foundation/memfile.h"
#include "foundation/version.h"
#include "documents/pdffonts.h"

using velt::pdfdoc;
using velt::pdftextstring;
using velt::programnameversion;

namespace {

std::string str(const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); }

bool contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

// Inflated by zlib, checksum included: a stream that does not end cleanly reads as empty.
std::string inflatechecked(std::string_view z) {
    z_stream s{};
    inflateInit(&s);
    // The room is fixed at 1 MiB. A longer stream does not reach its end in the single call below
    // and also reads as empty.
    std::string out(1 << 20, '\0');
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(z.data()));
    s.avail_in = static_cast<uInt>(z.size());
    s.next_out = reinterpret_cast<Bytef*>(out.data());
    s.avail_out = static_cast<uInt>(out.size());
    const int rc = inflate(&s, Z_FINISH);
    // The total has to be read before inflateEnd releases the stream's state.
    out.resize(rc == Z_STREAM_END ? s.total_out : 0);
    inflateEnd(&s);
    return out;
}

struct parsed {
    std::string file;
    std::map<int, std::string> objects;  // number -> text from "N 0 obj" to "endobj"
    std::map<int, size_t> offsets;
    // The pages start at object 17 and take three each: the page, its content and the content's
    // length. Page 2 thus has its content in object 21.
    std::string content(int page) const {  // page from 1
        const std::string& o = objects.at(18 + 3 * (page - 1));
        const size_t s = o.find("stream\n") + 7;
        // Packed data may contain any bytes, so the end is searched for from the back.
        const size_t e = o.rfind("\nendstream");
        return inflatechecked(std::string_view(o).substr(s, e - s));
    }
};

// Splits the file at the object headers without using its cross-reference, so that the offsets
// found here can be held against that table.
parsed parse(const std::vector<uint8_t>& pdf) {
    parsed p{str(pdf), {}, {}};
    static const std::regex obj(R"((^|\n)(\d+) 0 obj\n)");
    for (auto it = std::sregex_iterator(p.file.begin(), p.file.end(), obj); it != std::sregex_iterator(); ++it) {
        // A match may begin with the line feed before the number. Skipping that group makes the
        // offset point at the first digit, as the cross-reference does.
        const size_t start = it->position(0) + it->length(1);
        const int n = std::stoi((*it)[2]);
        const size_t end = p.file.find("endobj\n", start);
        p.objects[n] = p.file.substr(start, end - start);
        p.offsets[n] = start;
    }
    return p;
}

// Hands the markup over line by line without the line feeds. A line feed at the very end adds one
// more, empty line.
std::string compose(const std::string& markup) {
    pdfdoc d;
    for (size_t at = 0; at <= markup.size();) {
        const size_t lf = markup.find('\n', at);
        d.processline(std::string_view(markup).substr(at, lf == std::string::npos ? std::string::npos : lf - at));
        if (lf == std::string::npos) break;
        at = lf + 1;
    }
    return d.description();
}

}  // namespace

TEST(PageDescription, Operations) {
    velt::pagedescription pd;
    // The sizes are A4 in inches times 72: 595.00008 and 841.9968, rounded to whole points in the
    // bounding box.
    pd.prologue(8.26389 * 72, 11.6944 * 72);
    // Colour parts are divided by 256, not 255, so a full 0xFF becomes 0.996094.
    pd.setcolour(0xFF0000);
    // The text's baseline lies at 842 - 100 - 10 = 732. Brackets and backslashes are escaped
    // because brackets enclose the string.
    pd.showtext(842, 50, 100, 10, "a(b)\\c");
    pd.drawline(842, 10, 20, 30, 40, 2, 0x123456);
    pd.placeimage(3, 1, 2, 3, 4);
    pd.newpage(2);
    EXPECT_EQ(pd.text(),
              "%!PS-Adobe-3.0\n%%BoundingBox: 0 0 595 842\n"
              "0.996094 0.000000 0.000000 setrgbcolor\n"
              "newpath\n50.000000 732.000000 moveto\n(a\\(b\\)\\\\c) show\n"
              "newpath\n2.000000 setlinewidth\n10.000000 822.000000 moveto\n30.000000 802.000000 lineto\nstroke\n"
              "%%drawline(10.000000 822.000000 30.000000 802.000000 2.000000 123456)\n"
              "%%image=3,1.000000,2.000000,3.000000,4.000000\n"
              "\nshowpage\n%%Page: 2 2\n");
}

TEST(PdfFonts, ResolutionWidthsAndNumbers) {
    // Known names are matched without regard to case and come back in their proper spelling; an
    // unknown one comes back as it was.
    EXPECT_EQ(velt::pdf_resolvefont("helvetica-bold"), "Helvetica-Bold");
    EXPECT_EQ(velt::pdf_resolvefont("Courier"), "Courier");
    EXPECT_EQ(velt::pdf_resolvefont("times"), "Times");
    EXPECT_EQ(velt::pdf_resolvefont("arial-bold"), "arial-bold");
    // Widths are in thousandths of the font size: 278, 667 and 556 at size 10.
    EXPECT_DOUBLE_EQ(velt::pdf_textwidth("Helvetica", 10, " Aa"), 2.78 + 6.67 + 5.56);
    EXPECT_DOUBLE_EQ(velt::pdf_textwidth("Helvetica-Bold", 1000, "A"), 722);
    EXPECT_DOUBLE_EQ(velt::pdf_textwidth("Times", 1000, "Aa"), 722 + 444);
    EXPECT_DOUBLE_EQ(velt::pdf_textwidth("Courier-Bold", 10, "\x01xy\xE4"), 18);  // control bytes count 0
    EXPECT_DOUBLE_EQ(velt::pdf_textwidth("Helvetica", 10, "\xE4\xDF"), 5.56 + 6.11);
    // An unknown font gives -1, which cannot be mistaken for the width of a text.
    EXPECT_EQ(velt::pdf_textwidth("arial", 10, "abc"), -1);
    EXPECT_EQ(velt::pdf_fontnumber("Times"), 9);
    EXPECT_EQ(velt::pdf_fontnumber("Times-Roman"), 9);
    EXPECT_EQ(velt::pdf_fontnumber("Symbol"), 13);
    EXPECT_EQ(velt::pdf_fontnumber("Symbol-Bold"), 0);
    // The fallback drops a style the family does not have, and gives 5 for a family it does not
    // know.
    EXPECT_EQ(velt::pdf_fontnumber_or_fallback("Symbol-Bold"), 13);
    EXPECT_EQ(velt::pdf_fontnumber_or_fallback("arial"), 5);
}

TEST(PdfFonts, WinAnsiConversion) {
    // Some literals are split because a hex escape swallows every hex digit after it: without the
    // split, the e of the first text would become part of the escape.
    const std::pair<std::string, std::string> cases[] = {
        {"Größe", "Gr\xF6\xDF" "e"},
        {"\xE2\x80\x9E" "a\xE2\x80\x9C", "\"a\""},           // quotes
        {"\xE2\x80\x93\xE2\x80\x94\xE2\x80\xA6\xE2\x82\xAC", "\x96\x97\x85\x80"},  // en and em dash, ellipsis, euro
        {"\xC5\xA0\xC5\x93\xE2\x84\xA2\xE2\x80\xA2", "\x8A\x9C\x99\x95"},  // WinAnsi's 0x80 row
        {"\xE2\x96\xBC\xE2\x96\xB2", "-+"},
        {"a\xE2\x80\x89" "b", "a b"},
        {"\xE4\xB8\xAD", "_"},      // no WinAnsi form
        {"\xF0\x9F\x98\x80", "_"},  // beyond 16 bits
        // A byte that starts no whole sequence stays itself and keeps the letters after it.
        {"\xC3", "\xC3"},
        {"Kl\xE4rwerk", "Kl\xE4rwerk"},
        {"\xE4 ok", "\xE4 ok"},
        {"\xC0\x80", "\xC0\x80"},   // overlong forms are no sequence
    };
    for (auto& [in, out] : cases) EXPECT_EQ(velt::pdf_towinansi(in), out) << in;
}

TEST(PdfComposer, FontChangeKeepsBaseline) {
    pdfdoc d;
    d.processline("<format=a4><font=helvetica,10><y=100><font=courier,9>");
    // The baseline was at 100 + 10 = 110, so size 9 has to start at 101, and size 20 below at 90.
    // Tag names work in capitals too.
    EXPECT_EQ(d.y(), 101);
    d.processline("<FONT=Times,20><X=70>");
    EXPECT_EQ(d.y(), 90);
    EXPECT_EQ(d.x(), 70);
}

TEST(PdfComposer, PageFormats) {
    // The word after the comma is part of the markup and must be spelled as it is here. An unknown
    // name gives a page of its own size rather than an error.
    const std::tuple<std::string, double, double> cases[] = {
        {"a4", 595.00008, 841.9968},   {"a4,landsape", 841.9968, 595.00008}, {"letter", 612, 792},
        {"legal", 612, 1008},          {"unknown", 11.6944 * 72, 16.5417 * 72}, {"a5", 5.83333 * 72, 8.26389 * 72},
    };
    for (auto& [name, w, h] : cases) {
        pdfdoc d;
        d.processline("<format=" + name + ">");
        EXPECT_NEAR(d.pagewidth(), w, 1e-6) << name;
        EXPECT_NEAR(d.pageheight(), h, 1e-6) << name;
        EXPECT_EQ(d.x(), 50);
        EXPECT_EQ(d.y(), 50);
    }
    EXPECT_TRUE(contains(compose("<format=a4,landsape>"),
                         "%%BoundingBox: 0 0 842 595\n%%zr landscape\n/pagelevel save def\n595 0 translate 90 rotate\n"));
}

TEST(PdfComposer, WordsWrapWholeAndAfterHyphens) {
    // Courier 10: every character 6 points; the line runs from 50 to 545.
    std::string words;
    for (int i = 0; i < 9; i++) words += "abcdefghi ";  // 9 x 60 points: the ninth word passes the border
    const std::string pd = compose("<format=a4><font=courier,10>" + words + "\n<br>" + std::string(80, 'x') + "-yy");
    // The eighth word starts at 50 + 7 * 60 = 470 and ends at 530. The ninth would end at 590,
    // past 545, and moves down as a whole.
    EXPECT_TRUE(contains(pd, "newpath\n470.000000 779.996800 moveto\n(abcdefghi ) show\n"));
    EXPECT_TRUE(contains(pd, "newpath\n50.000000 769.996800 moveto\n(abcdefghi ) show\n"));
    // the hyphenated word breaks after its hyphen
    EXPECT_TRUE(contains(pd, "newpath\n50.000000 759.996800 moveto\n(" + std::string(80, 'x') + "-) show\n"));
    // With its hyphen the long part ends at 50 + 81 * 6 = 536 and fits; two more letters would
    // reach 548.
    EXPECT_TRUE(contains(pd, "newpath\n50.000000 749.996800 moveto\n(yy) show\n"));
}

TEST(PdfComposer, LinesTagsAndEscapes) {
    const std::string pd = compose("<format=a4><color=FF0000>a<lt>b<gt>c<line=10,20,30,40><line=1,2,3,4,3></color><unknown>");
    EXPECT_TRUE(contains(pd, "0.996094 0.000000 0.000000 setrgbcolor\n"));
    EXPECT_TRUE(contains(pd, "(a) show\n"));
    // An escaped bracket starts a new piece of text, so the letters around it are shown in
    // separate pieces.
    EXPECT_TRUE(contains(pd, "(<b) show\n"));
    EXPECT_TRUE(contains(pd, "(>c) show\n"));
    // Without a fifth value the line is 1 point wide. It takes the current text colour, and y is
    // turned over: 841.9968 - 20.
    EXPECT_TRUE(contains(pd, "%%drawline(10.000000 821.996800 30.000000 801.996800 1.000000 ff0000)\n"));
    EXPECT_TRUE(contains(pd, "%%drawline(1.000000 839.996800 3.000000 837.996800 3.000000 ff0000)\n"));
    // The closing tag brings back black.
    EXPECT_TRUE(contains(pd, "0.000000 0.000000 0.000000 setrgbcolor\n"));
}

TEST(PdfComposer, TextBesideImageAndBreaks) {
    pdfdoc d;
    std::vector<uint32_t> px(100 * 50, 0xFFFFFF);
    const std::string h = d.imagehandle(px.data(), 100, 50, "pic");
    // 100 pixels at 72 * 100 / 100 dpi: 100 points wide, 50 high
    d.processline("<format=a4><font=courier,10><y=100><imageintext=" + h + ",100>abc");
    // In this comment y still counts from the top, unlike the text positions.
    EXPECT_TRUE(contains(d.description(), "%%image=0,50.000000,100.000000,100.000000,50.000000\n"));
    EXPECT_TRUE(contains(d.description(), "newpath\n155.000000 731.996800 moveto\n(abc) show\n"));
    d.processline("<br><br><br><br>def<br><br>ghi");
    // Four breaks lead to y = 140, still beside the picture, which ends at 150. Two more lead to
    // 160, so the next text is back at the left border.
    EXPECT_TRUE(contains(d.description(), "newpath\n155.000000 691.996800 moveto\n(def) show\n"));
    EXPECT_TRUE(contains(d.description(), "newpath\n50.000000 671.996800 moveto\n(ghi) show\n"));
    d.processline("<imageintext=" + h + ",100>x<p>y");
    // The picture starts at y = 160 and is 50 high, so the paragraph tag moves down to 210
    // although the text beside it is one line.
    EXPECT_EQ(d.y(), 210);  // the region's bottom
    EXPECT_TRUE(contains(d.description(), "(x) show\n"));
    EXPECT_TRUE(contains(d.description(), "newpath\n56.000000 621.996800 moveto\n(y) show\n"));
    // an unregistered handle draws nothing
    d.processline("<image=12345>");
    EXPECT_EQ(d.y(), 210);
}

TEST(PdfComposer, HeaderNeverWrapsNorBreaksPages) {
    pdfdoc d;
    // Forty words are far wider than the page, so ordinary text would wrap.
    std::string longtext;
    for (int i = 0; i < 40; i++) longtext += "wort" + std::to_string(i) + " ";
    d.processline("<format=a4><font=courier,10><header><y=830>" + longtext + "<br><br></header>");
    EXPECT_EQ(d.pagenumber(), 1);
    // After the header the cursor returns to the top left border, wherever the header left it.
    EXPECT_EQ(d.x(), 50);
    EXPECT_EQ(d.y(), 50);  // back at the top border
    const std::string& pd = d.description();
    EXPECT_TRUE(contains(pd, "moveto\n(wort39 ) show\n"));
    // The first word is 841.9968 - 830 - 10 above the page's lower edge. The breaks after it run
    // off the page without starting a new one.
    EXPECT_TRUE(contains(pd, "newpath\n50.000000 1.996800 moveto\n(wort0 ) show\n"));
    EXPECT_EQ(pd.find("showpage"), std::string::npos);
}

TEST(PdfComposer, NewPagesRepeatTheHeader) {
    pdfdoc d;
    d.processline("<format=a4><font=helvetica,10><header><y=20>kopf ###PAGE###</header>");
    for (int i = 0; i < 100; i++) d.processline("zeile<br>");
    EXPECT_EQ(d.pagenumber(), 2);  // 75 lines fit from 50 to 792
    const std::string& pd = d.description();
    const size_t sp = pd.find("\nshowpage\n%%Page: 2 2\n");
    ASSERT_NE(sp, std::string::npos);
    // Searching from the page change proves that the header was drawn a second time, not just
    // found on page 1.
    EXPECT_NE(pd.find("(kopf ) show\n", sp), std::string::npos);
    // The description keeps the placeholder as text; the page number is filled in later, when the
    // PDF is written.
    EXPECT_NE(pd.find("(###PAGE###) show\n", sp), std::string::npos);
}

TEST(PdfWriter, OnePageObjectsAndOperators) {
    pdfdoc d;
    std::vector<uint32_t> px = {0x112233, 0x445566, 0x778899, 0xAABBCC};
    const std::string h = d.imagehandle(px.data(), 2, 2, "p");
    d.setinfo("Logspeicher (Nord) 19.12.2026", "D:20261219101112");
    // At 72 dpi a pixel is one point, so the 2 x 2 picture measures 2 x 2 points.
    d.feed("<format=a4>red <color=ff0000>text<line=0,0,10,10><image=" + h + ",72>\n<image=" + h + ",72,1>");
    const parsed p = parse(d.result());
    // That is 16 fixed objects, 3 for the page, 1 for the picture used twice and 1 for the
    // information.
    ASSERT_EQ(p.objects.size(), 21u);
    EXPECT_EQ(p.objects.rbegin()->first, 21);
    // the document information comes last: the title with its brackets escaped, the program, the time
    const std::string producer = pdftextstring(programnameversion());
    EXPECT_EQ(p.objects.at(21), "21 0 obj\n<<\n/Title (Logspeicher \\(Nord\\) 19.12.2026)\n/Creator " + producer +
                                    "\n/Producer " + producer + "\n/CreationDate (D:20261219101112)\n>>\n");  // the parser keeps up to "endobj"
    EXPECT_TRUE(contains(p.objects.at(3), "/Count 1\n/Kids [17 0 R ] >>"));
    EXPECT_TRUE(contains(p.objects.at(17), "/XObject <<\n/XO1 20 0 R\n>>\n"));
    EXPECT_TRUE(contains(p.objects.at(17), "/MediaBox [0 0 595 842]"));
    EXPECT_TRUE(contains(p.objects.at(12), "/Name /F9\n/BaseFont /Times-Roman\n"));
    // The content's length stands in an object of its own and counts the packed bytes between the
    // two stream words.
    EXPECT_EQ(p.objects.at(19), "19 0 obj\n" + std::to_string(p.objects.at(18).find("\nendstream") - p.objects.at(18).find("stream\n") - 7) + "\n");
    // every offset in the cross-reference points at its object
    const size_t xref = p.file.rfind("xref\n0 22\n");
    ASSERT_NE(xref, std::string::npos);
    // The heading is 10 characters long and every entry 20 bytes. Entry 0 belongs to no object, so
    // that of object o starts at 10 + 20 * o.
    for (int o = 1; o <= 21; o++) EXPECT_EQ(std::stoul(p.file.substr(xref + 10 + 20 * o, 10)), p.offsets.at(o)) << o;
    EXPECT_TRUE(p.file.ends_with("trailer\n<<\n/Size 22\n/Root 1 0 R\n/Info 21 0 R\n>>\nstartxref\n" + std::to_string(xref) +
                                 "\n%%EOF\n"));
    EXPECT_TRUE(p.file.starts_with("%PDF-1.3\n%\xE2\xE3\xCF\xD3\n1 0 obj\n"));

    const std::string c = p.content(1);
    const size_t tj1 = c.find("(red ) Tj\n"), rg = c.find("0.996094 0.000000 0.000000 rg\n"), tj2 = c.find("(text) Tj\n");
    // A text that is not found gives npos, the largest value, so the chain of comparisons needs
    // the explicit check for its last part only.
    ASSERT_TRUE(tj1 < rg && rg < tj2 && tj2 != std::string::npos) << c;
    const size_t et = c.find("ET\n");
    // the image twice, each at its own place, then the lines
    const size_t im1 = c.find("q\n2.000000 0 0 2.000000 90.020000 789.996800 cm\n/XO1 Do\nQ\n");
    const size_t im2 = c.find("q\n2.000000 0 0 2.000000 50.000000 787.996800 cm\n/XO1 Do\nQ\n");
    const size_t ln = c.find("0.996094 0.000000 0.000000 RG\nq\n1.000000 w\n0.000000 841.996800 m\n10.000000 831.996800 l\nS\nQ\n");
    EXPECT_TRUE(et < im1 && im1 < im2 && im2 < ln && ln != std::string::npos) << c;

    const std::string& img = p.objects.at(20);
    EXPECT_TRUE(contains(img, "/Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace\n/DeviceRGB /Filter [/FlateDecode]\n/Name /XO1\n"));
    const size_t s = img.find("stream\n") + 7;
    // Three bytes a pixel, in the order red, green, blue, with the rows from top to bottom.
    EXPECT_EQ(inflatechecked(std::string_view(img).substr(s, img.rfind("\nendstream") - s)),
              std::string("\x11\x22\x33\x44\x55\x66\x77\x88\x99\xAA\xBB\xCC", 12));
}

TEST(PdfWriter, PagePlaceholdersAndSharedImages) {
    pdfdoc d;
    std::vector<uint32_t> px(4, 0);
    const std::string h = d.imagehandle(px.data(), 2, 2, "logo");
    d.feed("<format=a4,landsape><header><image=" + h + "><x=50><y=560>Seite ###PAGE###/###PAGES###</header>a<newpage>b<newpage>c");
    const parsed p = parse(d.result());
    EXPECT_TRUE(contains(p.objects.at(3), "/Count 3\n/Kids [17 0 R 20 0 R 23 0 R ] >>"));
    // Three pages take objects 17 to 25, so the shared picture is 26.
    EXPECT_EQ(p.objects.rbegin()->first, 27);  // one image object for three pages, then the information
    for (int page = 1; page <= 3; page++) {
        const std::string& po = p.objects.at(17 + 3 * (page - 1));
        // A landscape page swaps its sides in the media box and must not be rotated on top of
        // that.
        EXPECT_TRUE(contains(po, "/MediaBox [0 0 842 595]")) << page;
        EXPECT_TRUE(contains(po, "/XO1 26 0 R")) << page;
        EXPECT_FALSE(contains(po, "/Rotate")) << page;
        EXPECT_TRUE(contains(p.content(page), "(" + std::to_string(page) + "/3) Tj\n")) << page;
    }
}

TEST(PdfComposer, InlinePicturesFromMemfilesAndFiles) {
    // 30 x 15 pixels at 300 dpi: 7.2 x 3.6 points; transparent pixels turn white
    std::vector<uint32_t> px(30 * 15, 0xFF00FF00);
    // An alpha of 0x10 is nearly transparent, so this pixel has to come out white while the rest
    // stay green.
    px[0] = 0x10000000;
    const auto png = velt::pngmem::savetomemalpha(px, 30, 15);
    ASSERT_TRUE(png);
    ASSERT_TRUE(velt::memfiles().save("inlinepic.png", std::string(png->begin(), png->end())));
    const std::string file = testing::TempDir() + "/inlinepic_file.png";
    ASSERT_TRUE(velt::pngmem::savetofile(px, 30, 15, file));

    pdfdoc d;
    d.feed("<format=a4><font=courier,10><x=100><y=200><imagememfn=inlinepic.png,0,20>a<imagememfn=missing.png,0,0>b"
           "<imagefnscaled=" + file + ",60,30,0,0>c");
    const parsed p = parse(d.result());
    ASSERT_EQ(p.objects.rbegin()->first, 22);  // two pictures, never shared, then the information
    const std::string c = p.content(1);
    // top at y + (size - h) / 2 + B / 10 = 200 + 3.2 + 2; x advances by the whole points of the width
    EXPECT_TRUE(contains(c, "q\n7.200000 0 0 3.600000 100.000000 633.196800 cm\n/XO1 Do\nQ\n")) << c;
    // From x = 100 the pen moves 7 for the first picture and 6 for each of the letters a and b;
    // the missing picture adds nothing, which gives 119. The top is at 200 + (10 - 7.2) / 2 =
    // 201.4.
    EXPECT_TRUE(contains(c, "q\n14.400000 0 0 7.200000 119.000000 633.396800 cm\n/XO2 Do\nQ\n")) << c;
    const std::string& img = p.objects.at(20);
    const size_t s = img.find("stream\n") + 7;
    const std::string rgb = inflatechecked(std::string_view(img).substr(s, img.rfind("\nendstream") - s));
    ASSERT_EQ(rgb.size(), 30u * 15 * 3);
    // The explicit length is needed because the text contains zero bytes, at which a plain literal
    // would end.
    EXPECT_EQ(rgb.substr(0, 6), std::string("\xFF\xFF\xFF\x00\xFF\x00", 6));
    // Here the picture is stored at the size asked for, not at the file's 30 x 15 pixels.
    EXPECT_TRUE(contains(p.objects.at(21), "/Width 60 /Height 30 "));
}

TEST(PdfComposer, OversizedInputAndMissingFormat) {
    pdfdoc d;
    const std::string longword(150000, 'w');  // more text between two tags than the text buffer holds
    // Numbers of thousands of digits and a tag that never closes follow too. What they lead to is
    // left open; the document just has to finish.
    d.feed("<format=a4><x=" + std::string(6000, '1') + "><font=courier," + std::string(3000, '9') + ">" + longword +
           "\n" + std::string(40000, 'z') + "<unclosed tag");
    ASSERT_TRUE(d.finished());
    const std::string pdf = str(d.result());
    EXPECT_TRUE(pdf.starts_with("%PDF-1.3\n"));
    EXPECT_TRUE(pdf.ends_with("%%EOF\n"));
    // callers must give a format, but a document without one still comes out whole
    pdfdoc none;
    none.feed("text<br>more");
    const parsed p = parse(none.result());
    EXPECT_TRUE(contains(p.objects.at(17), "/MediaBox [0 0 595 842]"));
}

TEST(PdfWriter, InformationTextsOutsideAsciiAreUtf16) {
    EXPECT_EQ(pdftextstring("a\\b"), "(a\\\\b)");
    // Text outside ASCII is written as hex digits of UTF-16 with the high byte first, after the
    // byte order mark FEFF.
    EXPECT_EQ(pdftextstring("Kl\xc3\xa4r"), "<FEFF004B006C00E40072>");
    // A line feed is ASCII but not printable, so it also takes the hex form.
    EXPECT_EQ(pdftextstring("x\ny"), "<FEFF0078000A0079>");
}
