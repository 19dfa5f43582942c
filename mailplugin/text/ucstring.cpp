// Conversions between ucstring, UTF-8 and plain 8-bit strings, and the typographic-quote repair.
#include "mailplugin/text/ucstring.h"

#include <ostream>

namespace {

const unichar questionMark = 0x3F;

// Writes one code point as UTF-8 at out; returns the next position.
inline char *writeUTF8(char *out, uint32_t codePoint) {
  if (codePoint <= 0x7F) {
    *out++ = static_cast<char>(codePoint);
  } else if (codePoint <= 0x7FF) {
    *out++ = static_cast<char>(0xC0 | (codePoint >> 6));
    *out++ = static_cast<char>(0x80 | (codePoint & 0x3F));
  } else if (codePoint <= 0xFFFF) {
    *out++ = static_cast<char>(0xE0 | (codePoint >> 12));
    *out++ = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (codePoint & 0x3F));
  } else {
    *out++ = static_cast<char>(0xF0 | (codePoint >> 18));
    *out++ = static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
    *out++ = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (codePoint & 0x3F));
  }
  return out;
}

// True when the `following` bytes behind the lead at index are all there and are continuation
// bytes (10xxxxxx).
inline bool continues(const unsigned char *bytes, size_t count, size_t index, size_t following) {
  if (index + following >= count)
    return false;
  for (size_t offset = 1; offset <= following; ++offset)
    if ((bytes[index + offset] & 0xC0) != 0x80)
      return false;
  return true;
}

// Decodes count bytes of UTF-8; writes the units at target when Write is set and returns their
// number either way.
template <bool Write>
size_t decodeUTF8(const unsigned char *bytes, size_t count, bool keepInvalidBytes,
                  unichar *target) {
  size_t written = 0;
  size_t index = 0;
  while (index < count) {
    // Runs of ASCII, the bulk of mail text, are copied eight bytes at a time.
    while (index + 8 <= count) {
      uint64_t word;
      std::memcpy(&word, bytes + index, 8);
      if ((word & 0x8080808080808080ULL) != 0)
        break;
      if constexpr (Write) {
        for (size_t offset = 0; offset < 8; ++offset)
          target[written + offset] = bytes[index + offset];
      }
      written += 8;
      index += 8;
    }
    if (index >= count)
      break;
    const unsigned char lead = bytes[index];
    uint32_t codePoint;
    if (lead < 0x80) {
      if constexpr (Write)
        target[written] = lead;
      ++written;
      ++index;
      continue;
    } else if (lead >= 0xC2 && lead <= 0xDF && continues(bytes, count, index, 1)) {
      codePoint = ((lead & 0x1Fu) << 6) | (bytes[index + 1] & 0x3Fu);
      index += 2;
    } else if ((lead & 0xF0) == 0xE0 && continues(bytes, count, index, 2) &&
               (lead != 0xE0 || bytes[index + 1] >= 0xA0)) {
      codePoint =
          ((lead & 0x0Fu) << 12) | ((bytes[index + 1] & 0x3Fu) << 6) | (bytes[index + 2] & 0x3Fu);
      index += 3;
    } else if ((lead & 0xF8) == 0xF0 && continues(bytes, count, index, 3) &&
               (lead != 0xF0 || bytes[index + 1] >= 0x90)) {
      codePoint = ((lead & 0x07u) << 18) | ((bytes[index + 1] & 0x3Fu) << 12) |
                  ((bytes[index + 2] & 0x3Fu) << 6) | (bytes[index + 3] & 0x3Fu);
      index += 4;
    } else {
      // A lead without enough continuation bytes behind it, the lead of an overlong form, a
      // stray continuation byte or F8 to FF. The bytes behind it are read on their own, so a
      // broken sequence never swallows the character after it and no overlong form smuggles in
      // a character ("C0 AF" is not "/").
      codePoint = keepInvalidBytes ? lead : questionMark;
      index += 1;
    }
    if (codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
      if constexpr (Write)
        target[written] = questionMark;
      ++written;
    } else if (codePoint < 0x10000) {
      if constexpr (Write)
        target[written] = static_cast<unichar>(codePoint);
      ++written;
    } else {
      if constexpr (Write) {
        target[written] = static_cast<unichar>((codePoint >> 10) + 0xD7C0);
        target[written + 1] = static_cast<unichar>(0xDC00 | (codePoint & 0x3FF));
      }
      written += 2;
    }
  }
  return written;
}

// The sizes of the pieces the conversions write before appending them to their result.
constexpr size_t kPieceBytes = 16384;
constexpr size_t kPieceUnits = 8192;

bool isContinuation(unsigned char byte) {
  return (byte & 0xC0) == 0x80;
}

// A place at or at most three bytes before end where the bytes can be cut and decoded apart
// with the same result as together: before a byte that is not a continuation byte (a sequence
// that needs it is broken either way), or where the three bytes before hold no lead.
size_t pieceBoundary(const unsigned char *bytes, size_t end) {
  for (size_t cut = end;; --cut) {
    if (!isContinuation(bytes[cut]) ||
        (isContinuation(bytes[cut - 1]) && isContinuation(bytes[cut - 2]) &&
         isContinuation(bytes[cut - 3])))
      return cut;
  }
}

} // namespace

std::ostream &operator<<(std::ostream &stream, const ucstring &text) {
  return stream << ucstringToUTF8String(text);
}

std::string ucstringToUTF8String(const ucstring &text) {
  std::string result;
  ucstringToUTF8String(text, &result);
  return result;
}

void ucstringToUTF8String(const ucstring &text, std::string *target) {
  if (target == nullptr || text.empty())
    return;
  const size_t count = text.size();
  const unichar *units = text.data();
  // Three bytes per unit is the most any unit needs (a pair of two units writes four). The
  // result is reserved, not filled: the bytes are encoded into a piece that stays in the cache
  // and appended whole, so each byte of the result is written once.
  target->reserve(target->size() + count * 3);
  char piece[kPieceBytes];
  char *const pieceEnd = piece + kPieceBytes - 4;
  char *out = piece;
  for (size_t index = 0; index < count; ++index) {
    if (out > pieceEnd) {
      target->append(piece, static_cast<size_t>(out - piece));
      out = piece;
    }
    const unichar unit = units[index];
    if (unit < 0x80) {
      *out++ = static_cast<char>(unit);
    } else if (unit >= 0xD800 && unit <= 0xDBFF) {
      if (index + 1 == count) {
        *out++ = '?';
        break;
      }
      // The next unit is consumed with the high surrogate whether or not it completes the pair.
      const unichar low = units[++index];
      if (low >= 0xDC00 && low <= 0xDFFF)
        out = writeUTF8(out, 0x10000 + ((unit - 0xD800u) << 10) + (low - 0xDC00u));
      else
        *out++ = '?';
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      *out++ = '?';
    } else {
      out = writeUTF8(out, unit);
    }
  }
  target->append(piece, static_cast<size_t>(out - piece));
}

size_t _ucstringDecodeUTF8(const char *text, size_t count, bool keepInvalidBytes, unichar *target) {
  const unsigned char *bytes = reinterpret_cast<const unsigned char *>(text);
  if (target == nullptr)
    return decodeUTF8<false>(bytes, count, keepInvalidBytes, nullptr);
  return decodeUTF8<true>(bytes, count, keepInvalidBytes, target);
}

ucstring _ucstringFromUTF8String(const char *bytes, size_t count, bool keepInvalidBytes) {
  ucstring result;
  if (bytes == nullptr || count == 0)
    return result;
  // Never more units than bytes: one unit per byte is the most the decoder writes. The result is
  // reserved, not filled: pieces are decoded into a buffer that stays in the cache and appended
  // whole.
  result.reserve(count);
  const unsigned char *text = reinterpret_cast<const unsigned char *>(bytes);
  unichar piece[kPieceUnits];
  size_t start = 0;
  while (start < count) {
    size_t end = count - start <= kPieceUnits ? count : pieceBoundary(text, start + kPieceUnits);
    result.append(piece, decodeUTF8<true>(text + start, end - start, keepInvalidBytes, piece));
    start = end;
  }
  return result;
}

ucstring ucstringFromUTF8String(const std::string &bytes, bool keepInvalidBytes) {
  return _ucstringFromUTF8String(bytes.data(), bytes.size(), keepInvalidBytes);
}

ucstring ucstringFromUTF8CStr(const char *bytes, bool keepInvalidBytes) {
  if (bytes == nullptr)
    return ucstring();
  return _ucstringFromUTF8String(bytes, std::strlen(bytes), keepInvalidBytes);
}

ucstring ucstringFromString(const std::string &bytes) {
  ucstring result(bytes.size(), 0);
  for (size_t index = 0; index < bytes.size(); ++index)
    result[index] = static_cast<unsigned char>(bytes[index]);
  return result;
}

std::string ucstringToLowBytes(const ucstring &text) {
  std::string bytes(text.size(), '\0');
  for (size_t index = 0; index < text.size(); ++index)
    bytes[index] = static_cast<char>(text[index] & 0xFF);
  return bytes;
}

void replaceSmartQuotes(ucstring *text) {
  if (text == nullptr)
    return;
  for (unichar &unit : *text) {
    if (unit == 0x2018 || unit == 0x2019)
      unit = 0x27;
    else if (unit == 0x201C || unit == 0x201D)
      unit = 0x22;
  }
}

ucstring replaceSmartQuotes(const ucstring &text) {
  ucstring result(text);
  replaceSmartQuotes(&result);
  return result;
}

void replaceSmartQuotes(ucstringlist *list) {
  if (list == nullptr)
    return;
  for (ucstring &item : *list)
    replaceSmartQuotes(&item);
}
