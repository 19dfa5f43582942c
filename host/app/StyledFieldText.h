// Styled text in database fields: the form a field stores it in, the host text with character
// styles it becomes, and the CSS form the host's GetAsCSS writes of it.
//
// A field holds styled text when its text is written
//   <tabrix-styled-text><run font="Helvetica" size="14" color="#CC0000" face="bold
//   italic">Hello</run>...</tabrix-styled-text>
// where every attribute is optional, the faces are any of bold, italic, underline, strikethrough,
// condensed, extended, smallcaps, uppercase, lowercase, superscript, subscript, wordunderline and
// doubleunderline, and the run's text escapes &, <, > and " as &amp;, &lt;, &gt; and &quot;.
// Any other text, or a text that breaks the form, is plain text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "host/app/CalculationValue.h"

namespace tbx_host {

// The value of a field's stored text: plain text, or text whose plug-in form carries the styles.
CalculationValue valueOfStoredText(const std::string &stored);

// GetAsCSS of a value: one span for each run of equal style, with its font family, size, colour
// and faces; line breaks become <br>. A value without styles gives its escaped text.
std::string cssOfValue(const CalculationValue &value);

// The host's font numbers: one per font name, given in order of first use.
uint16_t fontNumberOfName(const std::string &name);
std::optional<std::string> fontNameOfNumber(uint16_t number);

} // namespace tbx_host
