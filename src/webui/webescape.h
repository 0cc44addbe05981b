// Text escapes between the page script and the page: the cleaning of texts that go back to
// the browser, and one helper for texts from outside (device names, file names, user input)
// that go into HTML.
#pragma once

#include <string>
#include <string_view>

namespace velt {

// The cleaning of template text and object values: "@" and "$" become entities (they
// separate update records), the script's escapes ("<ampersand>", "<percent>", ...) are
// turned back, and for HTML content "<lt>"/"<gt>" become "&lt;"/"&gt;".
enum class cleanmode { html, value };
std::string cleanoutput(std::string_view text, cleanmode mode);

// Escapes a text from outside for HTML content or attribute values: & < > " ' and the
// record separators @ and $.
std::string htmlescape(std::string_view text);

// A text from a request for a reply body or a log line: CR, LF and NUL removed, then
// escaped as htmlescape does.
std::string replytext(std::string_view text);

}  // namespace velt
