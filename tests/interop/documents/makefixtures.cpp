// Writes the documents the interop checks read with real tools: makefixtures OUTDIR
#include <cstdio>
#include <string>

#include "documents/celltable.h"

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
    return ok ? 0 : 1;
}
