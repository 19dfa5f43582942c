// Host texts from bytes and code points, with the plug-in's own Mac OS Roman and UTF-8 rules.
#include "fileplugin/core/TextFromBytes.h"

#include "fileplugin/core/EncodingCodes.h"
#include "fileplugin/core/ErrorCodes.h"
#include "fileplugin/core/MacRoman.h"

#include <vector>

namespace varnel {

namespace {

// Builds host texts from bytes, code points and UTF-16 units, and fills plain UTF-16 buffers. The
// host's assign calls replace a text's content, so the append functions fill a temporary text and
// append that. appendHighByteChar and the special cases of appendByteAsChar end in
// appendCodePoint, which sends its units through appendUnits. The buffer functions at the end use
// no host text and rely on the zero unit that ends each buffer.
constexpr uint16_t kReplacementCharacter = 0xFFFD;

void appendUnits(const uint16_t *units, uint32_t count, tbx::Text &text) {
  tbx::TextUniquePtr temporary;
  temporary->AssignUnicodeWithLength(units, count);
  text.AppendText(*temporary);
}

} // namespace

void assignCString(const char *string, tbx::Text &text, int32_t code) {
  text.Assign(string, code);
}

void assignCStringToText(const char *string, tbx::Text *text, int32_t code) {
  text->Assign(string, code);
}

void appendCString(const char *string, tbx::Text &text, int32_t code) {
  tbx::TextUniquePtr temporary;
  temporary->Assign(string, code);
  text.AppendText(*temporary);
}

void appendUniChars(const uint16_t *units, tbx::Text &text) {
  tbx::TextUniquePtr temporary;
  temporary->AssignUnicode(units);
  text.AppendText(*temporary);
}

void appendByteAsChar(uint8_t byte, tbx::Text &text, int32_t code) {
  if (code == kEncodingMacRoman && byte == 0xBD) {
    appendCodePoint(0x03A9, text);
    return;
  }
  if (code == kEncodingMacRoman && byte == 0xF0) {
    appendCodePoint(0xF8FF, text);
    return;
  }
  // A byte of 0x80 or above is never a whole UTF-8 character by itself, so the host is not asked
  // to convert it.
  if (code == kEncodingUtf8 && byte >= 0x80) {
    appendUnits(&kReplacementCharacter, 1, text);
    return;
  }
  const char single[2] = {static_cast<char>(byte), '\0'};
  tbx::TextUniquePtr temporary;
  // A zero byte needs the explicit length; as a zero-terminated string it would be empty and
  // nothing would be appended.
  if (byte == 0)
    temporary->AssignWithLength(single, 1, code);
  else
    temporary->Assign(single, code);
  text.AppendText(*temporary);
}

void appendCodePoint(uint32_t codePoint, tbx::Text &text) {
  // Zero takes the byte path, which handles it by length. That path calls back here only for 0xBD
  // and 0xF0, so the two functions cannot loop.
  if (codePoint == 0) {
    appendByteAsChar(0, text, kEncodingMacRoman);
    return;
  }
  uint16_t units[2];
  uint32_t count = 1;
  if (codePoint <= 0xFFFF) {
    units[0] = codePoint >= 0xDC00 && codePoint <= 0xDFFF ? kReplacementCharacter
                                                          : static_cast<uint16_t>(codePoint);
  } else if (codePoint <= 0x10FFFF) {
    // Splits the code point into a surrogate pair: U+1F600 has the offset 0xF600, which gives
    // 0xD83D and 0xDE00.
    const uint32_t offset = codePoint - 0x10000;
    units[0] = static_cast<uint16_t>(0xD800 + (offset >> 10));
    units[1] = static_cast<uint16_t>(0xDC00 + (offset & 0x3FF));
    count = 2;
  } else {
    units[0] = kReplacementCharacter;
  }
  appendUnits(units, count, text);
}

void appendHighByteChar(uint8_t byte, tbx::Text &text) {
  // The table starts at byte 0x80, so that byte reads entry 0 and 0xFF reads entry 127.
  appendCodePoint(byte < 0x80 ? byte : kMacRomanHighCodePoints[byte - 0x80], text);
}

void appendBytesAsCodePoints(const uint8_t *bytes, uint32_t length, tbx::Text &text) {
  // One temporary for the whole run: every byte is a single UTF-16 unit of the same value.
  if (length == 0)
    return;
  std::vector<uint16_t> units(bytes, bytes + length);
  appendUnits(units.data(), length, text);
}

void bytesToText(const void *bytes, uint32_t length, tbx::Text &text, int32_t code,
                 bool viaTemporary) {
  // Cleared before the length is tested, so zero bytes give an empty text and not the old content.
  text.DeleteText(0, tbx::Text::npos);
  if (length == 0)
    return;
  if (code == kEncodingBytesOnly) {
    appendBytesAsCodePoints(static_cast<const uint8_t *>(bytes), length, text);
    return;
  }
  // The text is empty by now, so appending the temporary also leaves just the decoded bytes.
  if (viaTemporary) {
    tbx::TextUniquePtr temporary;
    temporary->AssignWithLength(static_cast<const char *>(bytes), length, code);
    text.AppendText(*temporary);
  } else {
    text.AssignWithLength(static_cast<const char *>(bytes), length, code);
  }
}

bool passesUtf8Check(const uint8_t *bytes, uint64_t length) {
  uint64_t index = 0;
  while (index < length) {
    const uint8_t lead = bytes[index];
    if (lead < 0x80) {
      ++index;
      continue;
    }
    unsigned continuations = 0;
    // The lead byte tells how many bytes must follow. A stray continuation byte (0x80 to 0xBF) or
    // a lead of 0xF8 and above is refused.
    if (lead >= 0xC0 && lead <= 0xDF)
      continuations = 1;
    else if (lead >= 0xE0 && lead <= 0xEF)
      continuations = 2;
    else if (lead >= 0xF0 && lead <= 0xF7)
      continuations = 3;
    else
      return false;
    // An encoded UTF-16 surrogate (ED A0 to ED BF) is refused.
    if (lead == 0xED && index + 1 < length && (bytes[index + 1] & 0xA0) == 0xA0)
      return false;
    for (unsigned step = 1; step <= continuations; ++step) {
      // The length is tested before the byte is read, so a sequence cut off at the end is refused:
      // E2 82 fails, while E2 82 AC passes and moves the index by 3.
      if (index + step >= length || bytes[index + step] < 0x80 || bytes[index + step] > 0xBF)
        return false;
    }
    index += 1 + continuations;
  }
  return true;
}

int32_t appendBytesWithEncoding(const void *bytes, int64_t length, tbx::Text &text, int32_t code) {
  // The host call below takes a 32-bit length, so a larger one has to be refused before the cast.
  if (length < 0 || length > static_cast<int64_t>(UINT32_MAX))
    return kParameterError;
  const auto *data = static_cast<const uint8_t *>(bytes);
  if (code == kEncodingUtf8 && length > 0 && !passesUtf8Check(data, static_cast<uint64_t>(length)))
    return kInvalidUtf8Error;
  if (length == 0)
    return 0;
  tbx::TextUniquePtr temporary;
  temporary->AssignWithLength(static_cast<const char *>(bytes), static_cast<uint32_t>(length),
                              code);
  // The input was not empty, so an empty result means the conversion failed. The text has not been
  // touched yet, which keeps it unchanged on this error.
  if (temporary->GetSize() == 0)
    return kConversionEmptyError;
  text.AppendText(*temporary);
  return 0;
}

void cStringToUniChars(const char *string, uint16_t *buffer, uint32_t maximum) {
  // The append function looks for the end of the existing content first, so the buffer must hold a
  // zero unit before the call.
  buffer[0] = 0;
  appendCStringToUniChars(string, buffer, maximum);
}

void appendCStringToUniChars(const char *string, uint16_t *buffer, uint32_t maximum) {
  uint32_t length = uniCharsLength(buffer);
  // A buffer that is already full is left as it is.
  if (length >= maximum)
    return;
  for (const char *next = string; *next != '\0' && length < maximum; ++next) {
    const auto byte = static_cast<uint8_t>(*next);
    // Each byte is replaced separately, so a two-byte UTF-8 character becomes "**".
    buffer[length++] = byte >= 0x80 ? u'*' : byte;
  }
  buffer[length] = 0;
}

uint32_t uniCharsLength(const uint16_t *units) {
  uint32_t length = 0;
  while (units[length] != 0)
    ++length;
  return length;
}

} // namespace varnel
