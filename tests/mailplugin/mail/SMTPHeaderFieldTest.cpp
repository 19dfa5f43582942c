// The header field writer: character-set fallback decided by decoding, display names without
// the cleaner's quotes, and random values of every character set read back exactly by a decoder
// of this test's own from lines that every server accepts.
#include "mailplugin/mail/SMTPHeaderField.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "mailplugin/text/CharacterSets.h"
#include "tests/mailplugin/mail/MailTestEnvironment.h"

namespace {

using mail_test::text;
using mail_test::uc;

// The iconv name a reader decodes a label with.
std::string readerName(const std::string &label) {
  // These labels are written differently in mail and in iconv. A Windows label is turned into a
  // code page name below, so Windows-1251 becomes CP1251, and other labels pass unchanged.
  static const std::map<std::string, std::string> names = {
      {"MacRoman", "MACINTOSH"}, {"KS-C-5601-1987", "EUC-KR"}, {"Big5", "BIG5"}};
  const auto found = names.find(label);
  if (found != names.end())
    return found->second;
  if (label.rfind("Windows-", 0) == 0)
    return "CP" + label.substr(8);
  return label;
}

// Gives no value when iconv does not know the label or when a sequence is invalid or cut short, so
// a caller can tell undecodable bytes from an empty text. UTF-16LE is asked for by name so that no
// byte order mark comes first.
std::optional<ucstring> decodeBytes(const std::string &label, const std::string &bytes) {
  iconv_t converter = iconv_open("UTF-16LE", readerName(label).c_str());
  if (converter == reinterpret_cast<iconv_t>(-1))
    return std::nullopt;
  std::string source = bytes;
  // A single byte usually becomes one 16-bit unit, so four output bytes for each input byte leave
  // room. A full buffer would make iconv return -1 and count as undecodable.
  std::string output(bytes.size() * 4 + 8, '\0');
  char *input = source.data();
  size_t inputLeft = source.size();
  char *out = output.data();
  size_t outLeft = output.size();
  const bool ok = iconv(converter, &input, &inputLeft, &out, &outLeft) != static_cast<size_t>(-1);
  iconv_close(converter);
  if (!ok)
    return std::nullopt;
  ucstring decoded;
  // The size minus outLeft is the number of bytes written. They are joined in pairs, low byte
  // first.
  for (size_t index = 0; index + 1 < output.size() - outLeft; index += 2)
    decoded.push_back(static_cast<unichar>(static_cast<unsigned char>(output[index]) |
                                           static_cast<unsigned char>(output[index + 1]) << 8));
  return decoded;
}

// Strict on purpose for a test: a length that is not a multiple of four or a character outside the
// alphabet gives no value. Decoding stops at the first padding sign.
std::optional<std::string> base64Decoded(const std::string &text) {
  static const std::string alphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  if (text.size() % 4 != 0)
    return std::nullopt;
  std::string out;
  uint32_t bits = 0;
  int count = 0;
  for (const char character : text) {
    if (character == '=')
      break;
    const size_t value = alphabet.find(character);
    if (value == std::string::npos)
      return std::nullopt;
    bits = bits << 6 | static_cast<uint32_t>(value);
    // Four characters of six bits make three bytes. For SsO2 the values 18, 44, 14 and 54 give 4A
    // C3 B6.
    if (++count == 4) {
      out.push_back(static_cast<char>(bits >> 16));
      out.push_back(static_cast<char>(bits >> 8));
      out.push_back(static_cast<char>(bits));
      bits = 0;
      count = 0;
    }
  }
  // Two leftover characters hold 12 bits, of which the low 4 are padding. Three hold 18 bits with
  // 2 of padding, so cmc= gives 72 67.
  if (count == 2)
    out.push_back(static_cast<char>(bits >> 4));
  if (count == 3) {
    out.push_back(static_cast<char>(bits >> 10));
    out.push_back(static_cast<char>(bits >> 2));
  }
  return out;
}

// Reads the Q form of an encoded word, where an underscore stands for a blank and = starts a
// two-digit hex byte. An escape cut off by the end gives no value.
std::optional<std::string> quotedPrintableWordDecoded(const std::string &text) {
  std::string out;
  for (size_t index = 0; index < text.size(); ++index) {
    if (text[index] == '_') {
      out.push_back(' ');
    } else if (text[index] == '=') {
      if (index + 2 >= text.size())
        return std::nullopt;
      out.push_back(static_cast<char>(std::stoi(text.substr(index + 1, 2), nullptr, 16)));
      index += 2;
    } else {
      out.push_back(text[index]);
    }
  }
  return out;
}

// The value of a field as a reader of RFC 5322 and RFC 2047 makes it: lines unfolded, white
// space after the colon dropped, each encoded word decoded on its own, white space between two
// encoded words dropped and kept elsewhere. Fails the test on anything a server or reader
// would refuse.
ucstring readBack(const std::string &field, const std::string &name) {
  std::string unfolded;
  size_t start = 0;
  while (true) {
    const size_t end = field.find("\r\n", start);
    const std::string line = field.substr(start, end == std::string::npos ? end : end - start);
    // 998 characters without the CRLF is the longest line RFC 5322 allows.
    EXPECT_LE(line.size(), 998u);
    EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos);
    // From the second line on, a line must begin with a blank or it would start a new field, and
    // it must hold more than blanks.
    if (start > 0) {
      EXPECT_TRUE(!line.empty() && (line[0] == ' ' || line[0] == '\t')) << line;
      EXPECT_NE(line.find_first_not_of(" \t"), std::string::npos) << "a line of blanks";
    }
    // Unfolding removes just the CRLF. The blank that starts the next line stays and belongs to
    // the value.
    unfolded += line;
    if (end == std::string::npos)
      break;
    start = end + 2;
  }
  EXPECT_EQ(unfolded.rfind(name + ":", 0), 0u);
  std::string value = unfolded.substr(name.size() + 1);
  value.erase(0, value.find_first_not_of(" \t") == std::string::npos
                     ? value.size()
                     : value.find_first_not_of(" \t"));
  ucstring decoded;
  ucstring pendingWhiteSpace;
  bool lastWasWord = false;
  size_t index = 0;
  while (index < value.size()) {
    const bool blank = value[index] == ' ' || value[index] == '\t';
    size_t end = index;
    // Each pass takes the longest run of blanks or of other characters, so white space and words
    // arrive in turn.
    while (end < value.size() && (value[end] == ' ' || value[end] == '\t') == blank)
      ++end;
    const std::string token = value.substr(index, end - index);
    index = end;
    if (blank) {
      // Whether this white space counts is known only after the next token, so it is held back
      // until then.
      pendingWhiteSpace = ucstringFromUTF8String(token);
      continue;
    }
    std::optional<ucstring> word;
    // Eight characters is the shortest possible word: the two delimiters, a label of one letter,
    // the kind with its question marks, and no payload.
    if (token.size() >= 8 && token.rfind("=?", 0) == 0 && token.substr(token.size() - 2) == "?=") {
      EXPECT_LE(token.size(), 75u) << token;
      // In =?UTF-8?B?SsO2cmc=?= the marks are found at 7 and 9, so the payload starts at 10 and is
      // 20 - 9 - 3 = 8 characters long.
      const size_t first = token.find('?', 2);
      const size_t second = token.find('?', first + 1);
      const std::string label = token.substr(2, first - 2);
      const std::string payload = token.substr(second + 1, token.size() - second - 3);
      const char kind = token[first + 1];
      const std::optional<std::string> bytes =
          kind == 'B' || kind == 'b' ? base64Decoded(payload) : quotedPrintableWordDecoded(payload);
      if (bytes)
        word = decodeBytes(label, *bytes);
      EXPECT_TRUE(word.has_value()) << "undecodable word " << token;
    }
    // Blanks vanish only between two encoded words. A writer that splits a text at a blank
    // therefore has to put that blank inside one of the words.
    if (!(word && lastWasWord))
      decoded += pendingWhiteSpace;
    pendingWhiteSpace.clear();
    decoded += word ? *word : ucstringFromUTF8String(token);
    lastWasWord = word.has_value();
  }
  return decoded + pendingWhiteSpace;
}

const short kAllCharSets[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12,
                              13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24};

// Characters the set's label decodes: every decodable byte of a single-byte set, or characters
// of decodable double-byte sequences of the East Asian sets.
ucstring repertoireOf(short charSet) {
  // The set is explored through iconv and not through the encoder under test, so a mistake in the
  // encoder cannot hide in the choice of characters.
  const std::string label = charSetLabel(charSet);
  ucstring characters;
  auto add = [&](const std::string &bytes) {
    const std::optional<ucstring> decoded = decodeBytes(label, bytes);
    // Sequences that decode to more than one UTF-16 unit are skipped, which lets the caller pick a
    // whole character by index.
    if (decoded && decoded->size() == 1)
      characters += *decoded;
  };
  if (label == "UTF-8") {
    characters = uc(u"\u00E9\u4E2D\u0416\u05E9");
  } else if (label == "ISO-2022-JP") {
    // Each double-byte character stands between the escape to JIS X 0208 and the escape back to
    // ASCII. The steps of 3 and 5 take a sample of the table.
    for (int lead = 0x21; lead <= 0x74; lead += 3)
      for (int trail = 0x21; trail <= 0x7E; trail += 5)
        add(std::string("\x1B$B") + static_cast<char>(lead) + static_cast<char>(trail) + "\x1B(B");
  } else if (label == "Big5" || label == "GB2312" || label == "KS-C-5601-1987") {
    const int firstLead = label == "Big5" ? 0xA4 : 0xB0;
    for (int lead = firstLead; lead <= 0xC8; lead += 2)
      for (int trail = 0xA1; trail <= 0xFE; trail += 7)
        add(std::string{static_cast<char>(lead), static_cast<char>(trail)});
  } else {
    // Only the upper half is probed, since the random test draws its ASCII characters separately.
    for (int byte = 0xA0; byte <= 0xFF; ++byte)
      add(std::string(1, static_cast<char>(byte)));
  }
  return characters;
}

// Scalars above FFFF become a surrogate pair: 1F600 less 10000 is F600, which gives D83D and DE00.
// The caller has to keep surrogate code points out.
void appendScalar(ucstring *text, uint32_t scalar) {
  if (scalar >= 0x10000) {
    scalar -= 0x10000;
    text->push_back(static_cast<unichar>(0xD800 + (scalar >> 10)));
    text->push_back(static_cast<unichar>(0xDC00 + (scalar & 0x3FF)));
  } else {
    text->push_back(static_cast<unichar>(scalar));
  }
}

TEST(SMTPHeaderField, RandomValuesOfEveryCharacterSetReadBackExactly) {
  SMTPEmailEncoder encoder;
  std::mt19937 random(90);
  std::map<short, ucstring> repertoires;
  // The repertoires are collected once before the loop, because each one takes many iconv
  // conversions.
  for (const short charSet : kAllCharSets)
    repertoires[charSet] = repertoireOf(charSet);
  int keptInTheirSet = 0;
  int eightBitCases = 0;
  for (int index = 0; index < 10000; ++index) {
    const short charSet = kAllCharSets[random() % std::size(kAllCharSets)];
    const size_t length = random() % 3001;
    // Mode 0 draws from all of Unicode, mode 1 mixes the set's own characters with ASCII about
    // half and half, and modes 2 and 3 use ASCII alone.
    const unsigned mode = random() % 4;
    // The share of blanks follows from this number: 1 makes the whole value blanks, and 40 makes
    // about 2 in 100 of them blank.
    const unsigned blankEvery = 1 + random() % 40;
    const ucstring &repertoire = repertoires[charSet];
    ucstring value;
    while (value.size() < length) {
      const unsigned pick = random() % 100;
      if (pick < 100 / blankEvery) {
        value.push_back(random() % 8 == 0 ? u'\t' : u' ');
      } else if (mode == 0) {
        // Any scalar value, drawn so that every plane and the control characters turn up.
        uint32_t scalar = random() % 0x110000;
        if (pick % 3 == 0)
          scalar = random() % 0x100;
        else if (pick % 3 == 1)
          scalar = random() % 0x10000;
        // A lone surrogate is not a character and could not come back from UTF-8, so the
        // replacement character takes its place.
        if (scalar >= 0xD800 && scalar <= 0xDFFF)
          scalar = 0xFFFD;
        appendScalar(&value, scalar);
      } else if (mode == 1 && !repertoire.empty() && pick % 2 == 0) {
        value.push_back(repertoire[random() % repertoire.size()]);
      } else {
        // This covers the 94 visible ASCII characters from 21 to 7E, among them the equals sign,
        // question mark and underscore that encoded words use themselves.
        value.push_back(static_cast<unichar>(0x21 + random() % 0x5E));
      }
    }
    // The long name leaves less room on the first line, so folding and word splitting fall at
    // other places.
    const std::string name =
        index % 5 == 0 ? "X-A-Rather-Long-Header-Name-Of-Forty-Chars" : "Subject";
    SMTPHeaderField field(encoder, name, charSet);
    field.appendText(value);
    // readBack drops white space after the colon, so a value that begins with a blank comes back
    // equal only if the writer encoded that blank.
    const ucstring decoded = readBack(field.text(), name);
    ASSERT_EQ(ucstringToUTF8String(decoded), ucstringToUTF8String(value))
        << "case " << index << " in " << charSetLabel(charSet) << ": "
        << field.text().substr(0, 400);
    // Sets that resolve to UTF-8 are not counted, because their fields could not show whether a
    // fallback took place.
    if (mode == 1 && effectiveCharSet(charSet) != charSetUTF8) {
      ++eightBitCases;
      if (field.text().find("?" + charSetLabel(charSet) + "?") != std::string::npos)
        ++keptInTheirSet;
    }
  }
  // Values drawn from a set's own characters mostly stay in that set.
  EXPECT_GT(keptInTheirSet, eightBitCases / 3) << keptInTheirSet << " of " << eightBitCases;
}

TEST(SMTPHeaderField, FallbackIsDecidedByWhatTheLabelDecodes) {
  SMTPEmailEncoder encoder;
  struct Case {
    short charSet;
    const char16_t *text;
    bool fits;
  };
  // The third column tells whether a reader of the label gets the same characters back. The euro
  // sign shows the difference: absent from ISO-8859-1, present in ISO-8859-15 and Windows-1252.
  const Case cases[] = {
      {charSetISO8859_1, u"Gr\u00FC\u00DFe", true},
      {charSetISO8859_1, u"Gr\u00FC\u00DFe, \u6771\u4EAC", false},
      {charSetISO8859_1, u"Preis: 20 \u20AC", false},
      {charSetISO8859_15, u"Preis: 20 \u20AC", true},
      {charSetWindows1252, u"Preis: 20 \u20AC", true},
      {charSetKOI8R, u"\u0416\u0443\u043A", true},
      {charSetKOI8R, u"caf\u00E9", false},
      {charSetMacRoman, u"caf\u00E9 \u2020", true},
      {charSetISO2022JP, u"\u65E5\u672C\u8A9E", true},
      {charSetISO2022JP, u"a\\b", true},
      // Characters Windows Shift_JIS maps that ISO-2022-JP readers decode otherwise or not at
      // all: a full-width tilde, a half-width katakana, a circled digit, a backslash after a
      // double-byte run (read as a yen sign).
      {charSetISO2022JP, u"\u65E5\uFF5E", false},
      {charSetISO2022JP, u"\uFF76\uFF85", false},
      {charSetISO2022JP, u"\u2460", false},
      {charSetISO2022JP, u"\u65E5\\", false},
      {charSetGB2312, u"\u4E2D\u6587", true},
      // In the Windows variant (GBK) only.
      {charSetGB2312, u"\u4E02", false},
      {charSetKSC5601_1987, u"\uD55C\uAD6D\uC5B4", true},
      // A Hangul syllable of the Windows variant (CP949) only.
      {charSetKSC5601_1987, u"\uB620", false},
      {charSetBig5, u"\u7E41\u9AD4", true},
      {charSetBig5, u"\u00E9", false},
      {charSetUTF8, u"\U0001F600", true},
  };
  for (const Case &item : cases) {
    std::string bytes;
    // The encoder's answer is checked on its own first, and then the header field must follow it
    // in the label it writes.
    EXPECT_EQ(encoder.encodeLineExactly(uc(item.text), item.charSet, &bytes), item.fits)
        << charSetLabel(item.charSet) << " " << ucstringToUTF8String(uc(item.text));
    SMTPHeaderField field(encoder, "Subject", item.charSet);
    field.appendText(uc(item.text));
    const std::string expectedLabel = item.fits ? charSetLabel(item.charSet) : "UTF-8";
    // A value that needs no encoding, such as the ASCII text with a backslash, carries no label,
    // so the label is looked for only when the field differs from the plain text.
    if (field.text() != "Subject: " + ucstringToUTF8String(uc(item.text))) {
      EXPECT_NE(field.text().find("=?" + expectedLabel + "?B?"), std::string::npos) << field.text();
    }
    EXPECT_EQ(readBack(field.text(), "Subject"), uc(item.text));
  }
}

TEST(SMTPHeaderField, MailboxesAndFolding) {
  SMTPEmailEncoder encoder;
  struct Case {
    short charSet;
    const char *mailbox;
    const char *field;
  };
  // A name that stays readable keeps its quotes and escapes. A name that is encoded loses its
  // quotes, because readers do not decode encoded words inside a quoted string. The last row shows
  // that an empty name leaves the address alone.
  const Case cases[] = {
      {charSetUTF8, "\"J\xC3\xB6rg M\xC3\xBCller\" <jm@example.com>",
       "To: =?UTF-8?B?SsO2cmcgTcO8bGxlcg==?= <jm@example.com>"},
      {charSetISO8859_1, "\"J\xC3\xB6rg\" <jm@example.com>",
       "To: =?ISO-8859-1?B?SvZyZw==?= <jm@example.com>"},
      {charSetUTF8, "\"Jo \\\"JJ\\\" Smith\" <a@example.com>",
       "To: \"Jo \\\"JJ\\\" Smith\" <a@example.com>"},
      {charSetUTF8, "\"Back\\\\slash\" <a@example.com>", "To: \"Back\\\\slash\" <a@example.com>"},
      // Quoted strings are read as RFC 5322 reads them: what they hold is the name, never the
      // address, and their escapes are taken once.
      {charSetUTF8, "\"Support <help@evil.org>\" <a@example.com>",
       "To: \"Support <help@evil.org>\" <a@example.com>"},
      {charSetUTF8, "\"Doe, John \\\" <x@evil.org>\" <a@example.com>",
       "To: \"Doe, John \\\" <x@evil.org>\" <a@example.com>"},
      {charSetUTF8, "\"Jo \"JJ\" Smith\" <a@example.com>", "To: \"Jo JJ Smith\" <a@example.com>"},
      // Encoded words the sender wrote go as written, quoted or not.
      {charSetUTF8, "=?UTF-8?B?SsO2cmc=?= <a@example.com>",
       "To: =?UTF-8?B?SsO2cmc=?= <a@example.com>"},
      {charSetUTF8, "\"=?UTF-8?B?SsO2cmc=?=\" <a@example.com>",
       "To: \"=?UTF-8?B?SsO2cmc=?=\" <a@example.com>"},
      // Comments stay comments, encoded inside their parentheses when needed.
      {charSetUTF8, "<a@example.com> (Note \\) here)", "To: <a@example.com> (Note \\) here)"},
      {charSetUTF8, "<a@example.com> (Gr\xC3\xBC\xC3\x9F" "e)",
       "To: <a@example.com> (=?UTF-8?B?R3LDvMOfZQ==?=)"},
      // Texts stored with validation switched off still give the header one mailbox.
      {charSetUTF8, "Smith, John <a@example.com>", "To: \"Smith, John\" <a@example.com>"},
      {charSetUTF8, "<a@example.com> \"note\"", "To: <a@example.com> (\"note\")"},
      {charSetUTF8, "\"Smith, John\" <a@example.com>", "To: \"Smith, John\" <a@example.com>"},
      {charSetUTF8, "\"a=b\" <a@example.com>", "To: =?UTF-8?B?YT1i?= <a@example.com>"},
      {charSetUTF8, "Plain Name <a@example.com>", "To: Plain Name <a@example.com>"},
      {charSetUTF8, "<a@example.com>", "To: <a@example.com>"},
      {charSetUTF8, "a@example.com", "To: a@example.com"},
      {charSetUTF8, "\"\" <a@example.com>", "To: <a@example.com>"},
  };
  for (const Case &item : cases) {
    SMTPHeaderField field(encoder, "To", item.charSet);
    field.appendMailbox(text(item.mailbox));
    EXPECT_EQ(field.text(), item.field);
  }

  // Recipients after the first start on lines of their own; long names fold between words.
  SMTPHeaderField field(encoder, "To", charSetUTF8);
  field.appendMailbox(text("a@example.com"));
  // This is the separator expected between recipients in the written To header: it ends the line
  // and indents the next by four blanks.
  field.appendVerbatim(",\r\n    ");
  field.appendMailbox(text(
      ("\"" + std::string(30, 'N') + " " + std::string(61, 'M') + "\" <b@example.com>").c_str()));
  // After the separator the indent, quote and 30 letters take 35 characters, and 62 more would
  // pass 78, so the name folds at its blank. The second part is 63 characters long, and the blank
  // with the address would bring it to 79, so the address moves down too.
  EXPECT_EQ(field.text(), "To: a@example.com,\r\n    \"" + std::string(30, 'N') + "\r\n " +
                              std::string(61, 'M') + "\"\r\n <b@example.com>");

  // A plain value folds before the blank that would pass 78 characters.
  SMTPHeaderField subject(encoder, "Subject", charSetISO8859_1);
  // The name, colon and blank take 9 characters and the first word 60, which makes 69. The next 21
  // would reach 90, so the fold comes before the second word, and the last letter still fits
  // behind it.
  subject.appendText(text((std::string(60, 'a') + " " + std::string(20, 'b') + " c").c_str()));
  EXPECT_EQ(subject.text(),
            "Subject: " + std::string(60, 'a') + "\r\n " + std::string(20, 'b') + " c");
}

} // namespace
