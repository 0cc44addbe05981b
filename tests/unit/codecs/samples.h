// Varied inputs for codec tests: words, noise, runs, short periods, mixtures.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace velt::testing {

using sample = std::vector<std::uint8_t>;

// The same n and seed give the same bytes, as the standard fixes the output of mt19937. Whole
// words are added until n is reached and the surplus is cut, so the last word may be incomplete.
inline sample textsample(std::size_t n, unsigned seed = 1) {
    static const char* words[] = {"Probe", "bottle", "serial", "stopped.", "Temperatur", "\r\n",
                                  "<td>", "</td>", "flow", "battery", "12.05", "event", "  "};
    std::mt19937 rng(seed);
    sample s;
    while (s.size() < n) {
        std::string w = words[rng() % (sizeof words / sizeof *words)];
        s.insert(s.end(), w.begin(), w.end());
        s.push_back(' ');
    }
    s.resize(n);
    return s;
}

inline sample noisesample(std::size_t n, unsigned seed = 2) {
    std::mt19937 rng(seed);
    sample s(n);
    for (auto& b : s) b = static_cast<std::uint8_t>(rng());
    return s;
}

// Values also repeat every 256 positions inside a longer period, because 256 * 37 is a multiple of
// 256: with period 300, positions 0 and 256 both hold 1.
inline sample periodsample(std::size_t n, std::size_t period) {
    sample s(n);
    for (std::size_t i = 0; i < n; i++) s[i] = static_cast<std::uint8_t>((i % period) * 37 + 1);
    return s;
}

// Each a different shape: the fast match search must agree with the plain one on all.
inline std::vector<sample> variedsamples() {
    std::vector<sample> all;
    all.push_back({'x'});
    all.push_back({'x', 'y'});
    // 17 bytes end before the encoder's first search at position 101 and give only literals; 250
    // bytes go past it.
    all.push_back(textsample(17));
    all.push_back(textsample(250));
    all.push_back(textsample(40000));
    all.push_back(textsample(90000, 7));
    all.push_back(noisesample(5000));
    all.push_back(noisesample(70000, 3));
    all.push_back(sample(3000, 0));
    all.push_back(periodsample(20000, 1));
    all.push_back(periodsample(20000, 2));
    all.push_back(periodsample(30000, 300));
    // These three periods lie just below, at and just above 32000, the greatest distance
    // referencecompress looks back.
    all.push_back(periodsample(60000, 31999));
    all.push_back(periodsample(70000, 32000));
    all.push_back(periodsample(70000, 32001));
    sample mixed = textsample(20000, 5);
    sample noise = noisesample(20000, 6);
    mixed.insert(mixed.end(), noise.begin(), noise.end());
    mixed.insert(mixed.end(), mixed.begin(), mixed.begin() + 15000);
    all.push_back(mixed);
    return all;
}

}  // namespace velt::testing
