// Every marked text of the templates and of the program's messages has an English text in the
// embedded lang_en.txt, so an English page shows no German.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string readall(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

std::string sourcedir() {
    const char* d = std::getenv("VELT_SOURCE_DIR");
    return d ? d : ".";
}

// The marked texts of one line, as the line translation finds them ("||" is a plain bar).
std::vector<std::string> marks(const std::string& line) {
    std::vector<std::string> out;
    bool open = false;
    std::string cur;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] != '|') {
            if (open) cur += line[i];
            continue;
        }
        if (i + 1 < line.size() && line[i + 1] == '|') {
            if (open) cur += '|';
            ++i;
        } else if (open) {
            out.push_back(cur);
            cur.clear();
            open = false;
        } else {
            open = true;
        }
    }
    return out;
}

// The string literals of a C++ source with their escapes resolved; adjacent literals of one
// line are kept apart (each is a format of its own).
std::vector<std::string> literals(const std::string& src) {
    std::vector<std::string> out;
    for (size_t i = 0; i < src.size(); ++i) {
        char c = src[i];
        if (c == '/' && i + 1 < src.size() && src[i + 1] == '/') {
            i = src.find('\n', i);
            if (i == std::string::npos) break;
        } else if (c == '\'') {
            i = src.find('\'', i + (src[i + 1] == '\\' ? 3 : 2));
            if (i == std::string::npos) break;
        } else if (c == '"') {
            std::string lit;
            for (++i; i < src.size() && src[i] != '"'; ++i) {
                if (src[i] != '\\') {
                    lit += src[i];
                    continue;
                }
                char e = src[++i];
                lit += e == 'r' ? '\r' : e == 'n' ? '\n' : e == 't' ? '\t' : e;
            }
            out.push_back(lit);
        }
    }
    return out;
}

// The language file's entries: "source=translation" lines and "#de:"/"#en:" pairs.
std::map<std::string, std::string> languagefile(const std::string& text) {
    std::map<std::string, std::string> out;
    std::vector<std::string> lines;
    std::stringstream s(text);
    for (std::string l; std::getline(s, l);) {
        if (!l.empty() && l.back() == '\r') l.pop_back();
        lines.push_back(l);
    }
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& l = lines[i];
        if (l.empty()) continue;
        if (l[0] == '#') {
            if (i + 1 < lines.size() && l.size() >= 4 && lines[i + 1].size() >= 4)
                out.emplace(l.substr(4), lines[i + 1].substr(4));
            ++i;
        } else if (size_t eq = l.find('='); eq != std::string::npos) {
            out.emplace(l.substr(0, eq), l.substr(eq + 1));
        }
    }
    return out;
}

TEST(languagefile, everymarkedtexthasanenglishtext) {
    fs::path root = sourcedir();
    auto english = languagefile(readall(root / "resources" / "lang_en.txt"));
    ASSERT_GT(english.size(), 100u);
    EXPECT_EQ(english.count("\xef\xbb\xbf" "VeltConnect"), 1u) << "the first entry carries the byte-order mark";

    std::map<std::string, std::string> found;  // marked text -> where
    for (const auto& f : fs::directory_iterator(root / "resources")) {
        std::string name = f.path().filename().string();
        if (!f.is_regular_file() || f.path().extension() != ".txt" || name.rfind("lang_", 0) == 0) continue;
        std::stringstream s(readall(f.path()));
        for (std::string line; std::getline(s, line);) {
            if (line.rfind("//", 0) == 0) continue;
            for (const std::string& m : marks(line)) found.emplace(m, name);
        }
    }
    size_t templates = found.size();
    for (const auto& f : fs::recursive_directory_iterator(root / "src")) {
        if (f.path().extension() != ".cpp" && f.path().extension() != ".h") continue;
        for (const std::string& lit : literals(readall(f.path()))) {
            // A literal may hold template lines (a cancel button inside a text).
            std::stringstream s(lit);
            for (std::string line; std::getline(s, line);) {
                if (line.find_first_not_of(' ') != std::string::npos && line.compare(line.find_first_not_of(' '), 2, "--") == 0)
                    continue;  // a command-line usage line ("--format pdf|xls|csv"), never translated
                for (const std::string& m : marks(line)) found.emplace(m, f.path().lexically_relative(root).string());
            }
        }
    }
    EXPECT_GT(templates, 50u);
    EXPECT_GT(found.size(), templates + 100);
    for (const auto& [text, where] : found) {
        auto it = english.find(text);
        EXPECT_TRUE(it != english.end() && !it->second.empty())
            << "no English text for \"" << text << "\" (" << where << ")";
    }
}

TEST(languagefile, markedtextsarefoundastranslationfindsthem) {
    EXPECT_EQ(marks("|Verbindung|"), std::vector<std::string>{"Verbindung"});
    EXPECT_EQ(marks("a||b |x //note| |open"), std::vector<std::string>{"x //note"});
    EXPECT_EQ(marks("|a||b|"), std::vector<std::string>{"a|b"});
    EXPECT_EQ(literals("f(\"|A|\\r\\n#b\"); // \"|C|\"\nchar q = '\"';"), std::vector<std::string>{"|A|\r\n#b"});
}

}  // namespace
