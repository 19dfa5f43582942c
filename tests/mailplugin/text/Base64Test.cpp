// Tests of the one-shot base64 functions and the block encoder, against RFC 4648's vectors,
// Python's base64 module and coreutils' base64.
#include "mailplugin/text/Base64.h"
#include "mailplugin/text/Base64BlockEncoder.h"

#include "tests/support/PeerProcess.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The buffer has one byte more than the decoder is told about, and that byte keeps its 0xEE fill
// unless the decoder runs over. The extra byte also keeps the vector non-empty when the capacity
// is 0. Both checks are EXPECTs, so a failure is recorded and the caller still gets its string.
std::string decodeWithCapacity(const std::string &text, uint32_t capacity) {
  std::vector<unsigned char> output(capacity + 1, 0xEE);
  const uint32_t written = base64Decode(text, output.data(), capacity);
  EXPECT_LE(written, capacity);
  EXPECT_EQ(output[capacity], 0xEE) << "wrote past the capacity";
  return std::string(reinterpret_cast<const char *>(output.data()), written);
}

// The generator is taken by reference so that successive calls continue one sequence; a copy would
// return the same bytes each time. The distribution works on int because the standard does not
// define it for character types.
std::string randomBytes(std::mt19937 &generator, size_t count) {
  std::uniform_int_distribution<int> byte(0, 255);
  std::string bytes(count, '\0');
  for (char &c : bytes)
    c = static_cast<char>(byte(generator));
  return bytes;
}

// Encodes data with the block encoder, feeding it blocks of the given sizes in turn.
std::string encodeInBlocks(const std::string &data, const std::vector<size_t> &blockSizes,
                           int32_t lineEnding = base64LineEndingCRLF, int32_t lineLength = 72) {
  // The state carries an unfinished group and the place in the line from one block to the next, so
  // one state serves the whole text and is initialised just once.
  Base64EncodeState state;
  base64_init_encodestate(&state, lineEnding, lineLength);
  std::string encoded;
  size_t position = 0, nextSize = 0;
  // Empty data skips the loop, so its whole encoding is what the closing call writes.
  while (position < data.size()) {
    // The sizes are reused in turn and the last block is cut to what is left: 10 bytes with sizes
    // {7, 11, 13} go in as 7 and then 3. The list must not be empty, and a list of zeros would
    // never advance the position.
    const size_t size =
        std::min(blockSizes[nextSize++ % blockSizes.size()], data.size() - position);
    // Room for a line ending after every group, the most the shortest lines need.
    std::vector<char> output(size * 4 / 3 + 8 + 2 * (size / 3 + 2));
    // The encoder's return value decides how much of the buffer is appended, so the unused room
    // never reaches the result. For a block of 1000 bytes the buffer has 1333 + 8 + 670 = 2011
    // characters.
    encoded.append(
        output.data(),
        base64_encode_block(reinterpret_cast<const unsigned char *>(data.data()) + position,
                            static_cast<uint32_t>(size), output.data(), &state));
    position += size;
  }
  // The closing call writes at most a padded group of four characters and a two-character line
  // ending, which gives the limit of 6; a lone "a" left over becomes "YQ==\r\n".
  char tail[8];
  const uint32_t tailLength = base64_encode_blockend(tail, &state);
  EXPECT_LE(tailLength, 6u);
  return encoded.append(tail, tailLength);
}

TEST(Base64OneShot, MatchesTheRFC4648Vectors) {
  const std::pair<std::string, std::string> vectors[] = {{"", ""},
                                                         {"f", "Zg=="},
                                                         {"fo", "Zm8="},
                                                         {"foo", "Zm9v"},
                                                         {"foob", "Zm9vYg=="},
                                                         {"fooba", "Zm9vYmE="},
                                                         {"foobar", "Zm9vYmFy"},
                                                         {"abc", "YWJj"},
                                                         {"ab", "YWI="},
                                                         {"a", "YQ=="}};
  for (const auto &[plain, encoded] : vectors) {
    EXPECT_EQ(base64EncodeString(plain), encoded) << plain;
    EXPECT_EQ(base64DecodeString(encoded), plain) << encoded;
    // The buffer starts uninitialised, so the string comparison below also requires base64Encode
    // to write a terminating zero, even for empty input. The returned length leaves that zero out.
    // The longest vector needs 8 characters and the zero.
    char buffer[16];
    EXPECT_EQ(base64Encode(reinterpret_cast<const unsigned char *>(plain.data()),
                           static_cast<uint32_t>(plain.size()), buffer),
              encoded.size());
    EXPECT_STREQ(buffer, encoded.c_str());
  }
}

// Three characters without padding hold 18 bits and give two bytes, while a single one holds 6
// bits and gives none. In "YQ=h" the "=" drops the second byte only: the third is still made from
// 64 and the 33 of "h", and (64 << 6 | 33) & 0xFF is 33, so the result is "a!".
TEST(Base64OneShot, DecodesShortAndMalformedTextsAsSpecified) {
  EXPECT_EQ(decodeWithCapacity("YWJ", 10), "ab");
  EXPECT_EQ(decodeWithCapacity("Y", 10), "");
  EXPECT_EQ(decodeWithCapacity("YWJj", 2), "ab");
  EXPECT_EQ(decodeWithCapacity("YWJj", 0), "");
  // White space is ignored at both ends of the text only. The line break inside the text a few
  // lines below is not skipped, so wrapped base64 does not decode to the joined data.
  EXPECT_EQ(base64DecodeString("\nYWJj\n"), "abc");
  EXPECT_EQ(base64DecodeString("  \t\r\n"), "");
  EXPECT_EQ(base64DecodeString(""), "");
  EXPECT_NE(base64DecodeString("YWJj\nZGVm"), "abcdef");
  // "=" counts only as the third or fourth character of the last group; each test on its own.
  EXPECT_EQ(decodeWithCapacity("YQ=h", 10),
            std::string("a") + static_cast<char>((64 << 6 | 33) & 0xFF));
  // Padding in the middle does not end the text: the twelve characters count as three full groups
  // of three bytes each, because the last group has no "=".
  EXPECT_EQ(base64DecodeString("AAAA====AAAA").size(), 9u);
}

TEST(Base64OneShot, NeverWritesPastTheCapacityWhateverTheText) {
  std::mt19937 generator(4648);
  for (int round = 0; round < 2000; ++round) {
    // Texts have 0 to 39 arbitrary bytes and capacities run from 0 to 33, so the capacity falls
    // both below and above what a text can give. Even 39 characters decode to at most 29 bytes, so
    // the 64 used below never cuts anything.
    const std::string text = randomBytes(generator, generator() % 40);
    const uint32_t capacity = static_cast<uint32_t>(generator() % 34);
    const std::string decoded = decodeWithCapacity(text, capacity);
    // Whatever the text, a larger capacity only adds bytes at the end.
    EXPECT_EQ(decodeWithCapacity(text, 64).substr(0, decoded.size()), decoded);
  }
}

TEST(Base64OneShot, KeepsZeroBytes) {
  // The explicit length is needed because construction from a plain literal would stop at the
  // first zero byte.
  const std::string withZeros("a\0b\0\0", 5);
  EXPECT_EQ(base64EncodeString(withZeros), "YQBiAAA=");
  EXPECT_EQ(base64DecodeString("YQBiAAA="), withZeros);
}

TEST(Base64OneShot, AgreesWithPythonOnRandomBuffers) {
  std::mt19937 generator(20240305);
  std::ostringstream hexInput;
  std::vector<std::string> buffers;
  for (size_t length = 0; length < 200; ++length) {
    // Lengths are multiples of 7 from 0 to 294 and start again after 43 buffers, so they cover all
    // three remainders modulo 3, and with them each form of padding.
    buffers.push_back(randomBytes(generator, length * 7 % 301));
    // The unsigned type matters: a negative char would be widened to eight hex digits, and the
    // three-byte buffer would keep only its leading "ff".
    for (unsigned char c : buffers.back()) {
      char hex[3];
      std::snprintf(hex, sizeof hex, "%02x", c);
      hexInput << hex;
    }
    // An empty buffer gives a blank line, which the script must keep so that answers stay paired
    // with buffers. It therefore drops only the empty piece after the final line break.
    hexInput << '\n';
  }
  const auto python =
      tbx_test::runPython("import sys, base64\n"
                          "for line in sys.stdin.read().split('\\n')[:-1]:\n"
                          "    print(base64.b64encode(bytes.fromhex(line)).decode())\n",
                          hexInput.str());
  ASSERT_EQ(python.exitCode, 0) << python.errors;
  std::istringstream expected(python.output);
  for (const std::string &buffer : buffers) {
    std::string line;
    ASSERT_TRUE(std::getline(expected, line));
    EXPECT_EQ(base64EncodeString(buffer), line);
    EXPECT_EQ(base64DecodeString(line), buffer);
  }
}

TEST(Base64BlockEncoder, BreaksLinesAsTheMessageWriterExpects) {
  // 54 bytes encode to exactly 72 characters. The full line is ended inside the data and the
  // closing call adds its own ending, hence two in a row.
  EXPECT_EQ(encodeInBlocks(std::string(54, '\0'), {1000}), std::string(72, 'A') + "\r\n\r\n");
  EXPECT_EQ(encodeInBlocks(std::string(54, '\0') + "a", {1000}),
            std::string(72, 'A') + "\r\nYQ==\r\n");
  EXPECT_EQ(encodeInBlocks("", {1000}), "\r\n");
  EXPECT_EQ(encodeInBlocks("ab", {1000}, base64LineEndingLF), "YWI=\n");
  EXPECT_EQ(encodeInBlocks("ab", {1000}, base64LineEndingCR), "YWI=\r");
  // The 7 is passed as the line ending, not the line length. It matches none of the known codes,
  // and then no ending is written at all.
  EXPECT_EQ(encodeInBlocks("ab", {1000}, 7), "YWI=");
  // 74 is treated as 72; 3 as 0, which writes no line endings inside the data.
  EXPECT_EQ(encodeInBlocks(std::string(55, '\0'), {1000}, base64LineEndingCRLF, 74),
            std::string(72, 'A') + "\r\nAA==\r\n");
  EXPECT_EQ(encodeInBlocks(std::string(300, '\0'), {1000}, base64LineEndingCRLF, 3),
            std::string(400, 'A') + "\r\n");
  EXPECT_EQ(encodeInBlocks(std::string(6, '\0'), {1000}, base64LineEndingLF, 4), "AAAA\nAAAA\n\n");
}

TEST(Base64BlockEncoder, WritesNothingForAStateOutOfStep) {
  Base64EncodeState state;
  base64_init_encodestate(&state, base64LineEndingCRLF, 72);
  // Step 3 is not a state the encoder continues from, so it reports 0 characters although a whole
  // group is waiting.
  state.step = 3;
  char output[16] = {};
  EXPECT_EQ(base64_encode_block(reinterpret_cast<const unsigned char *>("abc"), 3, output, &state),
            0u);
}

TEST(Base64BlockEncoder, LinesEqualCoreutilsWhateverTheBlockSizes) {
  ASSERT_TRUE(tbx_test::havePeer("base64"));
  std::mt19937 generator(7);
  const std::vector<std::vector<size_t>> blockPatterns = {
      {1}, {2}, {3}, {1000}, {53, 54, 55}, {1, 999, 7, 64}, {100000}};
  // The lengths lie around the 54 bytes that fill a line of 72 characters; 0, 54 and 108 are the
  // ones that need the extra ending added below.
  for (size_t length : {0u, 1u, 2u, 3u, 53u, 54u, 55u, 108u, 1000u, 4321u, 65536u}) {
    const std::string data = randomBytes(generator, length);
    const auto peer = tbx_test::runPeer({"base64", "-w", "72"}, data);
    ASSERT_EQ(peer.exitCode, 0) << peer.errors;
    std::string expected;
    for (char c : peer.output)
      expected += c == '\n' ? std::string("\r\n") : std::string(1, c);
    // Data that fills its last line exactly ends with one more, empty line, and empty data
    // with just the line ending.
    if (length == 0 || length % 54 == 0)
      expected += "\r\n";
    for (const auto &pattern : blockPatterns)
      EXPECT_EQ(encodeInBlocks(data, pattern), expected) << "length " << length;
  }
}

// Every line length and line ending, with blocks that end anywhere inside a group or a line,
// gives the one-shot encoding cut into lines of that length.
TEST(Base64BlockEncoder, LinesOfEveryLengthEqualTheOneShotEncodingCut) {
  std::mt19937 generator(11);
  // 5000 is 3 * 1666 + 2, so the encoding has 6668 characters and ends in a padded group.
  const std::string data = randomBytes(generator, 5000);
  const std::string whole = base64EncodeString(data);
  const std::pair<int32_t, std::string> endings[] = {
      {base64LineEndingCR, "\r"}, {base64LineEndingLF, "\n"}, {base64LineEndingCRLF, "\r\n"}};
  for (int32_t lineLength : {0, 4, 8, 60, 64, 72, 76, 1000}) {
    for (const auto &[code, ending] : endings) {
      std::string expected;
      // Length 0 makes the whole encoding one piece, which then gets only the final ending.
      const size_t perLine = lineLength >= 4 ? static_cast<size_t>(lineLength) : whole.size();
      for (size_t start = 0; start < whole.size(); start += perLine) {
        expected += whole.substr(start, perLine);
        // A line is ended inside the data when it is full, unless the padded last group (which
        // only the end of the encoding writes) completes it.
        const bool full = start + perLine <= whole.size();
        const bool last = start + perLine >= whole.size();
        // Only line length 4 meets the exception here: 6668 characters make 1667 full lines, and
        // the padded group completes the last. That line gets just the ending added after the
        // loop, not two.
        if (lineLength >= 4 && full && !(last && data.size() % 3 != 0))
          expected += ending;
      }
      expected += ending;
      for (const std::vector<size_t> &blocks :
           std::vector<std::vector<size_t>>{{1}, {2, 5}, {3}, {7, 11, 13}, {1000}, {5000}})
        EXPECT_EQ(encodeInBlocks(data, blocks, code, lineLength), expected)
            << "line length " << lineLength << ", ending " << code;
    }
  }
}

} // namespace
