// Python's base64 module as the oracle.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "codecs/base64.h"
#include "unit/codecs/samples.h"

namespace velt {
namespace {

// Checks base64encode and base64decodebytes against Python in both directions. The input reaches
// the script through a file on its stdin and the answer returns through the pipe, so raw bytes,
// NULs included, pass without shell quoting. The process id in the file name keeps parallel test
// processes apart. The script itself stands between single quotes and so must contain none.
std::string python(const std::string& script, const std::string& input) {
    std::string cmd = "/usr/bin/python3 -c '" + script + "'";
    std::string tmp = ::testing::TempDir() + "velt_b64_" + std::to_string(::getpid()) + ".in";
    std::FILE* f = std::fopen(tmp.c_str(), "wb");
    std::fwrite(input.data(), 1, input.size(), f);
    std::fclose(f);
    std::FILE* p = popen((cmd + " < " + tmp).c_str(), "r");
    std::string out;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    pclose(p);
    std::remove(tmp.c_str());
    return out;
}

TEST(base64interop, agreeswithpython) {
    // Sizes 0 to 5 reach every remainder modulo 3, and with it each padding case.
    for (std::size_t n : {0u, 1u, 2u, 3u, 4u, 5u, 1000u, 4096u, 70001u}) {
        testing::sample data = testing::noisesample(n, static_cast<unsigned>(n) + 1);
        std::string raw(data.begin(), data.end());
        std::string ours = base64encode(std::span<const std::uint8_t>(data));
        EXPECT_EQ(ours, python("import base64,sys; sys.stdout.write(base64.b64encode(sys.stdin.buffer.read()).decode())", raw))
            << n;
        std::string theirs = python("import base64,sys; sys.stdout.buffer.write(base64.b64decode(sys.stdin.read()))", ours);
        EXPECT_EQ(theirs, raw) << n;
        EXPECT_EQ(base64decodebytes(ours), data) << n;
    }
}

}  // namespace
}  // namespace velt
