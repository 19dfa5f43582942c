// The character-set and transfer encoder of the message's MIME lines.
#include "mailplugin/mail/SMTPEmailEncoder.h"

#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <map>
#include <memory>

#include "host/sdk/TbWrapper.h"
#include "mailplugin/files/HLXMemoryStream.h"
#include "mailplugin/text/Base64.h"
#include "mailplugin/text/CharacterSets.h"

namespace {

// Turns the message's UTF-16 lines into bytes of the chosen character set, then into header words
// or body lines fit for mail. A line first passes through encodeLineWithCharSet, or
// encodeLineExactly where loss matters; bodies then go to qpEncodeLine or jpEncodeLine and are cut
// by the matching getLine function, while headers go through maybeEncodeHeader. For ISO-2022-JP
// the bytes between these steps are Shift_JIS, and jpEncodeLine adds the shift sequences last. The
// getLine functions remove what they return from the caller's string, so they are called until it
// is empty. The opened iconv converters are the only state kept between calls.
constexpr char kEscape = 27;
// Every line and encoded word that enters double-byte mode must return to kSingleByteMode before
// it ends, since each is decoded from single-byte mode.
constexpr const char *kDoubleByteMode = "\x1B$B";
constexpr const char *kSingleByteMode = "\x1B(J";
// RFC 2047 allows an encoded word 75 characters, its charset label and delimiters included.
constexpr size_t kLongestEncodedWord = 75;
// Upper bound for a line that offers no blank to break at; it stays below the 998 characters RFC
// 5322 permits.
constexpr size_t kHardCut = 990;
constexpr char kHexDigits[] = "0123456789ABCDEF";

// Bytes 0xA0 to 0xDF are left out because they are no lead bytes; half-width katakana are single
// bytes there.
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
  // A UTF-16 unit yields at most two Shift_JIS bytes, so this room holds the whole line; the
  // string is then cut to the count reported.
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

// The character set a reader decodes a label with. The host writes the Windows variants of the
// East Asian sets, whose extra characters readers of the standard sets cannot decode.
const char *readerEncodingName(short effective) {
  switch (effective) {
  case charSetMacRoman:
    return "MACINTOSH";
  case charSetISO2022JP:
    return "ISO-2022-JP";
  case charSetBig5:
    return "BIG5";
  case charSetGB2312:
    return "GB2312";
  case charSetKSC5601_1987:
    return "EUC-KR";
  default:
    return nullptr;
  }
}

std::string iconvNameOfReader(short effective) {
  if (const char *name = readerEncodingName(effective))
    return name;
  // Relies on the eight Windows constants being consecutive: two past charSetWindows1250 gives
  // "CP1252".
  if (effective >= charSetWindows1250 && effective <= charSetWindows1257)
    return "CP" + std::to_string(1250 + (effective - charSetWindows1250));
  // ISO-8859-n and KOI8-R: the label is iconv's name.
  return stringFromCharSet(effective);
}

// Padding counts too: 3 bytes give 4 characters and 4 bytes give 8.
size_t base64Length(size_t bytes) {
  return (bytes + 2) / 3 * 4;
}

// Must agree with qpEncodeLine in header mode, because encodedWords measures with this and builds
// with that. A space counts 1 as it becomes "_"; an escaped byte counts 3.
size_t quotedPrintableWordLength(unsigned char byte) {
  const bool plain = byte >= 0x21 && byte < 0x7F && byte != '=' && byte != '?' && byte != '_' &&
                     byte != '"' && byte != '\\';
  return plain || byte == ' ' ? 1 : 3;
}

} // namespace

// Strict decoders of the labelled character sets, opened once per encoder.
class SMTPEmailEncoder::ReaderDecoders {
public:
  ReaderDecoders() = default;
  ReaderDecoders(const ReaderDecoders &) = delete;
  ReaderDecoders &operator=(const ReaderDecoders &) = delete;
  ~ReaderDecoders() {
    for (const auto &[code, converter] : converters_) {
      if (converter != invalid())
        iconv_close(converter);
    }
  }

  // The UTF-16 text of the bytes, or false when they do not decode.
  bool decode(short effective, const std::string &bytes, ucstring *text) {
    auto found = converters_.find(effective);
    // Converters open on first use. A failed open is stored as well, so later lines in that set
    // fail at once without another attempt.
    if (found == converters_.end())
      found = converters_
                  .emplace(effective, iconv_open("UTF-16LE", iconvNameOfReader(effective).c_str()))
                  .first;
    const iconv_t converter = found->second;
    if (converter == invalid())
      return false;
    // Puts the converter back in its initial shift state; an earlier line that failed midway would
    // otherwise affect this one.
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    std::string source = bytes;
    char *input = source.data();
    size_t inputLeft = source.size();
    // Four output bytes for each input byte cover even a surrogate pair, so a failure below means
    // bad input and not a full buffer.
    std::string output(bytes.size() * 4 + 16, '\0');
    char *out = output.data();
    size_t outLeft = output.size();
    // The second call, without input, flushes what the converter still holds; the text is complete
    // only after it.
    if (iconv(converter, &input, &inputLeft, &out, &outLeft) == static_cast<size_t>(-1) ||
        iconv(converter, nullptr, nullptr, &out, &outLeft) == static_cast<size_t>(-1))
      return false;
    const size_t units = (output.size() - outLeft) / 2;
    text->resize(units);
    // The low byte comes first in UTF-16LE: 0x42 0x30 becomes the unit 0x3042.
    for (size_t index = 0; index < units; ++index)
      (*text)[index] = static_cast<unichar>(static_cast<unsigned char>(output[index * 2]) |
                                            static_cast<unsigned char>(output[index * 2 + 1]) << 8);
    return true;
  }

private:
  static iconv_t invalid() { return reinterpret_cast<iconv_t>(-1); }
  std::map<short, iconv_t> converters_;
};

SMTPEmailEncoder::SMTPEmailEncoder() : readerDecoders_(std::make_unique<ReaderDecoders>()) {}

// Defined here, where ReaderDecoders is complete, because unique_ptr needs the full type to delete
// it.
SMTPEmailEncoder::~SMTPEmailEncoder() = default;

// Reduces a character set code to one that can be written and labelled. The UTF-8 group is tested
// before the range, so a member numbered outside the range still becomes UTF-8; other codes out of
// range become ISO-8859-1.
short effectiveCharSet(short charSet) {
  if (charSet == charSetUCS2 || charSet == charSetUTF8 || charSet == charSetUTF8Alternate ||
      charSet == charSetMacCentEurope)
    return charSetUTF8;
  if (charSet < charSetUTF8 || charSet > charSetKSC5601_1987)
    return charSetISO8859_1;
  return charSet;
}

std::string charSetLabel(short charSet) {
  return stringFromCharSet(effectiveCharSet(charSet));
}

// Tells how many bytes must stay together at index, which has to lie inside bytes. For ISO-2022-JP
// it reads Shift_JIS pairs, the form the bytes have before jpEncodeLine.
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
  // A character cut off at the end yields only the bytes left, so a loop stepping by this length
  // ends exactly at the end of the string.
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
  // Reading starts over at the first byte written; the resize to the count read then drops bytes
  // that were not filled.
  stream.reposition(0, streamFromStart);
  std::string bytes(static_cast<size_t>(stream.size()), '\0');
  if (!bytes.empty())
    bytes.resize(
        static_cast<size_t>(stream.readBytes(bytes.data(), static_cast<int32_t>(bytes.size()))));
  return bytes;
}

// Proves the conversion by decoding the bytes again and comparing with the line. U+03A9 has no
// place in ISO-8859-1, so whatever byte is written for it decodes to something else and the answer
// is false. The bytes are filled in either case, and UTF-8 is accepted without the round trip.
bool SMTPEmailEncoder::encodeLineExactly(const ucstring &line, short charSet,
                                         std::string *bytes) const {
  *bytes = encodeLineWithCharSet(line, charSet);
  const short effective = effectiveCharSet(charSet);
  if (effective == charSetUTF8 || line.empty())
    return true;
  ucstring decoded;
  // The decoder expects real ISO-2022-JP, so the Shift_JIS bytes get their shift sequences for the
  // test; the caller still receives Shift_JIS.
  const std::string written = effective == charSetISO2022JP ? jpEncodeLine(*bytes) : *bytes;
  return readerDecoders_->decode(effective, written, &decoded) && decoded == line;
}

// One line that does not fit moves the whole list to UTF-8, since a part carries a single label.
// An empty list keeps the set asked for.
short SMTPEmailEncoder::charSetHolding(const ucstringlist &lines, short charSet) const {
  std::string bytes;
  for (const ucstring &line : lines) {
    if (!encodeLineExactly(line, charSet, &bytes))
      return charSetUTF8;
  }
  return charSet;
}

short SMTPEmailEncoder::charSetHolding(const ucstring &line, short charSet) const {
  std::string bytes;
  return encodeLineExactly(line, charSet, &bytes) ? charSet : static_cast<short>(charSetUTF8);
}

// Escapes a whole logical line before it is cut: a blank at the end of a body line becomes "=20"
// or "=09", as mail transport may strip it. In a header, "a b=" becomes "a_b=3D", and "?", "_",
// quotes and backslashes are escaped too. Line breaks must not be in the input, for CR and LF
// would be escaped like other control bytes.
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

// Writes a shift sequence only where the mode changes, so a run of double-byte characters has one
// before and one after it. Bytes that form no Shift_JIS pair pass unchanged in single-byte mode.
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
  // Shift_JIS trails skip 0x7F; moving the higher ones down by one closes the gap.
  if (t > 0x7E)
    t = static_cast<unsigned char>(t - 1);
  // A lead byte covers two JIS rows, and the trail tells which: above 0x9D it is the second. For
  // 0x82 0xA0 the trail becomes 0x9F and f is 1, giving 260 - 128 - 97 + 1 = 0x24 and 0x9F - 0x7D
  // = 0x22. Leads from 0xE0 up exceed a byte here, and the cast wraps them into range.
  const int f = t > 0x9D ? 1 : 0;
  const unsigned char newLead =
      static_cast<unsigned char>(2 * l - (l < 0xA0 ? 0x80 : 0) - 0x61 + f);
  const unsigned char newTrail = static_cast<unsigned char>(f == 1 ? t - 0x7D : t - 0x1F);
  if (lead != nullptr)
    *lead = newLead;
  if (trail != nullptr)
    *trail = newTrail;
}

// Expects bytes already in charSet. Plain ASCII comes back untouched unless it holds "=", which is
// encoded so that literal text like "=?" cannot be read as an encoded word.
std::string SMTPEmailEncoder::maybeEncodeHeader(const std::string &value, short charSet,
                                                bool base64, bool singleWord) const {
  bool needsEncoding = false;
  for (const char byte : value)
    needsEncoding = needsEncoding || static_cast<unsigned char>(byte) >= 0x80 || byte == '=';
  if (!needsEncoding)
    return value;
  // Without a limit the whole value becomes one word, so the result has no folding.
  const std::vector<std::string> words =
      encodedWords(value, charSet, base64, singleWord ? std::string::npos : kLongestEncodedWord);
  std::string result;
  for (const std::string &word : words) {
    // Words are joined by a folded line break; readers drop the white space between adjacent
    // encoded words, so the text joins up again.
    if (!result.empty())
      result += "\r\n ";
    result += word;
  }
  return result;
}

// Fills each word with whole characters until the next would pass the limit, so every word decodes
// by itself. With the label UTF-8 and base64 the framing takes 12 of 75 characters; 15 three-byte
// characters need 60 more and fit, while a sixteenth would make 76 and opens a new word. An empty
// value gives no words.
std::vector<std::string> SMTPEmailEncoder::encodedWords(const std::string &value, short charSet,
                                                        bool base64, size_t firstWordLimit) const {
  const bool japanese = effectiveCharSet(charSet) == charSetISO2022JP;
  const std::string prefix = "=?" + charSetLabel(charSet) + (base64 ? "?B?" : "?Q?");
  const size_t framing = prefix.size() + 2;
  auto word = [&](const std::string &bytes) {
    const std::string converted = japanese ? jpEncodeLine(bytes) : bytes;
    return prefix + (base64 ? base64EncodeString(converted) : qpEncodeLine(converted, true)) + "?=";
  };
  // The length of the word for `bytes`, counted without building it but for ISO-2022-JP, whose
  // shift sequences depend on the run.
  auto wordLength = [&](const std::string &bytes, size_t qpLength) {
    if (japanese)
      return word(bytes).size();
    return framing + (base64 ? base64Length(bytes.size()) : qpLength);
  };

  std::vector<std::string> words;
  size_t limit = firstWordLimit;
  std::string pending;
  size_t pendingQP = 0;
  size_t index = 0;
  while (index < value.size()) {
    const size_t length = characterLengthInCharSet(value, index, charSet);
    const std::string character = value.substr(index, length);
    size_t characterQP = 0;
    for (const char byte : character)
      characterQP += quotedPrintableWordLength(static_cast<unsigned char>(byte));
    // When the room offered cannot take even one character, the first word uses the full length
    // instead; it may then be longer than firstWordLimit, and the caller has to allow for that.
    if (pending.empty() && words.empty() && wordLength(character, characterQP) > limit)
      limit = kLongestEncodedWord;
    if (!pending.empty() && wordLength(pending + character, pendingQP + characterQP) > limit) {
      words.push_back(word(pending));
      pending.clear();
      pendingQP = 0;
      limit = kLongestEncodedWord;
    }
    pending += character;
    pendingQP += characterQP;
    index += length;
  }
  if (!pending.empty())
    words.push_back(word(pending));
  return words;
}

// Cuts after the last space within width and leaves that space on the line, so the lines joined
// give the text back. "hello world" at width 8 yields "hello " and leaves "world". At width 3 no
// space is in reach, so the line runs on to the next one and is again "hello ".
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
      // A word longer than the width stays whole as long as a space follows before the hard cut.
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

// Expects text from qpEncodeLine. The piece returned has no soft-break "=" added; text left over
// shows that the logical line goes on.
std::string SMTPEmailEncoder::getLineQP(std::string *text, int width) {
  const size_t n = text->size();
  // Three is the least width that can hold an escape triplet, so each call takes at least one
  // byte.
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
      // Normally the placeholder moves to the next line. At the start of the text that would leave
      // an empty line, so the cut goes behind it and the line may exceed the width.
      cut = found > 0 ? found : found + placeholderLength;
      break;
    }
  }
  std::string line = text->substr(0, cut);
  text->erase(0, cut);
  return line;
}

// Walks jpEncodeLine output by character, following the shift sequences, because a byte equal to a
// space or "!" means something else in the other mode. A break found beyond width is accepted when
// none came earlier.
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
      // The break lies inside a double-byte run: the line is shifted back at its end, and the rest
      // gets its own shift, since it no longer follows the original one.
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
  // A cut at 0 would return an empty line and take nothing from the text.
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

// Looks for what qpEncodeLine would escape in a body, but passes over blanks at a line's end and
// CR or LF. It tests UTF-16 units, so the answer does not depend on the character set.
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
