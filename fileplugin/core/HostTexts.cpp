// Search, token and trimming operations over host texts.
#include "fileplugin/core/HostTexts.h"

#include "fileplugin/core/EncodingCodes.h"
#include "fileplugin/core/StandardConversions.h"
#include "fileplugin/core/TextFromBytes.h"

#include <cstring>

namespace varnel {

// Copies, trims, searches and splits host texts by calling the text class directly. Both the
// searches and nextToken use kNotFound for "nothing there"; nextToken also stores it in the
// caller's position, so a loop can pass that position back until it turns up. The C string
// searches first build a host text and then use the same host searches, while parseFieldBounds
// works on a byte copy.
void appendText(const tbx::Text &source, tbx::Text &destination) {
  destination.AppendText(source, 0, tbx::Text::npos);
}

// The destination is emptied before the source is read, so the two must be different texts.
void copyText(const tbx::Text &source, tbx::Text &destination) {
  destination.DeleteText(0, tbx::Text::npos);
  destination.AppendText(source, 0, tbx::Text::npos);
}

void removeLastChars(tbx::Text &text, uint32_t count) {
  const uint32_t size = text.GetSize();
  if (size == 0 || count == 0)
    return;
  // Removing 3 from a text of 10 deletes from position 7; a count of 10 or more starts at 0,
  // because the unsigned subtraction would wrap.
  text.DeleteText(count < size ? size - count : 0, tbx::Text::npos);
}

uint32_t findNthInText(const tbx::Text &text, const tbx::Text &needle, uint32_t start,
                       uint32_t occurrence, bool caseSensitive) {
  const uint32_t needleLength = needle.GetSize();
  const uint32_t size = text.GetSize();
  // The length is compared first, so that size - needleLength cannot wrap here or in the loop.
  if (needleLength == 0 || needleLength > size || start > size - needleLength)
    return kNotFound;
  uint32_t position = start;
  uint32_t found = 0;
  for (;;) {
    const uint32_t hit =
        caseSensitive ? text.Find(needle, position) : text.FindIgnoringCase(needle, position);
    if (hit == tbx::Text::npos)
      return kNotFound;
    if (++found >= occurrence)
      return hit;
    // The search goes on behind the whole match: "aa" in "aaaa" is found at 0 and 2, not at 1.
    position = hit + needleLength;
    if (position > size - needleLength)
      return kNotFound;
  }
}

uint32_t findNthCStringInText(const tbx::Text &text, const char *needle, int32_t code,
                              uint32_t start, uint32_t occurrence, bool caseSensitive) {
  tbx::TextUniquePtr needleText;
  assignCString(needle, *needleText, code);
  return findNthInText(text, *needleText, start, occurrence, caseSensitive);
}

void nextToken(const tbx::Text &source, const tbx::Text &separator, tbx::Text &token,
               uint32_t *position) {
  token.DeleteText(0, tbx::Text::npos);
  if (*position == kNotFound)
    return;
  const uint32_t size = source.GetSize();
  // A source that ends with a separator leaves the position at its size, so "a," gives "a", then
  // an empty token together with kNotFound.
  if (*position >= size) {
    *position = kNotFound;
    return;
  }
  const uint32_t separatorLength = separator.GetSize();
  // An empty separator never matches, so the whole rest becomes the token.
  const uint32_t hit = separatorLength == 0 ? tbx::Text::npos : source.Find(separator, *position);
  if (hit == tbx::Text::npos) {
    token.AppendText(source, *position, tbx::Text::npos);
    *position = kNotFound;
    return;
  }
  token.AppendText(source, *position, hit - *position);
  *position = hit + separatorLength;
}

void parseFieldBounds(const tbx::Text &text, Rect *bounds, bool *wasEmpty) {
  *bounds = Rect{0, 0, 0, 0};
  char buffer[1000];
  buffer[0] = '\0';
  text.GetBytes(buffer, sizeof buffer - 1, 0, tbx::Text::npos, kEncodingMacRoman);
  if (wasEmpty != nullptr)
    *wasEmpty = buffer[0] == '\0';
  int16_t values[4] = {0, 0, 0, 0};
  const char *word = buffer;
  // "10 20 110 60" gives left 10, top 20, right 110 and bottom 60. Missing numbers stay 0, and two
  // blanks in a row make an empty piece that uses up one of the four places.
  for (int index = 0; index < 4 && word != nullptr; ++index) {
    const char *blank = std::strchr(word, ' ');
    char piece[sizeof buffer];
    const std::size_t length =
        blank != nullptr ? static_cast<std::size_t>(blank - word) : std::strlen(word);
    std::memcpy(piece, word, length);
    piece[length] = '\0';
    values[index] = static_cast<int16_t>(decimalToLong(piece));
    word = blank != nullptr ? blank + 1 : nullptr;
  }
  bounds->left = values[0];
  bounds->top = values[1];
  bounds->right = values[2];
  bounds->bottom = values[3];
}

bool textContainsCString(const tbx::Text &text, const char *string) {
  tbx::TextUniquePtr needle;
  needle->Assign(string, kEncodingDOSLatin);
  return text.FindIgnoringCase(*needle, 0) != tbx::Text::npos;
}

} // namespace varnel
