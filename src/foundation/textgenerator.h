// textgenerator: a growing text, the common way to build pages, reports and files.
//
//   velt::textgenerator t;
//   t.appendf("<td>%d</td>", n);   // formatted pieces are cut at 30000 bytes: use append()
//   t.appendline("done");          // for longer ones
//   std::string page = t.take();   // leaves the generator empty
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace velt {

class textgenerator {
public:
    static constexpr size_t formatbuffer = 30000;
    static constexpr size_t growthstep = 1000;

    void append(std::string_view text);
    void append(const char* text);  // null appends nothing
    void appendf(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    void appendline(std::string_view text);  // text, then the line end
    void appendchar(char c);
    void clear() { text_.clear(); }  // keeps the memory
    void reverselines();
    std::string take();  // hands the text over and leaves the generator empty
    void reset();        // frees the text; line end back to LF

    void setlineend(std::string_view e) { lineend_ = e.empty() ? "\n" : std::string(e); }
    const std::string& str() const { return text_; }
    const char* c_str() const { return text_.c_str(); }
    size_t length() const { return text_.size(); }
    bool empty() const { return text_.empty(); }

private:
    void makeroom(size_t n);
    std::string text_;
    std::string lineend_ = "\n";
};

}  // namespace velt
