/*
 * Splits raw lines into words and parses arguments against a table of option rows; the same rows
 * supply the error texts and the help. parseoptions() makes a first pass with the program's table
 * and keepothers set, which leaves unknown options and words in order, then picks out the
 * subcommand and hands it the rest for a second pass with its own table. Parsing stops at the
 * first error, and parseoptions() looks at that error before it reads a value.
 */
#include "foundation/commandline.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace velt {

std::vector<std::string> splitcommandline(std::string_view s) {
    std::vector<std::string> words;
    size_t i = 0;
    for (;;) {
        while (i < s.size() && s[i] == ' ') ++i;
        if (i >= s.size()) break;
        std::string w;
        // A word that opens with a quote ends at the next quote even when no space follows: "a b"c
        // gives the two words a b and c. An empty pair gives an empty word, and an unclosed quote
        // runs to the end of the line.
        if (s[i] == '"') {
            ++i;
            while (i < s.size() && s[i] != '"') w += s[i++];
            if (i < s.size()) ++i;
        } else {
            bool quoted = false;
            // Here quotes only switch whether a space ends the word, so --x="a b" stays one word,
            // --x=a b.
            while (i < s.size() && (quoted || s[i] != ' ')) {
                if (s[i] == '"')
                    quoted = !quoted;
                else
                    w += s[i];
                ++i;
            }
        }
        words.push_back(std::move(w));
    }
    return words;
}

namespace {

constexpr size_t helpwidth = 90;     // the longest line of a help text
constexpr size_t helpcolumn = 30;    // where the help of an option begins, at most

// The result points into the table's own vector, or is null for a name without a row.
const optionrow* findrow(const commandsyntax& syntax, std::string_view name) {
    for (const optionrow& r : syntax.options)
        if (r.name == name) return &r;
    return nullptr;
}

// `last` is the separator before the final choice: with " or ", three choices read a, b or c, and
// two read a or b.
std::string choicelist(const optionrow& r, const char* last) {
    std::string list;
    for (size_t i = 0; i < r.choices.size(); ++i) {
        if (i > 0) list += i + 1 == r.choices.size() ? last : ", ";
        list += r.choices[i];
    }
    return list;
}

std::string what(const optionrow& r) {
    if (!r.what.empty()) return std::string(r.what);
    return r.kind == optionkind::number ? "a number" : "a value";
}

// What the option needs, for the error of a missing or bad value.
std::string needs(const optionrow& r) {
    const std::string name(r.name);
    switch (r.kind) {
        case optionkind::number:
            return name + " needs " + what(r) + " from " + std::to_string(r.min) + " to " + std::to_string(r.max);
        case optionkind::choice:
            return name + " needs " + choicelist(r, " or ");
        default:
            return name + " needs " + what(r);
    }
}

// The fault of a value for its row; "" when it is fine.
std::string checkvalue(const optionrow& r, const std::string& v) {
    if (v.empty()) return needs(r);
    if (r.kind == optionkind::number) {
        char* end = nullptr;
        errno = 0;
        const long n = std::strtol(v.c_str(), &end, 10);
        // strtol leaves `end` at the first character it could not use, so 12x and x both fail on
        // *end. An overflow shows only in errno, which is why it is cleared before the call.
        if (*end || errno == ERANGE || n < r.min || n > r.max) return needs(r) + ", not \"" + v + "\"";
    }
    if (r.kind == optionkind::text && r.valid && !r.valid(v)) return needs(r) + ", not \"" + v + "\"";
    if (r.kind == optionkind::choice && std::find(r.choices.begin(), r.choices.end(), v) == r.choices.end())
        return "unknown " + what(r) + " \"" + v + "\" (" + std::string(r.name) + " takes " + choicelist(r, " or ") +
               ")";
    return {};
}

// A lone "-" counts as a word. "--" passes as an option here, so the parser has to test for it
// first.
bool isoption(const std::string& word) { return word.size() > 1 && word[0] == '-'; }

// Appends the words of `text` to `out`, wrapped at helpwidth, the lines after the first indented
// to `column` (the first goes on from where `out` stands).
void wrap(std::string& out, std::string_view text, size_t column) {
    size_t linestart = out.rfind('\n') + 1;  // npos + 1 is 0
    size_t at = 0;
    bool first = true;
    while (at < text.size()) {
        size_t end = text.find(' ', at);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view word = text.substr(at, end - at);
        at = end + 1;
        if (word.empty()) continue;
        // The 1 is the space before the word: on a line of 85 characters a word of 4 still fits
        // and one of 5 moves down. The first word is never moved, as it follows the option's head,
        // and a word too long for a line is not cut.
        if (!first && out.size() - linestart + 1 + word.size() > helpwidth) {
            out += '\n';
            linestart = out.size();
            out.append(column, ' ');
        } else if (!first) {
            out += ' ';
        }
        out += word;
        first = false;
    }
    out += '\n';
}

std::string optionhead(const optionrow& r) {
    std::string head = "  " + std::string(r.name);
    if (r.kind == optionkind::flag) return head;
    head += ' ';
    if (!r.value.empty()) return head + std::string(r.value);
    for (size_t i = 0; i < r.choices.size(); ++i) head += (i ? "|" : "") + std::string(r.choices[i]);
    return head;
}

// The rows of an option table, each head padded to one column.
void optionlines(std::string& out, const std::vector<const optionrow*>& rows) {
    size_t column = 0;
    for (const optionrow* r : rows) column = std::max(column, optionhead(*r).size() + 2);
    // The cap keeps one long head from pushing the help of all the other rows to the right.
    column = std::min(column, helpcolumn);
    for (const optionrow* r : rows) {
        const std::string head = optionhead(*r);
        out += head;
        // A head that leaves no gap of two spaces gets a line to itself. At column 30, a head of
        // 28 characters is padded by 2, while one of 29 is followed by a newline and 30 spaces.
        if (head.size() + 2 > column) out += '\n';
        out.append(column - (head.size() + 2 > column ? 0 : head.size()), ' ');
        std::string help(r->help);
        if (!r->fallback.empty()) help += " (default " + std::string(r->fallback) + ")";
        wrap(out, help, column);
    }
}

}  // namespace

parsedline parsecommandline(const commandsyntax& syntax, const std::vector<std::string>& args, bool keepothers) {
    parsedline line;
    // The line keeps this pointer, and given_ holds views of the row names, so the table must
    // outlive the parsed line.
    line.syntax_ = &syntax;
    for (size_t i = 0; i < args.size() && line.error.empty(); ++i) {
        const std::string& a = args[i];
        if (a == "--") {
            // With keepothers the "--" stays, for the subcommand's own pass.
            line.words.insert(line.words.end(), args.begin() + static_cast<long>(i) + (keepothers ? 0 : 1), args.end());
            // Past "--" even words with a dash count towards maxwords. With keepothers the limit
            // is skipped, because `words` then also holds options meant for another table.
            if (!keepothers && syntax.maxwords >= 0 && line.words.size() > static_cast<size_t>(syntax.maxwords))
                line.error = "unexpected word \"" + line.words[static_cast<size_t>(syntax.maxwords)] + "\"";
            break;
        }
        if (!isoption(a)) {
            line.words.push_back(a);
            if (!keepothers && syntax.maxwords >= 0 && line.words.size() > static_cast<size_t>(syntax.maxwords))
                line.error = "unexpected word \"" + a + "\"";
            continue;
        }
        const size_t eq = a.find('=');
        // Only the first = splits, so --x=a=b has the value a=b. Without one, eq is npos and the
        // key is the whole argument.
        const std::string key = a.substr(0, eq);
        const optionrow* r = findrow(syntax, key);
        // This test comes before the one for --help, so that in the first pass --help stays in
        // `words` and reaches the subcommand.
        if (!r && keepothers) {
            line.words.push_back(a);
        } else if (a == "--help" || a == "-h") {
            line.help = true;
        } else if (!r) {
            line.error = "unknown option " + a;
        } else if (r->kind == optionkind::flag) {
            if (eq != std::string::npos)
                line.error = key + " takes no value";
            else
                line.given_.emplace_back(r->name, "");
        } else if (eq == std::string::npos && i + 1 >= args.size()) {
            line.error = needs(*r);
        } else {
            // The next argument is taken as the value even if it starts with a dash: --port -1
            // fails on the range and not as an unknown option. The ++i keeps it from being read
            // again as a word.
            const std::string v = eq != std::string::npos ? a.substr(eq + 1) : args[++i];
            line.error = checkvalue(*r, v);
            // The earlier value is erased and the new one goes to the end, so the last one wins
            // and given_ stays in the order that last() relies on.
            if (!r->repeats)
                std::erase_if(line.given_, [&](const auto& g) { return g.first == r->name; });
            line.given_.emplace_back(r->name, v);
        }
    }
    return line;
}

// Every lookup goes through here, so a misspelt name throws even when the option was not on the
// line. A parsedline without a table throws for any name.
const optionrow& parsedline::row(std::string_view name) const {
    const optionrow* r = syntax_ ? findrow(*syntax_, name) : nullptr;
    if (!r) throw std::logic_error("no option " + std::string(name) + " in the table");
    return *r;
}

bool parsedline::given(std::string_view name) const {
    // Called only for its exception; the row itself is not needed.
    row(name);
    return std::any_of(given_.begin(), given_.end(), [&](const auto& g) { return g.first == name; });
}

std::string parsedline::text(std::string_view name) const {
    const optionrow& r = row(name);
    // Searches from the back for the latest value. A flag is stored with an empty value, so
    // given() is the way to ask for it.
    for (auto g = given_.rbegin(); g != given_.rend(); ++g)
        if (g->first == name) return g->second;
    return std::string(r.fallback);
}

// Relies on the parse having checked a given value; the fallback is converted as the table has it,
// without a range check.
long parsedline::number(std::string_view name) const {
    const std::string v = text(name);
    return v.empty() ? 0 : std::strtol(v.c_str(), nullptr, 10);
}

std::vector<std::string> parsedline::all(std::string_view name) const {
    row(name);
    std::vector<std::string> values;
    for (const auto& [n, v] : given_)
        if (n == name) values.push_back(v);
    return values;
}

std::string_view parsedline::last(std::initializer_list<std::string_view> names) const {
    for (std::string_view n : names) row(n);
    // Walks the options from the back, so the order on the command line decides and not the order
    // of `names`.
    for (auto g = given_.rbegin(); g != given_.rend(); ++g)
        if (std::find(names.begin(), names.end(), g->first) != names.end()) return g->first;
    return {};
}

std::string helptext(const commandsyntax& syntax) {
    std::string text(syntax.usage);
    if (!syntax.about.empty()) text += "\n" + std::string(syntax.about);
    std::vector<const optionrow*> rows;
    for (const optionrow& r : syntax.options) rows.push_back(&r);
    // The program's table is recognised by its address, so a copy of it would be treated as a
    // subcommand's and list --datadir twice.
    const bool program = &syntax == &programsyntax();
    if (!program) rows.push_back(findrow(programsyntax(), "--datadir"));  // it stands anywhere
    static const optionrow help = {.name = "--help", .help = "show this text"};
    rows.push_back(&help);
    if (!program) text += "\noptions:\n";
    optionlines(text, rows);
    if (!syntax.notes.empty()) text += (program ? "" : "\n") + std::string(syntax.notes);
    return text;
}

int commandlineerror(const commandsyntax& syntax, std::string_view error) {
    // A string_view need not end in a zero byte, hence the explicit length for the error text.
    std::fprintf(stderr, "veltconnect%s%s: %.*s\n%s", syntax.name.empty() ? "" : " ",
                 std::string(syntax.name).c_str(), static_cast<int>(error.size()), error.data(),
                 helptext(syntax).c_str());
    return 2;
}

const commandsyntax& programsyntax() {
    // One static object, built on the first call: helptext() compares its address, and parsed
    // lines keep pointers into it.
    static const commandsyntax syntax = {
        .usage = "usage: veltconnect [options]\n",
        .options =
            {
                {.name = "--datadir",
                 .kind = optionkind::text,
                 .value = "DIR",
                 .help = "keep all data (settings, device folders, logs) in DIR (default: the program's usual folder)",
                 .what = "a folder"},
                {.name = "--port",
                 .kind = optionkind::number,
                 .value = "N",
                 .help = "serve the pages on port N; 0: any free port",
                 .fallback = "47234",
                 .min = 0,
                 .max = 65535},
                {.name = "--no-window", .help = "open no window (servers, gateways, tests)"},
                {.name = "--version", .help = "show the version"},
            },
        .notes = "Ctrl-C or SIGTERM stops the program.\n",
    };
    return syntax;
}

// For --datadir D read usb --timeout 5 the first pass takes --datadir D and leaves read usb
// --timeout 5; read becomes the subcommand and usb --timeout 5 its args.
programoptions parseoptions(int argc, char** argv, const std::vector<std::string>& subcommands) {
    programoptions o;
    for (int i = 1; i < argc; ++i) {
        if (!o.rawline.empty()) o.rawline += ' ';
        o.rawline += argv[i];
        o.arguments.emplace_back(argv[i]);
    }
    // The program's options anywhere; the rest is the subcommand's when there is one.
    const parsedline line = parsecommandline(programsyntax(), o.arguments, true);
    o.error = line.error;
    // The raw line and the arguments are already filled in here; the other fields keep their
    // defaults.
    if (!o.error.empty()) return o;
    o.datadir = line.text("--datadir");
    while (o.datadir.size() > 1 && o.datadir.back() == '/') o.datadir.pop_back();
    o.port = static_cast<int>(line.number("--port"));
    o.nowindow = line.given("--no-window");
    o.version = line.given("--version");
    // Asks whether --port was given and not what its value is, so naming the default port counts
    // too.
    o.serveroptions = line.given("--port") || o.nowindow;
    std::vector<std::string> others;
    bool ended = false;  // after "--"
    for (const std::string& a : line.words) {
        // Set before the tests below, so "--" itself and everything after it go to `others`, and a
        // subcommand's name there is an ordinary word.
        ended = ended || a == "--";
        if (a.find("-usenormalappdatadir") != std::string::npos && !ended) {
            // the data-folder switch; it counts anywhere on the line (see rawline)
        } else if (o.subcommand.empty() && !ended && !isoption(a) &&
                   std::find(subcommands.begin(), subcommands.end(), a) != subcommands.end()) {
            o.subcommand = a;
        } else {
            others.push_back(a);
        }
    }
    // Returns before the check for unknown words, since only the subcommand's own table can judge
    // these.
    if (!o.subcommand.empty()) {
        o.args = std::move(others);
        return o;
    }
    for (const std::string& a : others) {
        if (a == "--help" || a == "-h") {
            o.help = true;
        } else {
            o.error = isoption(a) ? "unknown option " + a : "unknown command " + a;
            break;
        }
    }
    return o;
}

std::string usagetext(const std::vector<subcommandline>& subcommands) {
    std::string text = helptext(programsyntax());
    if (subcommands.empty()) return text;
    text += "\n       veltconnect COMMAND ... [--datadir DIR]\n";
    // The longest name sets the column: beside a name of 6 letters, one of 4 gets 4 spaces, and
    // the padding never drops below 2.
    size_t width = 0;
    for (const subcommandline& c : subcommands) width = std::max(width, c.name.size());
    for (const subcommandline& c : subcommands)
        text += "  " + c.name + std::string(width + 2 - c.name.size(), ' ') + c.summary + "\n";
    text += "\"veltconnect COMMAND --help\" shows the usage of a command.\n";
    return text;
}

}  // namespace velt
