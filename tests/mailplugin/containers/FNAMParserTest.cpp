// The "FNAM" stream and the host's text form, checked against ICU's SCSU converter (uconv).
#include <gtest/gtest.h>

#include <cstring>

#include <string>
#include <vector>

#include "mailplugin/containers/FNAMParser.h"
#include "tests/support/PeerProcess.h"

namespace {

ucstring text16(const std::string &text) {
  return ucstringFromUTF8String(text);
}
std::string text8(const ucstring &text) {
  return ucstringToUTF8String(text);
}

// The host form of SCSU bytes: the length prefix, then the bytes XOR-ed with 0x5A.
std::vector<uint8_t> wrap(const std::string &scsu, size_t units) {
  // The first byte's high bit marks the two-byte form, so counts below 128 take one byte and
  // larger ones carry 15 bits. For 300 units (0x12C) the prefix is 0x81, 0x2C. The count is in
  // UTF-16 units, not SCSU bytes, and the prefix itself is not masked.
  std::vector<uint8_t> bytes;
  if (units < 128) {
    bytes.push_back(static_cast<uint8_t>(units));
  } else {
    bytes.push_back(static_cast<uint8_t>(0x80 | units >> 8));
    bytes.push_back(static_cast<uint8_t>(units & 0xFF));
  }
  for (char byte : scsu)
    bytes.push_back(static_cast<uint8_t>(byte) ^ 0x5A);
  return bytes;
}

// Builds the string from the reported unit count rather than up to a terminator, so a U+0000 in
// the text would survive. A refused input fails the expectation and yields an empty string, so the
// caller's comparison still runs without touching a null pointer.
ucstring decodeAll(const std::vector<uint8_t> &bytes, uint32_t *consumed = nullptr) {
  uint32_t units = 0;
  std::unique_ptr<unichar[]> decoded =
      decodeTbUnicode(bytes.data(), static_cast<uint32_t>(bytes.size()), consumed, &units);
  EXPECT_TRUE(decoded);
  return decoded ? ucstring(decoded.get(), units) : ucstring();
}

// ASCII, accented Latin, Cyrillic, kana with Han, and characters outside the BMP, which take two
// UTF-16 units each. The last "e" of the second text is written \x65 because a hex escape swallows
// every hex digit after it, and a plain "e" would join \xA9.
const char *const peerTexts[] = {
    "report.pdf",
    "Caf\xC3\xA9 cr\xC3\xA8me br\xC3\xBBl\xC3\xA9\x65",
    "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82, \xD0\xBC\xD0\xB8\xD1\x80",
    "\xE3\x81\x93\xE3\x82\x93\xE3\x81\xAB\xE3\x81\xA1\xE3\x81\xAF \xE4\xB8\x96\xE7\x95\x8C "
    "\xE3\x82\xAB\xE3\x82\xBF\xE3\x82\xAB\xE3\x83\x8A",
    "astral \xF0\x9F\x98\x80\xF0\x9F\x98\x81 and \xF0\x90\x8D\x88 mixed",
};

} // namespace

TEST(FNAMTextTest, DecodesWhatUconvEncodes) {
  if (!tbx_test::havePeer("uconv"))
    GTEST_SKIP() << "uconv is not installed";
  std::vector<std::string> texts(std::begin(peerTexts), std::end(peerTexts));
  // 200 letters plus two more characters make 202 units, which pushes this text into the two-byte
  // prefix: 0x80, 0xCA. The shared texts are all short enough for one byte.
  texts.push_back(std::string(200, 'x') + "\xC3\xA9\xE4\xB8\x96");
  for (const std::string &text : texts) {
    SCOPED_TRACE(text);
    tbx_test::PeerResult scsu = tbx_test::runPeer({"uconv", "-f", "UTF-8", "-t", "SCSU"}, text);
    ASSERT_EQ(scsu.exitCode, 0);
    ucstring expected = text16(text);
    // The prefix needs the number of UTF-16 units, so it comes from the converted text and not
    // from the length of uconv's output.
    std::vector<uint8_t> bytes = wrap(scsu.output, expected.size());
    uint32_t consumed = 0;
    EXPECT_EQ(decodeAll(bytes, &consumed), expected);
    // The consumed count covers the prefix as well as the masked body, which is what lets a caller
    // find the text that follows.
    EXPECT_EQ(consumed, bytes.size());
  }
}

TEST(FNAMTextTest, UconvDecodesWhatWeEncode) {
  if (!tbx_test::havePeer("uconv"))
    GTEST_SKIP() << "uconv is not installed";
  for (const char *text : peerTexts) {
    SCOPED_TRACE(text);
    uint32_t length = 0;
    std::unique_ptr<uint8_t[]> encoded = encodeTbUnicode(text16(text), &length, false);
    ASSERT_TRUE(encoded);
    // uconv knows nothing of the prefix or the mask, so both are removed first: the high bit of
    // the first byte tells whether one or two bytes are skipped, and XOR with the same 0x5A
    // restores the rest.
    uint32_t prefix = encoded[0] & 0x80 ? 2 : 1;
    std::string scsu;
    for (uint32_t index = prefix; index < length; ++index)
      scsu.push_back(static_cast<char>(encoded[index] ^ 0x5A));
    tbx_test::PeerResult decoded = tbx_test::runPeer({"uconv", "-f", "SCSU", "-t", "UTF-8"}, scsu);
    ASSERT_EQ(decoded.exitCode, 0);
    EXPECT_EQ(decoded.output, text);
  }
}

TEST(FNAMTextTest, LengthPrefixes) {
  // Both sides of the one-byte limit, a count that fills both bytes, and the largest count that
  // fits 15 bits: 32767 gives 0x80 | 0x7F, then 0xFF.
  struct Case {
    size_t units;
    std::vector<uint8_t> prefix;
  } cases[] = {{127, {0x7F}}, {128, {0x80, 0x80}}, {300, {0x81, 0x2C}}, {32767, {0xFF, 0xFF}}};
  for (const Case &test : cases) {
    ucstring text(test.units, u'k');
    uint32_t length = 0;
    std::unique_ptr<uint8_t[]> encoded = encodeTbUnicode(text, &length, false);
    ASSERT_TRUE(encoded);
    EXPECT_EQ(std::vector<uint8_t>(encoded.get(), encoded.get() + test.prefix.size()), test.prefix);
    // Two bytes that define a window stand between the prefix and the text, and each "k" then
    // takes one byte. For 300 units that is 2 + 2 + 300 = 304.
    EXPECT_EQ(length, test.prefix.size() + 2 + test.units);
    EXPECT_EQ(decodeAll(std::vector<uint8_t>(encoded.get(), encoded.get() + length)), text);
  }
  // 32768 units no longer fit in 15 bits, so the encoder returns null. The length starts at 99 to
  // show that a refusal sets it to 0.
  uint32_t length = 99;
  EXPECT_FALSE(encodeTbUnicode(ucstring(32768, u'k'), &length, false));
  EXPECT_EQ(length, 0u);
}

TEST(FNAMTextTest, WindowsAndModes) {
  // A byte from 0x80 up is an offset into the active window: 0x81 in a window at U+00C0 gives
  // U+00C1. In the SDX case the window lands at 0x10000 + 1 * 0x80 = U+10080, whose first
  // character is the pair D800 DC80. In the SQ1 case 0x05 reads the static window at U+0080,
  // giving U+0085, while 0x85 reads the dynamic one at U+00C0, giving U+00C5.
  struct Case {
    std::vector<uint8_t> body; // before masking
    size_t units;
    std::vector<unichar> expected;
  } cases[] = {
      {{0x11, 0x81}, 1, {0x00C1}},                     // SC1: window 1 at U+00C0
      {{0x18, 0xF9, 0x82}, 1, {0x00C2}},               // SD0 with 0xF9 places window 0 at U+00C0
      {{0x18, 0xA8, 0x82}, 1, {0x0082}},               // a reserved offset byte leaves the window
      {{0x0B, 0x00, 0x01, 0x80}, 2, {0xD800, 0xDC80}}, // SDX then a window byte: a pair
      {{0x0F, 0x04, 0x16, 0xE0, 0x81}, 2, {0x0416, 0x0081}}, // UC0 back to single-byte mode
      {{0x0F, 0xF0, 0x00, 0x41, 0xE0, 0x41}, 2, {0x0041, 0x0041}},
      {{0x02, 0x05, 0x02, 0x85}, 2, {0x0085, 0x00C5}}, // SQ1 static then dynamic
      {{0x0C, 0x41}, 1, {0x0041}},                     // a reserved tag is skipped
  };
  for (const Case &test : cases) {
    // Each case has fewer than 128 units, so its prefix is the plain count in one unmasked byte.
    std::vector<uint8_t> bytes = {static_cast<uint8_t>(test.units)};
    for (uint8_t byte : test.body)
      bytes.push_back(byte ^ 0x5A);
    ucstring decoded = decodeAll(bytes);
    EXPECT_EQ(std::vector<unichar>(decoded.begin(), decoded.end()), test.expected);
  }
}

TEST(FNAMTextTest, RefusesTextsThatEndEarly) {
  uint32_t length = 0;
  std::unique_ptr<uint8_t[]> encoded =
      encodeTbUnicode(text16("\xC3\xA9t\xC3\xA9 text"), &length, false);
  ASSERT_TRUE(encoded);
  // Tries each length short of the full text, from no bytes at all to one byte missing. Once the
  // prefix is present it still promises 8 units, so the decoder has to notice that the body runs
  // out.
  for (uint32_t cut = 0; cut < length; ++cut) {
    // A copy of exactly the bytes available, so a read past them is seen by the sanitizer.
    std::unique_ptr<uint8_t[]> shortCopy(new uint8_t[cut ? cut : 1]);
    std::memcpy(shortCopy.get(), encoded.get(), cut);
    // Starts at 7 so that the check below sees the decoder reset it on failure.
    uint32_t consumed = 7;
    EXPECT_FALSE(decodeTbUnicode(shortCopy.get(), cut, &consumed)) << cut;
    EXPECT_EQ(consumed, 0u);
  }
  // A count larger than the bytes can hold.
  std::vector<uint8_t> oversized = {0xFF, 0xFF, 0x41 ^ 0x5A};
  // The prefix promises 32767 units while a single body byte follows.
  EXPECT_FALSE(decodeTbUnicode(oversized.data(), 3));
}

TEST(FNAMParserTest, CompileAndParseRoundTrip) {
  FNAMParser writer;
  writer.mutableProtocol() = text16("file");
  writer.mutablePath() = text16("/Users/me/");
  writer.mutableFileName() = text16("a \xC3\xA9\xE4\xB8\x96.txt");
  uint32_t size = 0;
  std::unique_ptr<uint8_t[]> stream = writer.compile(&size);
  ASSERT_TRUE(stream);
  EXPECT_EQ(std::vector<uint8_t>(stream.get(), stream.get() + 4),
            (std::vector<uint8_t>{0, 0, 0, 1}));
  // The path: prefix, window definition, then "/" as the single byte 0xDA.
  size_t pathStart = 4 + 1 + 2 + 4;
  // The path starts at 11: 4 bytes of reference count, then 1 prefix byte, 2 window bytes and the
  // 4 letters of "file". The value 10 is the unit count of "/Users/me/", and the offset of 6 below
  // steps over "/Users" to the second slash.
  EXPECT_EQ(stream[pathStart], 10);
  EXPECT_EQ(stream[pathStart + 3], 0xDA);
  EXPECT_EQ(stream[pathStart + 3 + 6], 0xDA);

  // This reader is used again for the later streams, so each parse must replace what the one
  // before left.
  FNAMParser reader;
  ASSERT_TRUE(reader.parse(stream.get(), size));
  EXPECT_EQ(text8(reader.protocol()), "file");
  EXPECT_EQ(text8(reader.path()), "/Users/me/");
  EXPECT_EQ(text8(reader.fileName()), "a \xC3\xA9\xE4\xB8\x96.txt");

  // An empty text keeps the next one aligned.
  writer.mutableProtocol().clear();
  stream = writer.compile(&size);
  ASSERT_TRUE(reader.parse(stream.get(), size));
  EXPECT_TRUE(reader.protocol().empty());
  EXPECT_EQ(text8(reader.path()), "/Users/me/");

  // A long path grows past 256 bytes.
  writer.mutablePath() = text16("/" + std::string(400, 'd') + "/\xC3\xA9/");
  stream = writer.compile(&size);
  ASSERT_TRUE(reader.parse(stream.get(), size));
  EXPECT_EQ(reader.path(), writer.path());

  // 40000 units exceed the 32767 that a prefix can state. The whole stream is refused, the size
  // goes back to 0, and the error names the part that failed.
  writer.mutableFileName() = ucstring(40000, u'n');
  EXPECT_FALSE(writer.compile(&size));
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(text8(writer.error()), "Could not encode file name.");
}

TEST(FNAMParserTest, RefusesEmptyAndTruncatedStreams) {
  const uint8_t empty[4] = {0, 0, 0, 0};
  FNAMParser reader;
  // A value left from earlier use must not survive a failed parse, or a caller could take it for
  // the stream's content.
  reader.mutableProtocol() = text16("stale");
  EXPECT_FALSE(reader.parse(empty, 4));
  EXPECT_EQ(text8(reader.error()), "The File Name Stream did not contain any File References.");
  EXPECT_TRUE(reader.protocol().empty());

  FNAMParser writer;
  writer.mutableProtocol() = text16("imagemac");
  writer.mutablePath() = text16("/A/B/");
  writer.mutableFileName() = text16("photo.jpg");
  uint32_t size = 0;
  std::unique_ptr<uint8_t[]> stream = writer.compile(&size);
  // Two references: only the first is read.
  stream[3] = 2;
  ASSERT_TRUE(reader.parse(stream.get(), size));
  EXPECT_EQ(text8(reader.fileName()), "photo.jpg");
  // Each shorter length must fail with an error text, wherever the cut falls: in the count, in a
  // prefix or inside one of the three texts.
  for (uint32_t cut = 0; cut < size; ++cut) {
    std::unique_ptr<uint8_t[]> shortCopy(new uint8_t[cut ? cut : 1]);
    std::memcpy(shortCopy.get(), stream.get(), cut);
    EXPECT_FALSE(reader.parse(shortCopy.get(), cut)) << cut;
    EXPECT_FALSE(reader.error().empty());
  }
}
