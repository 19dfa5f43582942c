// Host texts to bytes, with exact lengths for texts that hold U+0000 characters.
#include "fileplugin/core/TextToBytes.h"

#include "fileplugin/core/EncodingCodes.h"
#include "fileplugin/core/ErrorCodes.h"
#include "fileplugin/core/MacRoman.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <span>
#include <stdexcept>
#include <vector>

namespace varnel {

namespace {

constexpr int32_t kNativeNotYetRecognised = 4299;
int32_t nativeEncodingCache = kNativeNotYetRecognised;

bool isHighSurrogate(uint32_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}
bool isLowSurrogate(uint32_t unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

// The end of a range: the smaller of the size and start + count.
uint32_t rangeEnd(uint32_t size, uint32_t start, uint32_t count) {
  const uint64_t end = static_cast<uint64_t>(start) + count;
  return end < size ? static_cast<uint32_t>(end) : size;
}

std::vector<uint16_t> unitsOf(const tbx::Text &text, uint32_t start, uint32_t end) {
  std::vector<uint16_t> units;
  if (end > start) {
    units.resize(end - start);
    text.GetUnicode(units.data(), start, end - start);
  }
  return units;
}

// Units at most this many at a time are read from a text, so that a large text is never copied
// whole.
constexpr uint32_t kPieceUnits = 65536;

// Hands the text's units to `visit` a piece at a time until it answers false; a piece ends with a
// high surrogate only at the end of the text, so that the surrogate's partner is in the same
// piece.
template <typename Visit> void forEachPiece(const tbx::Text &text, Visit visit) {
  const uint32_t size = text.GetSize();
  std::vector<uint16_t> piece(std::min(size, kPieceUnits));
  for (uint32_t start = 0; start < size;) {
    uint32_t count = std::min(kPieceUnits, size - start);
    text.GetUnicode(piece.data(), start, count);
    if (start + count < size && isHighSurrogate(piece[count - 1]))
      --count;
    if (!visit(std::span<const uint16_t>(piece.data(), count)))
      return;
    start += count;
  }
}

// The length of the piece from `start` that the host converts in one call. A piece ends after an
// ASCII character, which neither a surrogate pair nor any of the host's sequences of characters
// that one byte stands for (Mac OS Hebrew) holds, so that converting the pieces one by one gives
// the bytes of converting the whole text; a text without ASCII is converted to the next one.
uint32_t hostPieceLength(const tbx::Text &text, uint32_t start, std::vector<uint16_t> &window) {
  const uint32_t size = text.GetSize();
  if (size - start <= kPieceUnits)
    return size - start;
  // The last ASCII character of the piece's second half, looked for in its last units first, where
  // text with ASCII among its characters mostly has one: the half is copied out only when not.
  constexpr uint32_t kHalf = kPieceUnits / 2;
  constexpr uint32_t kTail = 256;
  window.resize(kHalf);
  text.GetUnicode(window.data(), start + kPieceUnits - kTail, kTail);
  for (uint32_t index = kTail; index > 0; --index)
    if (window[index - 1] < 0x80)
      return kPieceUnits - kTail + index;
  text.GetUnicode(window.data(), start + kHalf, kHalf);
  for (uint32_t index = kHalf; index > 0; --index)
    if (window[index - 1] < 0x80)
      return kHalf + index;
  // Else the first one after it.
  for (uint32_t from = start + kPieceUnits; from < size; from += kHalf) {
    const uint32_t count = std::min(kHalf, size - from);
    text.GetUnicode(window.data(), from, count);
    for (uint32_t index = 0; index < count; ++index)
      if (window[index] < 0x80)
        return from - start + index + 1;
  }
  return size - start;
}

// The UTF-8 bytes of the plug-in's rules: a broken surrogate is "~" (a high one takes the unit
// after it with it), U+0000 one zero byte. `out` has room for three bytes a unit; answers the end
// of what was written.
char *utf8OfUnits(std::span<const uint16_t> units, char *out) {
  for (std::size_t index = 0; index < units.size(); ++index) {
    uint32_t codePoint = units[index];
    if (codePoint < 0x80) {
      *out++ = static_cast<char>(codePoint);
      continue;
    }
    if (isLowSurrogate(codePoint)) {
      *out++ = '~';
      continue;
    }
    if (isHighSurrogate(codePoint)) {
      const bool paired = index + 1 < units.size() && isLowSurrogate(units[index + 1]);
      if (paired)
        codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (units[index + 1] - 0xDC00);
      ++index; // the unit after a high surrogate is used up either way
      if (!paired) {
        *out++ = '~';
        continue;
      }
    }
    if (codePoint < 0x800) {
      *out++ = static_cast<char>(0xC0 | (codePoint >> 6));
      *out++ = static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
      *out++ = static_cast<char>(0xE0 | (codePoint >> 12));
      *out++ = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
      *out++ = static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
      *out++ = static_cast<char>(0xF0 | (codePoint >> 18));
      *out++ = static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
      *out++ = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
      *out++ = static_cast<char>(0x80 | (codePoint & 0x3F));
    }
  }
  return out;
}

// The plug-in's Mac OS Roman bytes of units[0, rangeLength), at most `maximum` ("*" for a
// character without a form, "~" for a broken surrogate; a high surrogate takes the unit after it
// with it, which `units` may hold beyond the range); answers how many were written.
uint32_t macRomanOfUnits(std::span<const uint16_t> units, std::size_t rangeLength, char *output,
                         uint32_t maximum) {
  uint32_t written = 0;
  for (std::size_t index = 0; index < rangeLength && written < maximum; ++index) {
    const uint32_t unit = units[index];
    int byte;
    if (isLowSurrogate(unit)) {
      byte = '~';
    } else if (isHighSurrogate(unit)) {
      byte = index + 1 < units.size() && isLowSurrogate(units[index + 1]) ? '*' : '~';
      ++index;
    } else {
      byte = unicodeToMacRoman(unit, true);
      if (byte < 0)
        byte = '*';
    }
    output[written++] = static_cast<char>(byte);
  }
  return written;
}

// Each unit of 255 or less as a byte; the others are dropped. Answers how many were written.
uint32_t latin1OfUnits(std::span<const uint16_t> units, char *output, uint32_t maximum) {
  uint32_t written = 0;
  for (std::size_t index = 0; index < units.size() && written < maximum; ++index)
    if (units[index] <= 0xFF)
      output[written++] = static_cast<char>(units[index]);
  return written;
}

int32_t recogniseNativeEncoding() {
  const uint16_t probe[] = {0x00E8, 0x00B6, 0x0192};
  tbx::TextUniquePtr text;
  text->AssignUnicodeWithLength(probe, 3);
  unsigned char bytes[11] = {};
  text->GetBytes(reinterpret_cast<char *>(bytes), 10, 0, tbx::Text::npos, kEncodingNative);
  auto startsWith = [&](std::initializer_list<unsigned char> prefix) {
    return std::memcmp(bytes, prefix.begin(), prefix.size()) == 0;
  };
  if (startsWith({0xC3, 0xA8, 0xC2, 0xB6}))
    return 1;
  if (startsWith({0x8A, 0xF4}))
    return 2;
  if (startsWith({0xE8, 0xB6, 0x83}))
    return 3;
  if (bytes[0] == 0xE8 && bytes[2] == 0x20)
    return 5;
  if (startsWith({0x8F, 0xA6}))
    return 4;
  if (startsWith({0x8F, 0x3F}))
    return 27;
  if (startsWith({0x20, 0x20, 0x20}))
    return 11;
  if (startsWith({0x20, 0xA2, 0xD2}))
    return 8;
  if (startsWith({0x20, 0x81, 0xF7}))
    return 6;
  return 0;
}

} // namespace

int32_t nativeEncodingCode() {
  if (nativeEncodingCache == kNativeNotYetRecognised)
    nativeEncodingCache = recogniseNativeEncoding();
  return nativeEncodingCache;
}

int unicodeToMacRomanByte(uint32_t codePoint) {
  return unicodeToMacRoman(codePoint, true);
}

void textToCString(const tbx::Text &text, uint32_t start, uint32_t count, uint32_t capacity,
                   bool ownConversion, char *output, int32_t code) {
  if (capacity == 0)
    return;
  if (code == kEncodingMacRoman && ownConversion) {
    textToMacRomanCString(text, output, capacity - 1, start, count, code);
    return;
  }
  if (code == kEncodingBytesOnly) {
    const uint32_t size = text.GetSize();
    const uint32_t first = start < size ? start : size;
    const std::vector<uint16_t> units = unitsOf(text, first, rangeEnd(size, first, count));
    output[latin1OfUnits(units, output, capacity - 1)] = '\0';
    return;
  }
  // The host writes its zero after the bytes it converts, so it is given one byte less.
  output[0] = '\0';
  if (capacity > 1)
    text.GetBytes(output, capacity - 1, start, count, code);
}

int32_t textToMacRomanCString(const tbx::Text &text, char *output, uint32_t maximum, uint32_t start,
                              uint32_t count, int32_t code) {
  output[0] = '\0';
  if (code != kEncodingMacRoman)
    return kParameterError;
  const uint32_t size = text.GetSize();
  const uint32_t end = rangeEnd(size, start, count);
  if (start >= end || maximum == 0)
    return 0;
  // One unit past the range is read as well: a high surrogate at its end takes its partner.
  const std::vector<uint16_t> units = unitsOf(text, start, end < size ? end + 1 : end);
  output[macRomanOfUnits(units, end - start, output, maximum)] = '\0';
  return 0;
}

int32_t textToByteString(const tbx::Text &text, int32_t code, std::string *bytes) {
  bytes->clear();
  if (text.GetSize() == 0)
    return 0;
  char *buffer = nullptr;
  uint64_t length = 0;
  if (int32_t status = textToNewBytes(text, code, false, &buffer, &length); status != 0)
    return status;
  std::unique_ptr<char[]> owner(buffer);
  bytes->assign(buffer, static_cast<std::size_t>(length));
  return 0;
}

int32_t textToBytePieces(const tbx::Text &text, int32_t code, bool ownConversion,
                         const BytePieceWriter &write) {
  const uint32_t size = text.GetSize();
  const int32_t effectiveCode = code == kEncodingNative ? nativeEncodingCode() : code;
  int32_t status = 0;
  std::vector<char> bytes;
  if (effectiveCode == kEncodingUtf8 || (code == kEncodingMacRoman && ownConversion) ||
      code == kEncodingBytesOnly) {
    // The plug-in's own conversions: its rules for broken surrogates and U+0000 in UTF-8, "*" for
    // characters Mac OS Roman lacks, and bytes only.
    bytes.resize(3 * static_cast<std::size_t>(std::min(size, kPieceUnits)));
    forEachPiece(text, [&](std::span<const uint16_t> units) {
      std::size_t written = 0;
      if (effectiveCode == kEncodingUtf8)
        written = static_cast<std::size_t>(utf8OfUnits(units, bytes.data()) - bytes.data());
      else if (code == kEncodingBytesOnly)
        written = latin1OfUnits(units, bytes.data(), UINT32_MAX);
      else
        written = macRomanOfUnits(units, units.size(), bytes.data(), UINT32_MAX);
      status = write(bytes.data(), written);
      return status == 0;
    });
    return status;
  }
  std::vector<uint16_t> window;
  for (uint32_t start = 0; start < size && status == 0;) {
    const uint32_t count = hostPieceLength(text, start, window);
    // Room for four bytes a unit, the most any of the host's encodings writes; a piece too large
    // for one conversion raises the out-of-memory exception.
    const uint64_t capacity = 4 * static_cast<uint64_t>(count) + 10;
    if (capacity > UINT32_MAX)
      throw std::bad_alloc();
    if (bytes.size() < capacity)
      bytes.resize(static_cast<std::size_t>(capacity));
    const uint32_t written =
        text.GetBytesEx(bytes.data(), static_cast<uint32_t>(capacity), start, count, code);
    status = write(bytes.data(), written);
    start += count;
  }
  return status;
}

int32_t textToNewBytes(const tbx::Text &text, int32_t code, bool ownConversion, char **buffer,
                       uint64_t *length) {
  if (buffer == nullptr || length == nullptr)
    return kParameterError;
  *length = 0;
  *buffer = nullptr;
  // Room for every character: at most three bytes a unit in UTF-8, one in the plug-in's own
  // single-byte conversions, and four in any of the host's. The buffer is not cleared: only the
  // bytes written are ever touched, so what is left over costs no memory.
  const int32_t effectiveCode = code == kEncodingNative ? nativeEncodingCode() : code;
  const uint64_t unitBytes =
      effectiveCode == kEncodingUtf8                                               ? 3
      : (code == kEncodingMacRoman && ownConversion) || code == kEncodingBytesOnly ? 1
                                                                                   : 4;
  const uint64_t capacity = unitBytes * text.GetSize() + 10;
  std::unique_ptr<char[]> bytes(new char[capacity]);
  uint64_t written = 0;
  textToBytePieces(text, code, ownConversion, [&](const void *piece, std::size_t count) {
    std::memcpy(bytes.get() + written, piece, count);
    written += count;
    return 0;
  });
  bytes[written] = '\0';
  *length = written;
  *buffer = bytes.release();
  return 0;
}

void textToByteBuffer(const tbx::Text &text, const int32_t *code, uint32_t capacity, char *output,
                      uint32_t *length) {
  *length = 0;
  char *bytes = nullptr;
  uint64_t byteCount = 0;
  if (textToNewBytes(text, *code, true, &bytes, &byteCount) != 0)
    return;
  std::unique_ptr<char[]> owned(bytes);
  const uint64_t copied = byteCount < capacity ? byteCount : capacity;
  std::memcpy(output, bytes, copied);
  *length = static_cast<uint32_t>(copied);
}

void copyTextBytes(const tbx::Text &text, const int32_t *code, uint32_t capacity, char *output,
                   uint32_t *size) {
  if (capacity > 0) {
    output[0] = '\0';
    if (capacity > 1)
      text.GetBytes(output, capacity - 1, 0, tbx::Text::npos, *code);
  }
  *size = text.GetSize();
}

void textToUtf8ByteText(const tbx::Text &source, tbx::Text &destination) {
  std::vector<uint16_t> characters;
  std::vector<char> bytes(3 * static_cast<std::size_t>(std::min(source.GetSize(), kPieceUnits)));
  forEachPiece(source, [&](std::span<const uint16_t> units) {
    const char *end = utf8OfUnits(units, bytes.data());
    for (const char *byte = bytes.data(); byte != end; ++byte)
      characters.push_back(static_cast<uint8_t>(*byte));
    return true;
  });
  if (characters.size() > UINT32_MAX)
    throw std::length_error("a UTF-8 byte text longer than a host text can hold");
  destination.DeleteText(0, tbx::Text::npos);
  if (!characters.empty())
    destination.AssignUnicodeWithLength(characters.data(),
                                        static_cast<uint32_t>(characters.size()));
}

uint64_t utf8ByteLength(const tbx::Text &text) {
  uint64_t length = 0;
  std::vector<char> bytes(3 * static_cast<std::size_t>(std::min(text.GetSize(), kPieceUnits)));
  forEachPiece(text, [&](std::span<const uint16_t> units) {
    length += static_cast<uint64_t>(utf8OfUnits(units, bytes.data()) - bytes.data());
    return true;
  });
  return length;
}

void copyLastCharsAsBytes(const tbx::Text &text, char *buffer, uint32_t bufferSize,
                          uint32_t count) {
  if (bufferSize == 0)
    return;
  buffer[0] = '\0';
  const uint32_t size = text.GetSize();
  if (size == 0 || bufferSize < 2)
    return;
  const uint32_t start = count < size ? size - count : 0;
  text.GetBytes(buffer, bufferSize - 1, start, tbx::Text::npos, kEncodingNative);
}

uint16_t *textToNewUniChars(const tbx::Text &text) {
  const uint32_t size = text.GetSize();
  std::unique_ptr<uint16_t[]> units(new uint16_t[static_cast<uint64_t>(size) + 1]);
  if (size > 0)
    text.GetUnicode(units.get(), 0, size);
  units[size] = 0;
  return units.release();
}

} // namespace varnel
