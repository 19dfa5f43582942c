// The character-set and transfer encoder against its documented examples and against Python's
// codecs, quopri and email.header.
#include "mailplugin/mail/SMTPEmailEncoder.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "mailplugin/text/CharacterSets.h"
#include "tests/mailplugin/mail/MailTestEnvironment.h"
#include "tests/mailplugin/mail/PythonPeer.h"

namespace {

using mail_test::hex;
using mail_test::runPythonOver;
using mail_test::uc;

// Kept as a std::string so that the expected values below can be joined with "+" from escapes and
// plain literals.
const std::string kESC = "\x1B";

// Fixed pairs of input and output, worked out by hand, so a failure here names the broken rule
// without Python being involved.
TEST(SMTPEmailEncoder, DocumentedExamples) {
  SMTPEmailEncoder encoder;
  EXPECT_EQ(encoder.qpEncodeLine("a=b c?", false), "a=3Db c?");
  // The second argument selects the header form, where a blank becomes "_" and "?" has to be
  // escaped, because "?" separates the fields of an encoded word.
  EXPECT_EQ(encoder.qpEncodeLine("a=b c?", true), "a=3Db_c=3F");
  EXPECT_EQ(encoder.maybeEncodeHeader("Hello", charSetUTF8, true), "Hello");
  // Plain ASCII is encoded too once it holds "=". The bytes 61 3D 62 become YT1i in base64.
  EXPECT_EQ(encoder.maybeEncodeHeader("a=b", charSetUTF8, true), "=?UTF-8?B?YT1i?=");
  // The input is one raw ISO-8859-1 byte, already converted, and the last argument false picks the
  // Q form over base64.
  EXPECT_EQ(encoder.maybeEncodeHeader("\xE9", charSetISO8859_1, false), "=?ISO-8859-1?Q?=E9?=");

  std::string text = "aaaa bbbb cccc";
  // Width 7 falls inside "bbbb", so the cut goes back to the blank at index 4. The blank stays
  // with the returned line and the rest is left in the string.
  EXPECT_EQ(SMTPEmailEncoder::getLine(&text, 7), "aaaa ");
  EXPECT_EQ(text, "bbbb cccc");
  for (const int width : {72, 990, 1000}) {
    text = std::string(1200, 'x');
    // A run without blanks has no place to break, so it goes past a width of 72 up to the hard
    // limit of 990, and a width of 1000 is held to the same limit. Of 1200 characters 210 remain.
    EXPECT_EQ(SMTPEmailEncoder::getLine(&text, width).size(), 990u) << width;
    EXPECT_EQ(text.size(), 210u);
  }

  unsigned char lead = 0x82;
  unsigned char trail = 0xA0;
  // Both bytes are changed in place. A trail of 0x9F or more means the second of the two rows that
  // a lead covers: (0x82 - 0x70) * 2 = 0x24 and 0xA0 - 0x7E = 0x22.
  convertSJIStoJIS(&lead, &trail);
  EXPECT_EQ(lead, 0x24);
  EXPECT_EQ(trail, 0x22);
  // The same pair inside a line gets a shift into double-byte mode before it and a shift back
  // after it.
  EXPECT_EQ(encoder.jpEncodeLine("\x82\xA0"), kESC + "$B\x24\x22" + kESC + "(J");

  EXPECT_EQ(encoder.encodeLineWithCharSet(uc(u"\u20AC\u00E9"), charSetWindows1252), "\x80\xE9");
  EXPECT_EQ(charSetLabel(charSetWindows1252), "Windows-1252");
}

TEST(SMTPEmailEncoder, LabelsAndUnrepresentableCharacters) {
  SMTPEmailEncoder encoder;
  EXPECT_EQ(charSetLabel(charSetUCS2), "UTF-8");
  EXPECT_EQ(charSetLabel(charSetUTF8Alternate), "UTF-8");
  // A code outside the known ones falls back to ISO-8859-1 and does not give an empty label.
  EXPECT_EQ(charSetLabel(77), "ISO-8859-1");
  // The bytes have to agree with the label: UCS2 is labelled UTF-8 above, so its text must leave
  // as UTF-8 as well.
  EXPECT_EQ(encoder.encodeLineWithCharSet(uc(u"\u00E9"), charSetUCS2), "\xC3\xA9");
  EXPECT_EQ(encoder.encodeLineWithCharSet(uc(u"a\u4E2Db"), charSetISO8859_1), "a?b");
  // A long line of a multi-byte set is converted whole.
  const ucstring long_(3000, static_cast<unichar>(0x4E2D));
  // Each character takes two bytes in Big5, so 3000 characters give 6000 bytes when nothing is cut
  // off or lost on the way.
  EXPECT_EQ(encoder.encodeLineWithCharSet(long_, charSetBig5).size(), 6000u);
  // The emoji is a surrogate pair in the middle of a long line, where a conversion in pieces could
  // tear it apart. In UTF-8 it takes four bytes: 600 + 4 + 600 = 1204.
  const ucstring pairs = uc(std::u16string(600, u'x') + u"\U0001F600" + std::u16string(600, u'y'));
  EXPECT_EQ(encoder.encodeLineWithCharSet(pairs, charSetUTF8).size(), 1204u);
  // The pair counts as one character, so one "?" replaces it and not one for each half.
  EXPECT_EQ(encoder.encodeLineWithCharSet(pairs, charSetISO8859_1),
            std::string(600, 'x') + "?" + std::string(600, 'y'));
}

// One character set code with a text it can hold and the Python codec that has to read the result.
struct CharSetSample {
  short code;
  const char *codec;
  const char16_t *text;
  // Asks for more than a correct decoding: the bytes must also equal what Python's codec writes.
  // ISO-2022-JP could not pass that, since Python returns to ASCII with another escape sequence
  // than "(J".
  bool singleByte;
};

// Every text holds characters outside ASCII, so a converter that merely copies ASCII cannot pass.
// A new character set needs a row here to be covered by the test below.
const CharSetSample kSamples[] = {
    {0, "utf-8", u"Gr\u00FC\u00DFe \u4E2D \U0001F600", false},
    {1, "utf-8", u"Gr\u00FC\u00DFe \u4E2D \U0001F600", false},
    {101, "utf-8", u"\u00E9\u20AC", false},
    {2, "latin-1", u"Gr\u00FC\u00DFe caf\u00E9 \u00FF", true},
    {3, "mac_roman", u"caf\u00E9 \u2020\u2122\u00C6", true},
    {4, "iso8859_2", u"\u0141\u00F3d\u017A \u010D", true},
    // Common readers know no MacCentEurope label: such a message goes out as UTF-8.
    {5, "utf-8", u"\u0141\u00F3d\u017A \u010D", false},
    {6, "iso2022_jp", u"\u65E5\u672C\u8A9E\u3068 ASCII \u30AB\u30CA", false},
    {7, "iso8859_3", u"\u0126\u0127 \u011C", true},
    {8, "iso8859_4", u"\u0100\u0101 \u012E", true},
    {9, "iso8859_5", u"\u041F\u0440\u0438\u0432\u0435\u0442", true},
    {10, "iso8859_6", u"\u0645\u0631\u062D\u0628\u0627", true},
    {11, "iso8859_9", u"\u011E\u0131\u015F", true},
    {12, "iso8859_15", u"\u20AC \u0160\u017D", true},
    {13, "cp1250", u"\u0141\u00F3d\u017A \u010D", true},
    {14, "cp1251", u"\u041F\u0440\u0438\u0432\u0435\u0442", true},
    {15, "cp1252", u"\u20AC caf\u00E9 \u201Cq\u201D", true},
    {16, "cp1253", u"\u039A\u03B1\u03BB\u03B7\u03BC\u03AD\u03C1\u03B1", true},
    {17, "cp1254", u"\u011E\u0131\u015F", true},
    {18, "cp1255", u"\u05E9\u05DC\u05D5\u05DD", true},
    {19, "cp1256", u"\u0645\u0631\u062D\u0628\u0627", true},
    {20, "cp1257", u"\u0100\u0101 \u0160", true},
    {21, "big5", u"\u4E2D\u6587\u7E41\u9AD4 abc", false},
    {22, "gb2312", u"\u4E2D\u6587\u7B80\u4F53 abc", false},
    {23, "koi8_r", u"\u041F\u0440\u0438\u0432\u0435\u0442 \u043C\u0438\u0440", true},
    {24, "euc_kr", u"\uD55C\uAD6D\uC5B4 abc", false},
};

// Encodes every sample, lets Python decode all of them in one run, then checks that each label
// leads back to a character set code.
TEST(SMTPEmailEncoder, EveryCharacterSetDecodesWithPythonsCodecForItsLabel) {
  SMTPEmailEncoder encoder;
  std::vector<std::string> records;
  for (const CharSetSample &sample : kSamples) {
    std::string bytes = encoder.encodeLineWithCharSet(uc(sample.text), sample.code);
    // For this set encodeLineWithCharSet yields Shift_JIS pairs, and jpEncodeLine turns them into
    // the escaped seven-bit form that the iso2022_jp codec reads.
    if (sample.code == charSetISO2022JP)
      bytes = encoder.jpEncodeLine(bytes);
    // Texts travel as hex because the script splits each record at blanks and some samples contain
    // blanks themselves.
    records.push_back(std::to_string(sample.code) + " " + sample.codec + " " + hex(bytes) + " " +
                      hex(ucstringToUTF8String(uc(sample.text))) + " " +
                      (sample.singleByte ? "1" : "0"));
  }
  // The script prints only on a difference. Bytes that the codec rejects outright raise an
  // exception in the first comparison, which ends the script and shows up as a failed run.
  const std::string output = runPythonOver(R"(
import sys, codecs
labels = {'utf-8': 'UTF-8'}
for line in sys.stdin:
    code, codec, data, text, single = line.split()
    data = bytes.fromhex(data[1:]); text = bytes.fromhex(text[1:]).decode('utf-8')
    if data.decode(codec) != text:
        print('code', code, 'decodes to', repr(data.decode(codec, 'replace')))
    if single == '1' and text.encode(codec) != data:
        print('code', code, 'bytes differ from', codec)
)",
                                           records);
  EXPECT_EQ(output, "");
  for (const CharSetSample &sample : kSamples) {
    const std::string label = charSetLabel(sample.code);
    // Several codes share the label UTF-8, so the label cannot give back the original code, only
    // the one that effectiveCharSet maps it to.
    EXPECT_EQ(stringToCharSet(label), effectiveCharSet(sample.code)) << sample.code;
  }
}

// Feeds raw Shift_JIS pairs to jpEncodeLine, which tests the pair arithmetic over whole rows
// without the conversion from Unicode in between.
TEST(SMTPEmailEncoder, EveryJISX0208CharacterOfCP932DecodesWithIso2022jp) {
  SMTPEmailEncoder encoder;
  std::vector<std::string> records;
  // Shift_JIS leads 0x81 to 0x84 and 0x88 to 0xEA cover the rows of JIS X 0208.
  for (unsigned lead = 0x81; lead <= 0xEA; ++lead) {
    if (lead >= 0x85 && lead <= 0x87)
      continue;
    // The bytes 0xA0 to 0xDF do not start a pair in Shift_JIS. Setting the loop variable here lets
    // the same pass go on with 0xE0.
    if (lead == 0xA0)
      lead = 0xE0;
    for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
      // Shift_JIS leaves 0x7F out of the trail bytes, so each lead has 188 trails. With 39 leads
      // that makes 7332 records.
      if (trail == 0x7F)
        continue;
      // The braces build a string of these two bytes; parentheses would be read as a count and a
      // fill character.
      const std::string sjis{static_cast<char>(lead), static_cast<char>(trail)};
      records.push_back(hex(sjis) + " " + hex(encoder.jpEncodeLine(sjis)));
    }
  }
  // Pairs that either codec cannot decode are skipped and not counted. The few characters that the
  // two standards map differently are accepted through the table.
  const std::string output = runPythonOver(R"(
import sys
# Characters that CP932 and JIS X 0208 map to different code points.
variants = {'\uff5e': '\u301c', '\u2225': '\u2016', '\uff0d': '\u2212', '\uffe0': '\u00a2',
            '\uffe1': '\u00a3', '\uffe2': '\u00ac', '\u2015': '\u2014'}
checked = 0
for line in sys.stdin:
    sjis, jis = (bytes.fromhex(x[1:]) for x in line.split())
    try:
        character = sjis.decode('cp932')
    except UnicodeDecodeError:
        continue
    try:
        decoded = jis.decode('iso2022_jp')
    except UnicodeDecodeError:
        continue  # a CP932 extension outside JIS X 0208
    if decoded != character and variants.get(character) != decoded:
        print(sjis.hex(), repr(character), repr(decoded))
    checked += 1
print('checked', checked)
)",
                                           records);
  // Differences are printed before the closing count, so output that begins with "checked " means
  // there were none. It is an assertion because the number is parsed next.
  ASSERT_EQ(output.rfind("checked ", 0), 0u) << output.substr(0, 2000);
  // Guards against a pass by skipping: an encoder whose output Python rejects would lose its pairs
  // to the "continue" branches and bring the count below this floor.
  EXPECT_GE(std::stoi(output.substr(8)), 6800);
}

// Each subject needs several encoded words, and each is written in base64 and in Q form. Python
// then checks every word's length and shape and the text they add up to.
TEST(SMTPEmailEncoder, LongSubjectsBecomeWordsOfAtMost75Characters) {
  SMTPEmailEncoder encoder;
  struct Subject {
    short code;
    const char16_t *text;
  };
  const Subject subjects[] = {
      {charSetUTF8, u"Gr\u00FC\u00DFe aus M\u00FCnchen \u2014 a rather long subject line with "
                    u"\u4E2D\u6587 and \U0001F600 emoji that needs several encoded words = yes"},
      {charSetISO8859_1, u"R\u00E9sum\u00E9 of the caf\u00E9 meeting with na\u00EFve "
                         u"participants, \u00E0 la carte, for the whole d\u00E9partement"},
      {charSetBig5, u"\u7E41\u9AD4\u4E2D\u6587\u7684\u4E3B\u65E8\u884C\u9577\u9577\u7684"
                    u"\u4E00\u884C\u6587\u5B57\u9700\u8981\u591A\u500B\u7DE8\u78BC\u5B57"},
      {charSetISO2022JP, u"\u65E5\u672C\u8A9E\u306E\u4EF6\u540D\u306F\u3068\u3066\u3082"
                         u"\u9577\u3044\u3067\u3059 ASCII words \u3068 \u30AB\u30BF\u30AB"
                         u"\u30CA\u306E\u6DF7\u5728"},
  };
  std::vector<std::string> records;
  for (const Subject &subject : subjects) {
    for (const bool base64 : {true, false}) {
      // The bytes go to maybeEncodeHeader just as the conversion leaves them, for ISO-2022-JP too:
      // unlike for body lines, no call of jpEncodeLine comes in between here.
      const std::string bytes = encoder.encodeLineWithCharSet(uc(subject.text), subject.code);
      const std::string header = encoder.maybeEncodeHeader(bytes, subject.code, base64);
      records.push_back(hex(header) + " " + hex(ucstringToUTF8String(uc(subject.text))));
    }
  }
  // 75 characters is the limit of RFC 2047 for one encoded word. Blanks between adjacent encoded
  // words vanish in decoding, so a blank of the subject survives only if it is encoded inside a
  // word.
  const std::string output = runPythonOver(R"(
import sys
from email.header import decode_header, make_header
for line in sys.stdin:
    header, text = (bytes.fromhex(x[1:]) for x in line.split())
    header = header.decode('ascii'); text = text.decode('utf-8')
    words = header.split('\r\n ')
    for word in words:
        if len(word) > 75: print('long word', len(word), word)
        if not (word.startswith('=?') and word.endswith('?=')): print('not a word', word)
    # Folded continuation lines are unfolded the way a header parser does.
    decoded = str(make_header(decode_header(header.replace('\r\n', ''))))
    if decoded != text: print('decoded', repr(decoded), 'expected', repr(text))
)",
                                           records);
  EXPECT_EQ(output, "");
}

// Cuts an encoded QP line into output lines the way the text and HTML parts do.
std::vector<std::string> cutQuotedPrintable(std::string encoded, int width) {
  std::vector<std::string> lines;
  while (!encoded.empty()) {
    // getLineQP takes the line off the front of the string, so the loop ends when nothing is left.
    std::string line = SMTPEmailEncoder::getLineQP(&encoded, width);
    // The cutter does not add the soft break itself. It belongs on each line but the last, and
    // makes a line up to one character longer than the width.
    if (!encoded.empty())
      line += '=';
    lines.push_back(line);
  }
  // An empty source still stands for one empty line.
  if (lines.empty())
    lines.emplace_back();
  return lines;
}

// Cuts 384 sources at three widths each, checks the form of every line here, and has quopri
// confirm that the joined lines give back the source.
TEST(SMTPEmailEncoder, QuotedPrintableLinesDecodeWithQuopriAndKeepTripletsWhole) {
  SMTPEmailEncoder encoder;
  // The seed is fixed and the values are reduced with "%", not with a distribution, whose results
  // may differ between libraries. A failing line therefore comes back on the next run.
  std::mt19937 random(20260314);
  std::vector<std::string> sources;
  // All 256 byte values in one line, including NUL, CR and LF, which must come out escaped and not
  // as real line ends.
  std::string every;
  for (int value = 0; value < 256; ++value)
    every.push_back(static_cast<char>(value));
  sources.push_back(every);
  sources.push_back(std::string(500, 'x'));
  // Quoted-printable decoders are told to drop white space at the end of a line, so the end of
  // these sources is where text could get lost.
  sources.push_back("trailing blanks   ");
  sources.push_back("trailing tab\t");
  // Moves one escape across the cut position. With 70 letters before it, "=3D" takes indexes 70 to
  // 72, and a plain cut at 72 would leave "=3" behind.
  for (int position = 0; position < 80; ++position)
    sources.push_back(std::string(static_cast<size_t>(position), 'a') + "=" + std::string(90, 'b'));
  for (int count = 0; count < 300; ++count) {
    std::string line;
    const int length = static_cast<int>(random() % 400);
    for (int index = 0; index < length; ++index) {
      // Two in ten are blanks to break at, two are arbitrary bytes, one is "=" and half are
      // letters.
      const unsigned pick = random() % 10;
      line.push_back(pick < 2   ? ' '
                     : pick < 4 ? static_cast<char>(random() % 256)
                     : pick < 5 ? '='
                                : static_cast<char>('a' + random() % 26));
    }
    sources.push_back(line);
  }
  std::vector<std::string> records;
  for (const std::string &source : sources) {
    for (const int width : {21, 72, 996}) {
      const std::vector<std::string> lines =
          cutQuotedPrintable(encoder.qpEncodeLine(source, false), width);
      std::string joined;
      for (const std::string &line : lines) {
        // The extra one is the "=" that cutQuotedPrintable adds.
        EXPECT_LE(line.size(), static_cast<size_t>(width) + 1);
        for (size_t index = 0; index < line.size(); ++index) {
          // An "=" at the very end is a soft break. Anywhere else it has to start a complete
          // escape of two hex digits.
          if (line[index] == '=' && index + 1 < line.size()) {
            EXPECT_TRUE(index + 2 < line.size() && isxdigit(line[index + 1]) &&
                        isxdigit(line[index + 2]))
                << "split triplet in " << line;
          }
          // The cast matters where char is signed: a byte from 0x80 up would be negative there. A
          // tab is the one control character allowed to stand unescaped.
          EXPECT_FALSE(static_cast<unsigned char>(line[index]) >= 0x80 ||
                       (line[index] < 0x20 && line[index] != '\t'));
        }
        // After a soft break the line end disappears in decoding, so just the one after the last
        // line remains, and the script strips it.
        joined += line + "\r\n";
      }
      records.push_back(hex(joined) + " " + hex(source) + " " + std::to_string(width));
    }
  }
  const std::string output = runPythonOver(R"(
import sys, quopri
for line in sys.stdin:
    encoded, source, width = line.split()
    encoded = bytes.fromhex(encoded[1:]); source = bytes.fromhex(source[1:])
    decoded = quopri.decodestring(encoded)
    if decoded.endswith(b'\r\n'): decoded = decoded[:-2]
    elif decoded.endswith(b'\n'): decoded = decoded[:-1]
    if decoded != source: print('width', width, repr(source[:40]), repr(decoded[:40]))
)",
                                           records);
  EXPECT_EQ(output, "");
}

// The placeholder has to stay in one piece to be found as one string later, so a cut that would
// fall inside it moves.
TEST(SMTPEmailEncoder, QuotedPrintableCutNeverSplitsThePlaceholder) {
  std::string text = std::string(60, 'a') + kUniqueIDPlaceholder + "tail";
  // Column 72 lies inside the placeholder and there is no blank to break at, so the line ends
  // before it with 60 characters.
  const std::string first = SMTPEmailEncoder::getLineQP(&text, 72);
  EXPECT_EQ(first, std::string(60, 'a'));
  EXPECT_EQ(text, std::string(kUniqueIDPlaceholder) + "tail");
  // Here the placeholder stands first. Moving the cut before it would return an empty line and
  // leave the rest unchanged, and a caller's loop would not end.
  text = std::string(kUniqueIDPlaceholder) + std::string(100, 'b');
  EXPECT_EQ(SMTPEmailEncoder::getLineQP(&text, 20), kUniqueIDPlaceholder)
      << "a line may run past the width to keep it whole";
}

// Cuts long mixed lines and checks that each output line is complete in itself, and that the
// pieces put end to end still decode to the text.
TEST(SMTPEmailEncoder, JapaneseLinesAreCutBetweenPairsAndEndInSingleByteMode) {
  SMTPEmailEncoder encoder;
  std::mt19937 random(7);
  std::vector<std::string> records;
  for (int count = 0; count < 20; ++count) {
    ucstring text;
    // Lengths grow by 7 from 1000 to at least 1133 characters, so the cuts do not fall at the same
    // offsets in every round.
    while (text.size() < 1000 + static_cast<size_t>(count) * 7) {
      // One in six is an ASCII letter and the others are Hiragana, so a line changes often between
      // the two modes.
      const unsigned pick = random() % 6;
      text.push_back(pick == 0 ? static_cast<unichar>(u'a' + random() % 26)
                               : static_cast<unichar>(0x3041 + random() % 80));
    }
    std::string encoded = encoder.jpEncodeLine(encoder.encodeLineWithCharSet(text, 6));
    std::string joined;
    while (!encoded.empty()) {
      const std::string line = SMTPEmailEncoder::getLineJP(&encoded, 71, count % 2 == 0);
      // The text holds no blanks, so a line may well exceed the width of 71. What has to hold is
      // the mail limit of 998 characters without the line end.
      EXPECT_LE(line.size(), 998u);
      const size_t lastShiftIn = line.rfind("\x1B$B");
      const size_t lastShiftOut = line.rfind("\x1B(J");
      // A line without a shift into double-byte mode passes. Otherwise the last shift back must
      // come after it, because each line of ISO-2022-JP has to end in single-byte mode.
      EXPECT_TRUE(lastShiftIn == std::string::npos ||
                  (lastShiftOut != std::string::npos && lastShiftOut > lastShiftIn))
          << "line ends in double-byte mode";
      // Joined without line ends: the shift back at a cut and the new shift after it cancel out in
      // decoding. A cut inside a pair would show as wrong characters.
      joined += line;
    }
    records.push_back(hex(joined) + " " + hex(ucstringToUTF8String(text)));
  }
  const std::string output = runPythonOver(R"(
import sys
for line in sys.stdin:
    jis, text = (bytes.fromhex(x[1:]) for x in line.split())
    if jis.decode('iso2022_jp') != text.decode('utf-8'): print('mismatch', len(jis))
)",
                                           records);
  EXPECT_EQ(output, "");
}

TEST(SMTPEmailEncoder, IdeographicSpaceBreaksKeepTheModes) {
  SMTPEmailEncoder encoder;
  // Two words joined by an ideographic space, in double-byte mode throughout.
  std::string text = encoder.jpEncodeLine(encoder.encodeLineWithCharSet(
      uc(std::u16string(20, u'\u3042') + u"\u3000" + std::u16string(20, u'\u3044')), 6));
  // The break lies past the width: 3 bytes of escape and 20 pairs come before the space, so the
  // line runs on beyond 30 until it has taken the space in.
  const std::string first = SMTPEmailEncoder::getLineJP(&text, 30, true);
  // The ideographic space is the pair 0x21 0x21, which reads as "!!". With the three bytes of the
  // shift back these are the last five.
  EXPECT_EQ(first.substr(first.size() - 5), "!!\x1B(J");
  // The rest is still double-byte text, so the cutter has to put a new shift in front of it.
  EXPECT_EQ(text.substr(0, 3), "\x1B$B");
}

} // namespace
