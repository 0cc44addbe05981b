// Composes and writes a log day of 5000 events as PDF (about a hundred pages) and as XLS and
// CSV; prints times and sizes, and beside the PDF the size qpdf gets by recompressing its
// streams at level 9 (what our simple deflate encoder costs).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "documents/celltable.h"
#include "documents/pdfdoc.h"

namespace {

constexpr int events = 5000;

const char* eventtext(int i) {
    static const char* texts[] = {"Probe entnommen, Flasche %d", "Temperatur Kühlraum %d", "Netzspannung zurück",
                                  "Tür geöffnet", "Programm gestartet (Nr. %d)", "Durchfluss über Grenzwert"};
    return texts[i % 6];
}

std::string markup(const std::string& logo) {
    std::string m = "<format=a4><font=helvetica,14>\n<header><line=50,40,545,40><x=470><y=20><image=" + logo +
                    ",300><x=50><y=800><line=50,798,545,798><font=helvetica,8>|Seite| ###PAGE###/###PAGES###</header>\n";
    m += "<x=50><y=60><font=helvetica-bold,12>Ereignisprotokoll 18.12.2026<br><font=helvetica,14>\n";
    char line[256];
    for (int i = 0; i < events; i++) {
        char text[96];
        std::snprintf(text, sizeof text, eventtext(i), i % 24 + 1);
        std::snprintf(line, sizeof line, "<x=50>%02d:%02d:%02d<x=110>%s<x=400>%d.%02d °C<br>\n", i / 3600 % 24,
                      i / 60 % 60, i % 60, text, i % 40, i % 100);
        m += line;
    }
    return m;
}

template <class F>
double timed(F f) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

long filesize(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return -1;
    std::fseek(f, 0, SEEK_END);
    const long n = std::ftell(f);
    std::fclose(f);
    return n;
}

}  // namespace

int main() {
    std::vector<uint32_t> logo(200 * 80);
    for (size_t i = 0; i < logo.size(); i++) logo[i] = static_cast<uint32_t>(i * 2654435761u) & 0x3F7FFF;

    std::vector<uint8_t> pdf;
    int pages = 0;
    const double pdfms = timed([&] {
        velt::pdfdoc doc;
        const std::string h = doc.imagehandle(logo.data(), 200, 80, "logo");
        doc.feed(markup(h));
        pdf = doc.takeresult();
    });
    const std::string pdfpath = "/tmp/velt_documents_bench.pdf", qpath = "/tmp/velt_documents_bench_q9.pdf";
    if (FILE* f = std::fopen(pdfpath.c_str(), "wb")) {
        std::fwrite(pdf.data(), 1, pdf.size(), f);
        std::fclose(f);
    }
    for (size_t at = 0; (at = std::string_view(reinterpret_cast<const char*>(pdf.data()), pdf.size()).find("/Type /Page\n", at)) != std::string_view::npos; at++) pages++;
    const std::string cmd = "qpdf --recompress-flate --compression-level=9 " + pdfpath + " " + qpath + " 2>/dev/null";
    const long q9 = std::system(cmd.c_str()) == 0 ? filesize(qpath) : -1;

    velt::celltable t;
    std::vector<uint8_t> xls;
    std::string csv;
    const double fillms = timed([&] {
        t.set_text(0, 0, "Datum");
        t.set_text(0, 1, "Zeit");
        t.set_text(0, 2, "Ereignis");
        t.set_text(0, 3, "Wert");
        for (int i = 1; i <= events; i++) {
            char text[96];
            std::snprintf(text, sizeof text, eventtext(i), i % 24 + 1);
            t.set_date(i, 0, 18, 12, 2026);
            t.set_time(i, 1, i / 3600 % 24, i / 60 % 60, i % 60);
            t.set_text(i, 2, text);
            t.set_hundredths(i, 3, (i % 40) * 100 + i % 100);
        }
    });
    const double xlsms = timed([&] { xls = t.write_xls(); });
    const double csvms = timed([&] { csv = t.write_csv(); });

    std::printf("log day of %d events\n", events);
    std::printf("PDF  compose+write %8.1f ms  %3d pages  %8zu bytes  (qpdf level 9: %ld bytes, ratio %.2f)\n", pdfms, pages,
                pdf.size(), q9, q9 > 0 ? static_cast<double>(pdf.size()) / q9 : 0.0);
    std::printf("XLS  fill %.1f ms + write %8.1f ms  %8zu bytes\n", fillms, xlsms, xls.size());
    std::printf("CSV  write           %8.1f ms  %8zu bytes\n", csvms, csv.size());
    std::remove(pdfpath.c_str());
    std::remove(qpath.c_str());
    return 0;
}
