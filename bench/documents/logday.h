// The benchmarks' log day: 5000 events as layout markup for a protocol of about a hundred
// pages, and the unpacked streams of a PDF made from it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <zlib.h>

#include "codecs/zcodec.h"
#include "documents/pdfdoc.h"

namespace velt::bench {

constexpr int logdayevents = 5000;

inline const char* eventtext(int i) {
    static const char* texts[] = {"Probe entnommen, Flasche %d", "Temperatur Kühlraum %d", "Netzspannung zurück",
                                  "Tür geöffnet", "Programm gestartet (Nr. %d)", "Durchfluss über Grenzwert"};
    return texts[i % 6];
}

inline std::string logdaymarkup(const std::string& logo) {
    std::string m = "<format=a4><font=helvetica,14>\n<header><line=50,40,545,40><x=470><y=20><image=" + logo +
                    ",300><x=50><y=800><line=50,798,545,798><font=helvetica,8>|Seite| ###PAGE###/###PAGES###</header>\n";
    m += "<x=50><y=60><font=helvetica-bold,12>Ereignisprotokoll 18.12.2026<br><font=helvetica,14>\n";
    char line[256];
    for (int i = 0; i < logdayevents; i++) {
        char text[96];
        std::snprintf(text, sizeof text, eventtext(i), i % 24 + 1);
        std::snprintf(line, sizeof line, "<x=50>%02d:%02d:%02d<x=110>%s<x=400>%d.%02d °C<br>\n", i / 3600 % 24,
                      i / 60 % 60, i % 60, text, i % 40, i % 100);
        m += line;
    }
    return m;
}

// A noisy logo, as the protocols carry one.
inline std::vector<uint32_t> logdaylogo() {
    std::vector<uint32_t> logo(200 * 80);
    for (size_t i = 0; i < logo.size(); i++) logo[i] = static_cast<uint32_t>(i * 2654435761u) & 0x3F7FFF;
    return logo;
}

inline std::vector<uint8_t> logdaypdf() {
    const std::vector<uint32_t> logo = logdaylogo();
    velt::pdfdoc doc;
    const std::string h = doc.imagehandle(logo.data(), 200, 80, "logo");
    doc.feed(logdaymarkup(h));
    return doc.takeresult();
}

// The data of a stream packed with the checksum off: inflated raw by zlib past the two-byte
// header, since our decoder refuses a zlib-form stream whose checksum does not match.
inline std::optional<velt::bytes> unpackstream(const uint8_t* p, size_t n) {
    if (n < 6) return std::nullopt;
    z_stream zs{};
    if (inflateInit2(&zs, -15) != Z_OK) return std::nullopt;
    velt::bytes out(4 * n + 1024);
    zs.next_in = const_cast<Bytef*>(p + 2);
    zs.avail_in = static_cast<uInt>(n - 2);
    int rc = Z_OK;
    while (rc == Z_OK) {
        if (zs.total_out == out.size()) out.resize(2 * out.size());
        zs.next_out = out.data() + zs.total_out;
        zs.avail_out = static_cast<uInt>(out.size() - zs.total_out);
        rc = inflate(&zs, Z_NO_FLUSH);
        if (rc == Z_BUF_ERROR && zs.avail_out == 0) rc = Z_OK;
    }
    out.resize(zs.total_out);
    inflateEnd(&zs);
    if (rc != Z_STREAM_END) return std::nullopt;
    return out;
}

// The data of every stream of a PDF, unpacked.
inline std::vector<velt::bytes> pdfstreams(const std::vector<uint8_t>& pdf) {
    std::vector<velt::bytes> all;
    const std::string_view s(reinterpret_cast<const char*>(pdf.data()), pdf.size());
    for (size_t at = 0; (at = s.find("stream\n", at)) != std::string_view::npos;) {
        if (at >= 3 && s.substr(at - 3, 3) == "end") {
            at += 7;
            continue;
        }
        const size_t begin = at + 7, end = s.find("\nendstream", begin);
        if (end == std::string_view::npos) break;
        const auto raw = unpackstream(pdf.data() + begin, end - begin);
        if (raw) all.push_back(*raw);
        at = end;
    }
    return all;
}

}  // namespace velt::bench
