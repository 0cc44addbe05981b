// Text utilities shared by every module: encodings (Windows code page, UTF-8, 16-bit units),
// comparisons, in-place edits, HTML entities, safe file names, comma-separated fields,
// size and duration texts and colours.
// Texts are std::string (bytes, UTF-8 inside the program). Edits work in place.
// Lines of a text: foundation/textlines.h; "host[:port]": foundation/hostport.h.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velt {

// --- encodings
// Windows code page (Latin-1 with the euro sign at 128) to UTF-8.
std::string win2utf8(std::string_view text);
// The sampler's own texts (its name, its mail and network files) are ISO 8859-1, one byte per
// character, with the euro sign at 128 as in the Windows code page. They are decoded once where
// they come in and encoded where they go back, so every text inside the program is UTF-8.
// devicetoutf8 is win2utf8; utf8todevice turns every character the device cannot hold into "?"
// (never a wrong letter), and devicetoutf8(utf8todevice(t)) == t for every text of that set.
std::string devicetoutf8(std::string_view bytes);
std::string utf8todevice(std::string_view text);
bool isutf8(std::string_view text);
// The code point of the UTF-8 sequence at byte `i` and its length in bytes; none when the bytes
// there are no whole, shortest-form sequence (`i` must be inside the text).
std::optional<std::pair<uint32_t, size_t>> utf8at(std::string_view text, size_t i);
// A text stored by an older version in the device's bytes reads as UTF-8 too: valid UTF-8 stays
// as it is, anything else is taken as device bytes.
std::string storedtexttoutf8(std::string_view text);
// UTF-8 to 16-bit units; undecodable lead bytes are dropped (the German letters in their
// Latin-1 form are kept) and logged.
std::u16string utf8to16(std::string_view text);
// UTF-8 to single bytes (the low byte of each unit; Latin-1 for the German letters).
std::string utf8tobytes(std::string_view text);
// One code point as UTF-8: 1 to 3 bytes; nothing for code points from 65535 on.
std::string codepointtoutf8(uint32_t cp);
std::string u16tobytes(std::u16string_view units);
void asciilower(std::string& text);
std::string lowercopy(std::string_view text);

// --- comparisons (ASCII case folding)
// Exact equality; a null argument logs "streq with s1=NULL!!!" / "...s2=NULL!!!" and is false.
bool streq(const char* a, const char* b);
// Begins-with; a null argument logs "fatal: streqbegin: s1=NULL !!!" / "...s2=NULL !!!".
bool streqbegin(const char* text, const char* prefix);
bool iequals(std::string_view a, std::string_view b);
bool startswith(std::string_view text, std::string_view prefix);
bool endswith(std::string_view text, std::string_view suffix);

// --- in-place edits
void trimleadingspaces(std::string& s);
void trimtrailingwhitespace(std::string& s);  // spaces, tabs, CR, LF
void trimwhitespace(std::string& s);          // both ends: spaces, tabs, CR, LF
void removelineend(std::string& s);  // a trailing LF, then CR, then once more each
// Replaces every occurrence left to right; replacements are not scanned again.
// Returns the number of replacements.
size_t str_replace(std::string& s, std::string_view from, std::string_view to);
void replacechar(std::string& s, char from, char to);
// Reverses the order of lines; trailing line ends go first, empty lines are dropped,
// lines come out separated by LF.
void reversetextlines(std::string& s);
// The value encoding of the settings file: "&#160;" (to a space), "&lt;", "&gt;" and "&amp;"
// back to text; and the reverse. "&" is encoded too, so every text reads back as it was written.
void htmldecode(std::string& s);
void htmlencode(std::string& s);
std::string htmldecoded(std::string_view s);
std::string htmlencoded(std::string_view s);
// The one escaper for text from outside (device, file, request, user) that goes into HTML content
// or an attribute value: & < > " ' become entities, and so do the characters the pages use as
// markers: @ and $ (they separate update records) and | (it marks translatable texts).
std::string htmlescape(std::string_view text);
// HTML back to plain text for a terminal or a log: the five entities above, "&nbsp;", the named
// German letters and decimal or hexadecimal character references; an unknown entity stays as it is.
// Tags are not touched.
std::string htmlunescape(std::string_view html);
// Overrides `fields` in order from a comma-separated list of numbers in the environment variable
// `name` (how test runs shorten a wait the product keeps long); a missing variable or number
// keeps its field.
void numbersfromenv(const char* name, std::initializer_list<uint32_t*> fields);
// printf-style append.
void appendf(std::string& s, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
std::string strprintf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// printf-style into a new text of at most `limit` bytes (the rest is cut).
std::string vstrprintf(size_t limit, const char* fmt, va_list ap);

// File and folder name from a user or device text: German letters spelled out, other bytes
// above 122 as two hex digits, everything but @ - digits letters (and dots if allowed) as
// "_", lower case. UTF-8 input unless singlebyte.
std::string safename(std::string_view text, bool allowdots, bool singlebyte = false);

// A device's serial number as the program names the device everywhere (its folder, lists, the
// FTP work), whichever link it was read over: letters and digits kept, every other byte "_".
std::string serialname(std::string_view serial);


// --- fields: the one splitter of a text into the fields between separators (a list of options, a
// line of a comma-separated file, a number list). Every separator ends a field, so "a,,b" holds
// three fields and "" one empty field; `spaces` says whether the spaces that begin a field go.
// The fields are views into the text, which must outlive them.
enum class leadingspaces { keep, drop };
std::vector<std::string_view> splitfields(std::string_view text, char separator = ',',
                                          leadingspaces spaces = leadingspaces::drop);

// --- numbers as text
std::string sizetext(double bytes);   // "1536b", "20k", "3M", ...
std::string durationtext(uint32_t ms);  // "999ms", "59s", "01:00m:s", "1d 01:01:01h:m:s"

// --- colours 0xRRGGBB (alpha in the top byte is kept)
uint32_t brighten(uint32_t colour, int amount);  // negative darkens; components clamp to 0..255
uint32_t setbrightness(uint32_t colour, int percent);


}  // namespace velt
