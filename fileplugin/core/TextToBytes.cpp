// Host texts to bytes, with exact lengths for texts that hold U+0000 characters.
#include "fileplugin/core/TextToBytes.h"

#include "fileplugin/core/EncodingCodes.h"
#include "fileplugin/core/ErrorCodes.h"
#include "fileplugin/core/MacRoman.h"

#include <cstring>
#include <memory>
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

// Walks the units, joining surrogate pairs; a broken surrogate is reported as code point -1.
template <typename Visit> void forEachCodePoint(const std::vector<uint16_t> &units, Visit visit) {
  for (std::size_t index = 0; index < units.size(); ++index) {
    const uint32_t unit = units[index];
    if (isLowSurrogate(unit)) {
      visit(-1);
    } else if (isHighSurrogate(unit)) {
      if (index + 1 < units.size() && isLowSurrogate(units[index + 1]))
        visit(
            static_cast<int64_t>(0x10000 + ((unit - 0xD800) << 10) + (units[index + 1] - 0xDC00)));
      else
        visit(-1);
      ++index; // the unit after a high surrogate is used up either way
    } else {
      visit(static_cast<int64_t>(unit));
    }
  }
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

namespace {

// The UTF-8 bytes of the plug-in's rules: a broken surrogate is "~", U+0000 one zero byte.
template <typename Emit> void forEachUtf8Byte(const tbx::Text &text, Emit emit) {
  const std::vector<uint16_t> units = unitsOf(text, 0, text.GetSize());
  forEachCodePoint(units, [&](int64_t codePoint) {
    if (codePoint < 0) {
      emit(0x7E);
    } else if (codePoint < 0x80) {
      emit(static_cast<uint8_t>(codePoint));
    } else if (codePoint < 0x800) {
      emit(static_cast<uint8_t>(0xC0 | (codePoint >> 6)));
      emit(static_cast<uint8_t>(0x80 | (codePoint & 0x3F)));
    } else if (codePoint < 0x10000) {
      emit(static_cast<uint8_t>(0xE0 | (codePoint >> 12)));
      emit(static_cast<uint8_t>(0x80 | ((codePoint >> 6) & 0x3F)));
      emit(static_cast<uint8_t>(0x80 | (codePoint & 0x3F)));
    } else {
      emit(static_cast<uint8_t>(0xF0 | (codePoint >> 18)));
      emit(static_cast<uint8_t>(0x80 | ((codePoint >> 12) & 0x3F)));
      emit(static_cast<uint8_t>(0x80 | ((codePoint >> 6) & 0x3F)));
      emit(static_cast<uint8_t>(0x80 | (codePoint & 0x3F)));
    }
  });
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
    output[0] = '\0';
    const uint32_t size = text.GetSize();
    const uint32_t first = start < size ? start : size;
    const std::vector<uint16_t> units = unitsOf(text, first, rangeEnd(size, first, count));
    uint32_t written = 0;
    for (std::size_t index = 0; index < units.size() && written < capacity - 1; ++index) {
      if (units[index] <= 0xFF)
        output[written++] = static_cast<char>(units[index]);
    }
    output[written] = '\0';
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
  const std::size_t rangeLength = end - start;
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
  output[written] = '\0';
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

int32_t textToNewBytes(const tbx::Text &text, int32_t code, bool ownConversion, char **buffer,
                       uint64_t *length) {
  if (buffer == nullptr || length == nullptr)
    return kParameterError;
  *length = 0;
  *buffer = nullptr;
  const int32_t effectiveCode = code == kEncodingNative ? nativeEncodingCode() : code;
  if (effectiveCode == kEncodingUtf8) {
    // The bytes are made by the same rules that count them, so a broken surrogate can never make
    // the length and the bytes disagree.
    const uint64_t byteCount = utf8ByteLength(text);
    std::unique_ptr<char[]> bytes(new char[byteCount + 10]());
    uint64_t written = 0;
    forEachUtf8Byte(text, [&](uint8_t byte) { bytes[written++] = static_cast<char>(byte); });
    *length = written;
    *buffer = bytes.release();
    return 0;
  }
  const uint32_t size = text.GetSize();
  // Four bytes per unit is room for every encoding, so no text is ever cut; a text too large for
  // one conversion raises the out-of-memory exception instead.
  const uint64_t capacity = 4 * static_cast<uint64_t>(size) + 10;
  if (capacity > UINT32_MAX)
    throw std::bad_alloc();
  std::unique_ptr<char[]> bytes(new char[capacity]());
  textToCString(text, 0, tbx::Text::npos, static_cast<uint32_t>(capacity), ownConversion,
                bytes.get(), code);
  // Each U+0000 of the text left a zero byte; the runs between them are added up. The buffer
  // was zeroed, so the walk never reads past what the conversion wrote.
  tbx::TextUniquePtr zero;
  const uint16_t zeroUnit = 0;
  zero->AssignUnicodeWithLength(&zeroUnit, 1);
  const uint64_t limit = capacity - 1;
  uint64_t walked = std::strlen(bytes.get());
  for (uint32_t found = text.Find(*zero, 0); found != tbx::Text::npos && walked < limit;
       found = found + 1 < size ? text.Find(*zero, found + 1) : tbx::Text::npos) {
    ++walked;
    while (walked < limit && bytes[walked] != '\0')
      ++walked;
  }
  *length = walked;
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
  forEachUtf8Byte(source, [&](uint8_t byte) { characters.push_back(byte); });
  if (characters.size() > UINT32_MAX)
    throw std::length_error("a UTF-8 byte text longer than a host text can hold");
  destination.DeleteText(0, tbx::Text::npos);
  if (!characters.empty())
    destination.AssignUnicodeWithLength(characters.data(),
                                        static_cast<uint32_t>(characters.size()));
}

uint64_t utf8ByteLength(const tbx::Text &text) {
  uint64_t length = 0;
  forEachUtf8Byte(text, [&](uint8_t) { ++length; });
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
