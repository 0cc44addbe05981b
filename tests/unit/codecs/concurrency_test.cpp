// Shared pieces used from several threads: the archive (one file position behind its mutex)
// and the codecs themselves (each call owns its state).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "codecs/embeddedfiles.h"
#include "codecs/pngmem.h"
#include "codecs/zfile.h"
#include "unit/codecs/samples.h"
#include "support/tempfolder.h"

namespace velt {
namespace {

// Four threads share one open archive and run the codecs side by side for 30 rounds; mismatches
// are counted per thread and the counts are checked after the threads have ended.
TEST(codecsconcurrency, threadsshareonearchiveandthecodecs) {
    namespace fs = std::filesystem;
    const velt::testsupport::tempfolder folder;
    const std::filesystem::path dir = folder.path();
    std::vector<bytes> contents;
    bytes archive;
    for (int i = 0; i < 6; i++) {
        contents.push_back(testing::textsample(3000 + 500 * i, static_cast<unsigned>(i)));
        bytes m = *zfile::packmember("page" + std::to_string(i) + ".htm", contents.back());
        archive.insert(archive.end(), m.begin(), m.end());
    }
    std::string path = (dir / "resources.zfile").string();
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before z.open reads it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(archive.data()),
                                                static_cast<std::streamsize>(archive.size()));
    zfile z;
    ASSERT_TRUE(z.open(path));

    std::vector<std::thread> threads;
    // One int for each thread, sized before the threads start, so no two threads write the same
    // element and the counters need no lock.
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; t++) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 30; round++) {
                // Thread t starts at page t, so in the same round the threads ask for different
                // pages; 30 rounds take a thread through the six pages five times.
                int i = (t + round) % 6;
                std::string name = "page" + std::to_string(i) + ".htm";
                {
                    auto held = z.lock();  // info and load of one request agree
                    bytes dest(z.info(name) + zfile::kloadslack);
                    if (!z.load(name, dest) || !std::equal(contents[i].begin(), contents[i].end(), dest.begin()))
                        failures[t]++;
                }
                // The largest value is 29 * 1000 + 3 = 29003, which leaves the top byte 0.
                // savetomem drops that byte, so larger values could differ after the round trip.
                std::vector<std::uint32_t> px(16 * 16, static_cast<std::uint32_t>(round * 1000 + t));
                std::optional<pngpicture> pic = pngmem::load(*pngmem::savetomem(px, 16, 16));
                if (!pic || pic->pixels != px) failures[t]++;
                if (embedded::loadtextfile("page_stop.txt") != "serial stopped.\r\n") failures[t]++;
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(failures, std::vector<int>(4, 0));
}

}  // namespace
}  // namespace velt
