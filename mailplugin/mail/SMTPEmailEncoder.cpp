// The character-set and transfer encoder of the message's MIME lines.
#include "mailplugin/mail/SMTPEmailEncoder.h"

#include <cstring>
#include <memory>

#include "host/sdk/TbWrapper.h"
#include "mailplugin/files/HLXMemoryStream.h"
#include "mailplugin/text/Base64.h"
#include "mailplugin/text/CharacterSets.h"

namespace {

constexpr char kEscape = 27;
constexpr const char *kDoubleByteMode = "\x1B$B";
constexpr const char *kSingleByteMode = "\x1B(J";
constexpr size_t kLongestEncodedWord = 75;
constexpr size_t kHardCut = 990;
constexpr char kHexDigits[] = "0123456789ABCDEF";

bool isShiftJISLead(unsigned char byte) {
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

bool isShiftJISTrail(unsigned char byte) {
  return (byte >= 0x40 && byte <= 0x7E) || (byte >= 0x80 && byte <= 0xFC);
}

bool isBlank(char byte) {
  return byte == ' ';
}

void appendHex(std::string *out, unsigned char byte) {
  out->push_back('=');
  out->push_back(kHexDigits[byte >> 4]);
  out->push_back(kHexDigits[byte & 0x0F]);
}

// Shift_JIS bytes of the whole line through the host's Windows Shift_JIS.
std::string shiftJISBytes(const ucstring &line) {
  tbx::TextUniquePtr text;
  text->AssignUnicodeWithLength(reinterpret_cast<const uint16_t *>(line.data()),
                                static_cast<uint32_t>(line.size()));
  const uint32_t room = static_cast<uint32_t>(line.size()) * 2 + 2;
  std::string bytes(room + 1, '\0');
  const uint32_t count = text->GetBytesEx(bytes.data(), room, 0, static_cast<uint32_t>(line.size()),
                                          tbx::kEncodingShiftJISWindows);
  bytes.resize(count);
  return bytes;
}

bool startsWithAt(const std::string &text, size_t index, const char *sequence) {
  const size_t length = std::strlen(sequence);
  return index + length <= text.size() && text.compare(index, length, sequence) == 0;
}

} // namespace

short effectiveCharSet(short charSet) {
  if (charSet == charSetUCS2 || charSet == charSetUTF8 || charSet == charSetUTF8Alternate)
    return charSetUTF8;
  if (charSet < charSetUTF8 || charSet > charSetKSC5601_1987)
    return charSetISO8859_1;
  return charSet;
}

std::string charSetLabel(short charSet) {
  return stringFromCharSet(effectiveCharSet(charSet));
}

size_t characterLengthInCharSet(const std::string &bytes, size_t index, short charSet) {
  const unsigned char lead = static_cast<unsigned char>(bytes[index]);
  size_t length = 1;
  switch (effectiveCharSet(charSet)) {
  case charSetUTF8:
    length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    break;
  case charSetISO2022JP:
    if (isShiftJISLead(lead) && index + 1 < bytes.size() &&
        isShiftJISTrail(static_cast<unsigned char>(bytes[index + 1])))
      length = 2;
    break;
  case charSetBig5:
  case charSetGB2312:
  case charSetKSC5601_1987:
    length = lead >= 0x81 && lead != 0xFF ? 2 : 1;
    break;
  default:
    break;
  }
  return index + length <= bytes.size() ? length : bytes.size() - index;
}

std::string SMTPEmailEncoder::encodeLineWithCharSet(const ucstring &line, short charSet) const {
  if (line.empty())
    return std::string();
  const short effective = effectiveCharSet(charSet);
  if (effective == charSetUTF8)
    return ucstringToUTF8String(line);
  if (effective == charSetISO2022JP)
    return shiftJISBytes(line);
  // The stream's line writer converts the whole line, through the host or, for KOI8-R, itself.
  HLXMemoryStream stream;
  stream.writeLine(line, lineEndingNone, effective);
  stream.reposition(0, streamFromStart);
  std::string bytes(static_cast<size_t>(stream.size()), '\0');
  if (!bytes.empty())
    bytes.resize(
        static_cast<size_t>(stream.readBytes(bytes.data(), static_cast<int32_t>(bytes.size()))));
  return bytes;
}

std::string SMTPEmailEncoder::qpEncodeLine(const std::string &line, bool header) const {
  std::string out;
  out.reserve(line.size() + line.size() / 4 + 8);
  for (size_t index = 0; index < line.size(); ++index) {
    const unsigned char byte = static_cast<unsigned char>(line[index]);
    const bool atEnd = index + 1 == line.size();
    if (header && byte == ' ') {
      out.push_back('_');
    } else if (byte >= 0x80 || byte == '=' || byte == 0x7F ||
               (byte < 0x20 && (header || byte != '\t')) ||
               (header && (byte == '?' || byte == '_' || byte == '"' || byte == '\\')) ||
               (!header && atEnd && (byte == ' ' || byte == '\t'))) {
      appendHex(&out, byte);
    } else {
      out.push_back(static_cast<char>(byte));
    }
  }
  return out;
}

std::string SMTPEmailEncoder::jpEncodeLine(const std::string &text) const {
  std::string out;
  out.reserve(text.size() + 16);
  bool doubleByte = false;
  for (size_t index = 0; index < text.size(); ++index) {
    unsigned char lead = static_cast<unsigned char>(text[index]);
    if (isShiftJISLead(lead) && index + 1 < text.size() &&
        isShiftJISTrail(static_cast<unsigned char>(text[index + 1]))) {
      unsigned char trail = static_cast<unsigned char>(text[index + 1]);
      if (!doubleByte) {
        out += kDoubleByteMode;
        doubleByte = true;
      }
      convertSJIStoJIS(&lead, &trail);
      out.push_back(static_cast<char>(lead));
      out.push_back(static_cast<char>(trail));
      ++index;
      continue;
    }
    if (doubleByte) {
      out += kSingleByteMode;
      doubleByte = false;
    }
    out.push_back(static_cast<char>(lead));
  }
  if (doubleByte)
    out += kSingleByteMode;
  return out;
}

void convertSJIStoJIS(unsigned char *lead, unsigned char *trail) {
  unsigned char l = lead != nullptr ? *lead : 0;
  unsigned char t = trail != nullptr ? *trail : 0;
  if (t > 0x7E)
    t = static_cast<unsigned char>(t - 1);
  const int f = t > 0x9D ? 1 : 0;
  const unsigned char newLead =
      static_cast<unsigned char>(2 * l - (l < 0xA0 ? 0x80 : 0) - 0x61 + f);
  const unsigned char newTrail = static_cast<unsigned char>(f == 1 ? t - 0x7D : t - 0x1F);
  if (lead != nullptr)
    *lead = newLead;
  if (trail != nullptr)
    *trail = newTrail;
}

std::string SMTPEmailEncoder::maybeEncodeHeader(const std::string &value, short charSet,
                                                bool base64, bool singleWord) const {
  bool needsEncoding = false;
  for (const char byte : value)
    needsEncoding = needsEncoding || static_cast<unsigned char>(byte) >= 0x80 || byte == '=';
  if (!needsEncoding)
    return value;
  const bool japanese = effectiveCharSet(charSet) == charSetISO2022JP;
  const std::string prefix = "=?" + charSetLabel(charSet) + (base64 ? "?B?" : "?Q?");
  auto encodedText = [&](const std::string &bytes) {
    const std::string converted = japanese ? jpEncodeLine(bytes) : bytes;
    return base64 ? base64EncodeString(converted) : qpEncodeLine(converted, true);
  };
  auto word = [&](const std::string &bytes) { return prefix + encodedText(bytes) + "?="; };
  if (singleWord)
    return word(value);

  // Whole characters go into each word while it stays within the longest allowed length.
  std::string result;
  std::string pending;
  size_t index = 0;
  while (index < value.size()) {
    const size_t length = characterLengthInCharSet(value, index, charSet);
    const std::string character = value.substr(index, length);
    if (!pending.empty() && word(pending + character).size() > kLongestEncodedWord) {
      if (!result.empty())
        result += "\r\n ";
      result += word(pending);
      pending.clear();
    }
    pending += character;
    index += length;
  }
  if (!pending.empty()) {
    if (!result.empty())
      result += "\r\n ";
    result += word(pending);
  }
  return result;
}

std::string SMTPEmailEncoder::getLine(std::string *text, int width) {
  const size_t n = text->size();
  const size_t w = width > 0 ? static_cast<size_t>(width) : 1;
  size_t cut = n;
  if (w >= n) {
    cut = n;
  } else if (isBlank((*text)[w - 1])) {
    cut = w;
  } else {
    const size_t lastBlank = text->find_last_of(' ', w - 1);
    if (lastBlank != std::string::npos) {
      cut = lastBlank + 1;
    } else {
      const size_t laterBlank = w < kHardCut ? text->find(' ', w) : std::string::npos;
      if (laterBlank != std::string::npos && laterBlank < kHardCut)
        cut = laterBlank + 1;
      else if (n > kHardCut)
        cut = kHardCut;
    }
  }
  std::string line = text->substr(0, cut);
  text->erase(0, cut);
  return line;
}

std::string SMTPEmailEncoder::getLineQP(std::string *text, int width) {
  const size_t n = text->size();
  const size_t w = width > 3 ? static_cast<size_t>(width) : 3;
  if (n <= w) {
    std::string line;
    line.swap(*text);
    return line;
  }
  size_t cut = w;
  // Every "=" of quoted-printable text starts a triplet, which stays whole.
  if ((*text)[cut - 1] == '=')
    cut -= 1;
  else if ((*text)[cut - 2] == '=')
    cut -= 2;
  const size_t lastBlank = text->find_last_of(" \t", cut - 1);
  if (lastBlank != std::string::npos && lastBlank > 0)
    cut = lastBlank + 1;
  // The placeholder is replaced when the line is handed out, so it must stay on one line.
  const size_t placeholderLength = std::strlen(kUniqueIDPlaceholder);
  for (size_t found = text->find(kUniqueIDPlaceholder); found != std::string::npos && found < cut;
       found = text->find(kUniqueIDPlaceholder, found + 1)) {
    if (cut > found && cut < found + placeholderLength) {
      cut = found > 0 ? found : found + placeholderLength;
      break;
    }
  }
  std::string line = text->substr(0, cut);
  text->erase(0, cut);
  return line;
}

std::string SMTPEmailEncoder::getLineJP(std::string *text, int width,
                                        bool breakAtIdeographicSpace) {
  const size_t n = text->size();
  const size_t w = width > 0 ? static_cast<size_t>(width) : 1;
  if (w >= n) {
    std::string line;
    line.swap(*text);
    return line;
  }
  bool doubleByte = false;
  size_t breakAt = std::string::npos;
  bool breakIsIdeographic = false;
  // The last character start at which a hard cut may fall, and the mode there.
  size_t hardCut = 0;
  bool hardCutDoubleByte = false;
  size_t index = 0;
  while (index < n) {
    if ((*text)[index] == kEscape && startsWithAt(*text, index, kDoubleByteMode)) {
      doubleByte = true;
      index += 3;
      continue;
    }
    if ((*text)[index] == kEscape &&
        (startsWithAt(*text, index, kSingleByteMode) || startsWithAt(*text, index, "\x1B(B"))) {
      doubleByte = false;
      index += 3;
      continue;
    }
    // A cut in double-byte mode needs room for the shift back.
    if (index <= (doubleByte ? kHardCut - 3 : kHardCut)) {
      hardCut = index;
      hardCutDoubleByte = doubleByte;
    }
    const size_t step = doubleByte && index + 1 < n ? 2 : 1;
    if (!doubleByte && (*text)[index] == ' ') {
      breakAt = index;
      breakIsIdeographic = false;
    } else if (doubleByte && breakAtIdeographicSpace && step == 2 && (*text)[index] == '!' &&
               (*text)[index + 1] == '!') {
      breakAt = index;
      breakIsIdeographic = true;
    } else if (index >= w && breakAt != std::string::npos) {
      break;
    }
    if (index + step >= kHardCut + 1)
      break;
    index += step;
  }
  std::string line;
  if (breakAt != std::string::npos) {
    if (breakIsIdeographic) {
      line = text->substr(0, breakAt + 2) + kSingleByteMode;
      *text = kDoubleByteMode + text->substr(breakAt + 2);
    } else {
      line = text->substr(0, breakAt + 1);
      text->erase(0, breakAt + 1);
    }
    return line;
  }
  if (n <= kHardCut) {
    line.swap(*text);
    return line;
  }
  if (hardCut == 0)
    hardCut = kHardCut;
  line = text->substr(0, hardCut);
  text->erase(0, hardCut);
  if (hardCutDoubleByte) {
    line += kSingleByteMode;
    text->insert(0, kDoubleByteMode);
  }
  return line;
}

bool needsQuotedPrintable(const ucstringlist &lines) {
  for (const ucstring &line : lines) {
    for (const unichar unit : line) {
      if (unit >= 0x80 || unit == u'=' || unit == 0x7F ||
          (unit < 0x20 && unit != u'\t' && unit != u'\r' && unit != u'\n'))
        return true;
    }
  }
  return false;
}
