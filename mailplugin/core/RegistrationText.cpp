// Filling registration texts from UTF-8 literals through one reused buffer.
#include "mailplugin/core/RegistrationText.h"

#include <algorithm>
#include <cstring>

#include "mailplugin/text/StrCat.h"

void appendUTF8Text(ucstring &units, const char *text) {
  if (text == nullptr)
    return;
  const size_t length = std::strlen(text);
  const size_t start = units.size();
  // One unit per byte is the most the decoder writes.
  units.resize(start + length);
  // The tables' texts are ASCII nearly all: found so in one pass without a branch per byte and
  // widened in another, both of which the compiler turns into vector instructions.
  unsigned char allBytes = 0;
  for (size_t index = 0; index < length; ++index)
    allBytes |= static_cast<unsigned char>(text[index]);
  if (allBytes < 0x80) {
    std::copy(text, text + length, units.begin() + static_cast<std::ptrdiff_t>(start));
    return;
  }
  units.resize(start + _ucstringDecodeUTF8(text, length, false, units.data() + start));
}

void RegistrationText::assign(tbx::Text &text, std::initializer_list<const char *> pieces) {
  units_.clear();
  for (const char *piece : pieces)
    appendUTF8Text(units_, piece);
  assign(text, units_);
}

void RegistrationText::assign(tbx::Text &text, const ucstring &units) {
  text.AssignUnicodeWithLength(reinterpret_cast<const uint16_t *>(units.data()),
                               static_cast<uint32_t>(units.size()));
}
