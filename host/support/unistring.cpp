// UTF-8 to UTF-16 conversions of the Support framework's string.
#include "host/support/unistring.h"

#include <CoreFoundation/CFSharedText.h>

namespace Zenth {

namespace {

// Converts between UTF-8 and UTF-16, putting U+FFFD in place of malformed input instead of
// failing. The decoder takes one sequence per call and moves the shared index, and its caller
// loops until the text is used up.
constexpr char16_t kReplacementCharacter = 0xFFFD;

// Decodes one UTF-8 sequence at text[index] and advances index. A malformed sequence gives one
// U+FFFD for each maximal invalid part, as the Unicode standard recommends.
char32_t DecodeUtf8(std::string_view text, std::size_t &index) {
  unsigned char lead = static_cast<unsigned char>(text[index++]);
  if (lead < 0x80)
    return lead;
  int length;
  char32_t codePoint;
  // These bound the next continuation byte. Some leads narrow the first one, which shuts out
  // overlong forms (E0, F0), surrogates (ED) and values above 0x10FFFF (F4).
  unsigned char low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 1;
    codePoint = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 2;
    codePoint = lead & 0x0F;
    if (lead == 0xE0)
      low = 0xA0;
    else if (lead == 0xED)
      high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 3;
    codePoint = lead & 0x07;
    if (lead == 0xF0)
      low = 0x90;
    else if (lead == 0xF4)
      high = 0x8F;
  } else {
    return kReplacementCharacter;
  }
  for (int continuation = 0; continuation < length; ++continuation) {
    if (index >= text.size())
      return kReplacementCharacter;
    unsigned char next = static_cast<unsigned char>(text[index]);
    // The offending byte is not consumed, so it is decoded next as a lead: E2 82 41 gives U+FFFD
    // and then "A".
    if (next < low || next > high)
      return kReplacementCharacter;
    low = 0x80;
    high = 0xBF;
    codePoint = codePoint << 6 | (next & 0x3F);
    ++index;
  }
  return codePoint;
}

} // namespace

void unistring::ConvertFromCString(const char *text) {
  ConvertFromStdString(text == nullptr ? std::string_view() : std::string_view(text));
}

void unistring::ConvertFromStdString(std::string_view text) {
  clear();
  // Enough for any input, as no sequence gives more units than it has bytes.
  reserve(text.size());
  std::size_t index = 0;
  while (index < text.size()) {
    char32_t codePoint = DecodeUtf8(text, index);
    if (codePoint >= 0x10000) {
      // U+1F600 leaves 0xF600, which splits into D83D and DE00.
      codePoint -= 0x10000;
      push_back(static_cast<char16_t>(0xD800 + (codePoint >> 10)));
      push_back(static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF)));
    } else {
      push_back(static_cast<char16_t>(codePoint));
    }
  }
}

std::string unistring::ConvertToStdString() const {
  std::string text;
  text.reserve(size());
  for (std::size_t index = 0; index < size(); ++index) {
    char32_t codePoint = (*this)[index];
    if (codePoint >= 0xD800 && codePoint <= 0xDBFF && index + 1 < size() &&
        (*this)[index + 1] >= 0xDC00 && (*this)[index + 1] <= 0xDFFF) {
      // The increment consumes the low half, so the loop does not meet it again as a lone
      // surrogate.
      codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + ((*this)[++index] - 0xDC00);
    } else if (codePoint >= 0xD800 && codePoint <= 0xDFFF) {
      codePoint = kReplacementCharacter;
    }
    cfinternal::appendUTF8(text, codePoint);
  }
  return text;
}

unistring unistring::NumToString(long long number) {
  unistring text;
  text.ConvertFromStdString(std::to_string(number));
  return text;
}

} // namespace Zenth
