// Text escapes between the page script and the page: the cleaning of texts that go back to
// the browser, and the form of request texts for replies and log lines. Texts from outside go
// into HTML through htmlescape (foundation/text.h).
#pragma once

#include <string>
#include <string_view>

#include "foundation/text.h"

namespace velt {

// The cleaning of template text and object values: "@" and "$" become entities (they
// separate update records), the script's escapes ("<ampersand>", "<percent>", ...) are
// turned back, and for HTML content "<lt>"/"<gt>" become "&lt;"/"&gt;".
enum class cleanmode { html, value };
std::string cleanoutput(std::string_view text, cleanmode mode);

// A text from a request for a reply body or a log line: CR, LF and NUL removed, then
// escaped as htmlescape (foundation/text.h) does.
std::string replytext(std::string_view text);

}  // namespace velt

namespace velt {

// A text the user typed, as the page script sent it: its escapes ("<ampersand>", "<percent>",
// "<hash>", "<pipe>") turned back into the characters, for handlers that use the text as data
// (names, addresses, passwords).
std::string inputtext(std::string_view sent);

}  // namespace velt
