// Writes the documents the interop checks read with real tools: makefixtures OUTDIR
#include <cstdio>
#include <string>

#include "documents/celltable.h"
#include "documents/compoundfile.h"
#include "documents/pdfdoc.h"

using velt::celltable;

namespace {

bool save(const std::string& path, const void* p, size_t n) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(p, 1, n, f) == n;
    return std::fclose(f) == 0 && ok;
}

bool savexls(const std::string& path, const celltable& t) {
    const auto b = t.write_xls();
    return save(path, b.data(), b.size());
}

// One cell of every type, with the values the checks expect.
celltable typestable() {
    celltable t;
    t.set_text(0, 0, "Datum");
    t.set_text(0, 1, "Zeit");
    t.set_text(0, 2, "Wert");
    t.set_text(0, 3, "Größe äöü");
    t.set_date(1, 0, 1, 1, 2018);
    t.set_time(1, 1, 6, 30);
    t.set_hundredths(1, 2, 2150);
    t.set_integer(1, 3, -17);
    t.set_date(2, 0, 1, 3, 1900);
    t.set_time(2, 1, 18, 0, 36);
    t.set_hundredths(2, 2, -5);
    t.set_integer(2, 3, 1000000000);  // beyond an RK integer
    t.set_text(3, 5, "Datum");        // a repeated text, far column
    return t;
}

// A log day of many events: enough rows and texts to need several FAT sectors and SST CONTINUEs.
celltable bigtable(int rows) {
    celltable t;
    t.set_text(0, 0, "Datum");
    t.set_text(0, 1, "Zeit");
    t.set_text(0, 2, "Ereignis");
    t.set_text(0, 3, "Wert");
    for (int r = 1; r <= rows; r++) {
        t.set_date(r, 0, 18, 12, 2026);
        t.set_time(r, 1, (r / 3600) % 24, (r / 60) % 60, r % 60);
        t.set_text(r, 2, "Probe " + std::to_string(r) + (r % 2 ? " entnommen, Flasche voll" : " Fühler ä"));
        t.set_hundredths(r, 3, r * 7 - 3000);
    }
    return t;
}

bool savepdf(const std::string& path, velt::pdfdoc& doc, const std::string& markup) {
    doc.feed(markup);
    const auto& b = doc.result();
    return save(path, b.data(), b.size());
}

// A small picture: a red square with a blue frame, 60 x 40 pixels.
std::vector<uint32_t> logo() {
    std::vector<uint32_t> px(60 * 40, 0xFF0000);
    for (int x = 0; x < 60; x++) px[x] = px[39 * 60 + x] = 0x0000FF;
    for (int y = 0; y < 40; y++) px[y * 60] = px[y * 60 + 59] = 0x0000FF;
    return px;
}

// A protocol-like document: header with rule, logo and page footer on every page, three pages.
bool protocol(const std::string& path) {
    velt::pdfdoc doc;
    const auto px = logo();
    const std::string h = doc.imagehandle(px.data(), 60, 40, "logo");
    std::string m = "<format=a4><font=helvetica,10>\n<header><line=50,40,545,40><x=480><y=42><image=" + h +
                    ",150><y=800><line=50,798,545,798,2><x=50><font=helvetica,8>Seite ###PAGE###/###PAGES###</header>\n";
    m += "<x=50><y=80><font=helvetica-bold,14>Ereignisprotokoll Größe<br><font=helvetica,10>";
    for (int i = 1; i <= 150; i++) {
        m += "Zeile " + std::to_string(i) + ": Flasche gefüllt, Temperatur 4.5 °C, Messwert (roh) \\ 100%";
        if (i == 3) m += " <color=ff0000>rot<color=0000ff> blau</color> schwarz";
        m += "<br>\n";
    }
    m += "<end>";
    return savepdf(path, doc, m);
}

bool landscape(const std::string& path) {
    velt::pdfdoc doc;
    const auto px = logo();
    const std::string h = doc.imagehandle(px.data(), 60, 40, "logo");
    std::string m = "<FORMAT=A4,LANDSAPE><imageintext=" + h + ",100,1>";
    for (int i = 0; i < 40; i++) m += "Text neben dem Bild, Wort " + std::to_string(i) + " ";
    m += "<p><font=times,12>Nach dem Bild<br><font=courier,9>Courier <b>fett</b> normal<end>";
    return savepdf(path, doc, m);
}

// A container past 109 FAT sectors (about 7 MB), which needs an extended DIFAT sector.
bool bigcontainer(const std::string& path) {
    std::vector<velt::cfstream> streams(2);
    streams[0].name = u"Big";
    streams[0].data.resize(9u << 20);
    for (size_t i = 0; i < streams[0].data.size(); i++) streams[0].data[i] = static_cast<uint8_t>(i * 7 + i / 4096);
    streams[1].name = u"Small";
    streams[1].data.assign(100, 'x');
    streams[0].right = 2;
    const auto f = velt::compoundfile(std::move(streams), 1);
    return save(path, f.data(), f.size());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: makefixtures OUTDIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    bool ok = savexls(dir + "/types.xls", typestable());
    ok = savexls(dir + "/big.xls", bigtable(5000)) && ok;
    ok = savexls(dir + "/empty.xls", celltable{}) && ok;
    celltable csv = typestable();
    const std::string c = csv.write_csv();
    ok = save(dir + "/types.csv", c.data(), c.size()) && ok;
    ok = bigcontainer(dir + "/difat.cfb") && ok;
    ok = protocol(dir + "/protocol.pdf") && ok;
    ok = landscape(dir + "/landscape.pdf") && ok;
    return ok ? 0 : 1;
}
