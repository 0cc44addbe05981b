// The PDF base fonts: resolving the composer's font names, their advance widths, their resource
// numbers F1 to F13, and the conversion of UTF-8 to their one-byte WinAnsi encoding.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace velt {

constexpr int pdf_fontcount = 13;

// "courier", "helvetica", "times", "symbol" (the last found wins) become the family name,
// with "-Bold" when the name holds "-bold"; other names stay as given, in lower case.
std::string pdf_resolvefont(std::string_view stored);

// Widths of codes 32..255 in thousandths of the size; null for a name of no known family.
const uint16_t* pdf_widthtable(std::string_view resolved);

// Width in points of one-byte text; -1 for a font of no known family.
double pdf_textwidth(std::string_view resolved, int size, std::string_view bytes);

// F-number of an exact base font name ("Times" is Times-Roman); 0 for others.
int pdf_fontnumber(std::string_view resolved);
// The same, with a font for names outside the table (which have no resource of their own).
int pdf_fontnumber_or_fallback(std::string_view resolved);
std::string_view pdf_basefont(int number);

std::string pdf_towinansi(std::string_view utf8);

}  // namespace velt
