// zfilepack FOLDER ARCHIVE
// Builds a resources.zfile from the files of a folder (not its subfolders), so that web files
// can be shipped beside the program. Names are stored in lower case, as the server looks them
// up; already-compressed formats are stored as they are, everything else packed.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "codecs/zfile.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: zfilepack FOLDER ARCHIVE\n");
        return 2;
    }
    namespace fs = std::filesystem;
    std::error_code ec;
    std::vector<fs::path> files;
    for (const fs::directory_entry& e : fs::directory_iterator(argv[1], ec))
        if (e.is_regular_file()) files.push_back(e.path());
    if (ec) {
        std::fprintf(stderr, "zfilepack: cannot read folder %s: %s\n", argv[1], ec.message().c_str());
        return 1;
    }
    std::sort(files.begin(), files.end());
    std::vector<std::uint8_t> archive;
    for (const fs::path& path : files) {
        std::ifstream in(path, std::ios::binary);
        std::vector<std::uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!in.good() && !in.eof()) {
            std::fprintf(stderr, "zfilepack: cannot read %s\n", path.c_str());
            return 1;
        }
        std::optional<velt::bytes> member = velt::zfile::packmember(path.filename().string(), data);
        if (!member) {
            std::fprintf(stderr, "zfilepack: cannot add %s (name longer than %zu bytes?)\n", path.c_str(),
                         velt::zfile::knamebytes - 1);
            return 1;
        }
        archive.insert(archive.end(), member->begin(), member->end());
        std::printf("%s: %zu bytes\n", path.filename().c_str(), data.size());
    }
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(archive.data()), static_cast<std::streamsize>(archive.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "zfilepack: cannot write %s\n", argv[2]);
        return 1;
    }
    std::printf("%zu files, %zu bytes in %s\n", files.size(), archive.size(), argv[2]);
    return 0;
}
