// Composes and writes a log day of 5000 events as PDF (about a hundred pages) and as XLS and
// CSV; prints times and sizes, and beside the PDF the size qpdf gets by recompressing its
// streams at level 9. The PDF's time is also set against what it takes with the fixed-code
// encoder: the same run with the streams' packing time swapped for the fixed mode's.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>
#include <algorithm>
#include <string>
#include <vector>

#include "documents/celltable.h"
#include "bench/documents/logday.h"
#include "documents/pdfdoc.h"

namespace {

using velt::bench::eventtext;
constexpr int events = velt::bench::logdayevents;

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
    std::vector<uint8_t> pdf;
    int pages = 0;
    double pdfms = 1e9;
    for (int run = 0; run < 5; run++) pdfms = std::min(pdfms, timed([&] { pdf = velt::bench::logdaypdf(); }));
    const std::string pdfpath = "/tmp/velt_documents_bench.pdf", qpath = "/tmp/velt_documents_bench_q9.pdf";
    if (FILE* f = std::fopen(pdfpath.c_str(), "wb")) {
        std::fwrite(pdf.data(), 1, pdf.size(), f);
        std::fclose(f);
    }
    for (size_t at = 0; (at = std::string_view(reinterpret_cast<const char*>(pdf.data()), pdf.size()).find("/Type /Page\n", at)) != std::string_view::npos; at++) pages++;
    const std::string cmd = "qpdf --recompress-flate --compression-level=9 " + pdfpath + " " + qpath + " 2>/dev/null";
    const int qrc = std::system(cmd.c_str());
    // qpdf exits 3 for warnings (our streams carry no checksum), which still writes the file.
    const long q9 = WIFEXITED(qrc) && (WEXITSTATUS(qrc) == 0 || WEXITSTATUS(qrc) == 3) ? filesize(qpath) : -1;

    const std::vector<velt::bytes> streams = velt::bench::pdfstreams(pdf);
    velt::zcodec z;
    z.appendadler32 = false;
    double dynms = 1e9, fixms = 1e9;
    size_t fixedbytes = 0, dynbytes = 0;
    for (const auto& st : streams) {
        fixedbytes += z.compress(st, false)->size();
        dynbytes += z.compress(st, false, velt::zmode::dynamic)->size();
    }
    for (int run = 0; run < 5; run++) {
        dynms = std::min(dynms, timed([&] {
            for (const auto& st : streams) z.compress(st, false, velt::zmode::dynamic);
        }));
        fixms = std::min(fixms, timed([&] {
            for (const auto& st : streams) z.compress(st, false, velt::zmode::fixed);
        }));
    }
    const double fixedpdfms = pdfms - dynms + fixms;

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
    std::printf("PDF  compose+write %8.1f ms  %3d pages  %8zu bytes  (qpdf level 9: %ld bytes, ratio %.2f; goal <= 1.10)\n",
                pdfms, pages, pdf.size(), q9, q9 > 0 ? static_cast<double>(pdf.size()) / q9 : 0.0);
    std::printf("     streams packed in %.1f ms; with the fixed-code encoder %.1f ms and %zu bytes more,\n"
                "     so the PDF takes %.2fx the fixed-code PDF's time (goal <= 1.30)\n",
                dynms, fixms, fixedbytes - dynbytes,
                pdfms / fixedpdfms);
    std::printf("XLS  fill %.1f ms + write %8.1f ms  %8zu bytes\n", fillms, xlsms, xls.size());
    std::printf("CSV  write           %8.1f ms  %8zu bytes\n", csvms, csv.size());
    std::remove(pdfpath.c_str());
    std::remove(qpath.c_str());
    return 0;
}
