// VnFile_GetContents: stretches of a 12-byte file, every named encoding against Python's codecs,
// line endings, files of no known size whose characters straddle the reading pieces, and the
// FIFOs, devices and sockets it refuses.
#include "tests/fileplugin/operations/contents/ContentsTestSupport.h"

#include "tests/support/UnsizedFile.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace {

using namespace contents_test;

// GoogleTest builds a new fixture for each test, so tests share neither files nor a plug-in. The
// members are built before SetUp runs, so the plug-in object already exists when the wiring and
// the volume name are set.
class ReadContentsTest : public ::testing::Test {
protected:
  void SetUp() override {
    tbx_test::wireVarnelPlugin();
    environment.set("TBX_ROOT_VOLUME_NAME", "Macintosh HD");
  }
  // Passes typed values, so start and length arrive as numbers, while the tests that use
  // plugin->call pass texts. An error comes back as text too, such as "$$-43", and is compared
  // like contents.
  std::string read(const std::vector<CalculationValue> &parameters) {
    return plugin->harness().callFunction("VnFile_GetContents", parameters).value.asText();
  }

  // Must stay declared above root, which is initialised from its temporary folder. Members are
  // destroyed in reverse order, so the plug-in goes before its environment.
  tbx_test::ScratchEnvironment environment{"UTC"};
  fs::path root = fs::canonical(environment.temporary());
  std::unique_ptr<tbx_test::LinkedVarnelPlugin> plugin =
      std::make_unique<tbx_test::LinkedVarnelPlugin>();
};

TEST_F(ReadContentsTest, StretchesOfAFile) {
  tbx_test::writeFile(root / "twelve.txt", "0123456789AB");
  tbx_test::writeFile(root / "empty.txt", "");
  const std::string twelve = hfsOf(root / "twelve.txt");
  const std::string empty = hfsOf(root / "empty.txt");
  auto text = CalculationValue::text;
  auto number = [](double value) { return CalculationValue::number(value); };
  struct Case {
    std::vector<CalculationValue> parameters;
    const char *expected;
  };
  // After the switches and the path come a start and a length. Start 10 with length 5 yields only
  // the two bytes left, "AB"; a length of 0 or -7 reads to the end; start -5 counts as 0, so
  // length 2 gives "01". A start at or past the end gives an empty text, not an error. 2147483648,
  // one more than a signed 32-bit integer holds, answers -4241 in either place, while 2147483647
  // is accepted.
  const Case cases[] = {
      {{text(""), text(twelve)}, "0123456789AB"},
      {{text(""), text(twelve), number(10), number(5)}, "AB"},
      {{text(""), text(twelve), number(12)}, ""},
      {{text(""), text(twelve), number(13), number(4)}, ""},
      {{text(""), text(twelve), number(3), number(0)}, "3456789AB"},
      {{text(""), text(twelve), number(3), number(-7)}, "3456789AB"},
      {{text(""), text(twelve), number(-5), number(2)}, "01"},
      {{text(""), text(twelve), number(2.0), number(3)}, "234"},
      {{text(""), text(empty)}, ""},
      {{text(""), text(empty), number(5), number(5)}, ""},
      {{text(""), text(twelve), number(2147483648.0)}, "$$-4241"},
      {{text(""), text(twelve), number(0), number(2147483648.0)}, "$$-4241"},
      {{text(""), text(twelve), number(2147483647.0)}, ""},
      {{text(""), text(hfsOf(root / "missing.txt"))}, "$$-43"},
      {{text(""), text(hfsOf(root / "no folder" / "missing.txt"))}, "$$-120"},
      {{text(""), text("$$-43")}, "$$-4299"},
  };
  for (const Case &item : cases) {
    std::string shown;
    // The rows have no names, so a failure is identified by its joined parameters.
    for (const CalculationValue &value : item.parameters)
      shown += value.asText() + " ; ";
    EXPECT_EQ(read(item.parameters), item.expected) << shown;
  }
  // Called by number with the file parameter left out, the function answers -50.
  EXPECT_EQ(dispatchTexts(4223, {""}), "$$-50");
  EXPECT_EQ(dispatchTexts(4223, {}), "$$-50");
}

TEST_F(ReadContentsTest, LineEndingsAndByteOrderMarks) {
  // Holds both a CR LF pair and a lone LF: with the switch each becomes one CR, so the pair must
  // not turn into two.
  tbx_test::writeFile(root / "lines.txt", "a\r\nb\nc");
  tbx_test::writeFile(root / "marked.txt", "\xEF\xBB\xBFmark");
  EXPECT_EQ(
      plugin->call("VnFile_GetContents", {"-ConvertToTbsLinebreaks", hfsOf(root / "lines.txt")}),
      "a\rb\rc");
  EXPECT_EQ(plugin->call("VnFile_GetContents", {"", hfsOf(root / "lines.txt")}), "a\r\nb\nc");
  // Naming the encoding does not strip the byte order mark: its three bytes stay at the front of
  // the result.
  EXPECT_EQ(plugin->call("VnFile_GetContents", {"-Encoding=utf-8", hfsOf(root / "marked.txt")}),
            "\xEF\xBB\xBFmark");
  // Bytes only is no name of this function: the file reads as native (Mac OS Roman).
  tbx_test::writeFile(root / "roman.txt", "\x8E");
  EXPECT_EQ(plugin->call("VnFile_GetContents", {"-Encoding=BytesOnly", hfsOf(root / "roman.txt")}),
            "\xC3\xA9");
}

TEST_F(ReadContentsTest, EveryNamedEncodingReadsWhatPythonWrote) {
  for (const NamedEncoding &encoding : namedEncodings()) {
    const CodecSample sample = codecSample(encoding.codec, encoding.skipped);
    // An empty sample could make the comparison below pass without testing the codec.
    ASSERT_FALSE(sample.encoded.empty()) << encoding.codec;
    const fs::path file = root / (std::string(encoding.name) + ".txt");
    tbx_test::writeFile(file, sample.encoded);
    EXPECT_EQ(plugin->call("VnFile_GetContents",
                           {std::string("-Encoding=") + encoding.name, hfsOf(file)}),
              sample.utf8)
        << encoding.name << " (" << encoding.codec << ")";
  }
}

// A file whose size the system cannot tell is read in pieces of 102,400 bytes, and no character
// is split where the pieces meet.
TEST_F(ReadContentsTest, UnsizedFilesWhoseCharactersStraddleThePieces) {
  std::string euros, kanji;
  // 40,000 characters of three bytes make 120,000 bytes, so two such strings reach past 204,800,
  // where the second piece ends.
  for (int index = 0; index < 40000; ++index)
    euros += "\xE2\x82\xAC";
  for (int index = 0; index < 60000; ++index)
    kanji += "\x93\xFA"; // 日 in Shift JIS
  const tbx_test::UnsizedFile utf8({euros, euros});
  const tbx_test::UnsizedFile shiftJis({kanji, "a" + kanji});
  // Converts just what this test writes: the pair 93 FA becomes E6 97 A5, and other bytes are
  // copied, which is right only for ASCII. At the last byte, compare sees a single byte and finds
  // no match, so nothing is read past the end.
  const auto shiftJisAsUtf8 = [](const std::string &bytes) {
    std::string utf8Bytes;
    for (std::size_t at = 0; at < bytes.size(); ++at)
      if (bytes.compare(at, 2, "\x93\xFA") == 0) {
        utf8Bytes += "\xE6\x97\xA5";
        ++at;
      } else {
        utf8Bytes += bytes[at];
      }
    return utf8Bytes;
  };
  // Both piece boundaries fall inside a character of the UTF-8 file, the first inside one of the
  // Shift JIS file.
  ASSERT_EQ(static_cast<uint8_t>(utf8.contents()[102400]) >> 6, 2);
  // The top two bits of a UTF-8 continuation byte are 10, so the shift gives 2 (0x82 >> 6),
  // whereas the lead byte 0xE2 gives 3.
  ASSERT_EQ(static_cast<uint8_t>(utf8.contents()[204800]) >> 6, 2);
  // The pair starts on the last byte of the first piece, so its second byte opens the next one.
  ASSERT_EQ(shiftJis.contents().compare(102399, 2, "\x93\xFA"), 0);
  struct Case {
    const char *name;
    const char *encodingSwitch;
    const tbx_test::UnsizedFile &file;
    std::string expectedUtf8;
    // Counts bytes of the encoded file, not characters: the expected text is cut with substr
    // before it is converted.
    uint32_t start;
  };
  const Case cases[] = {
      {"utf-8 from 0", "-Encoding=utf8", utf8, utf8.contents(), 0},
      {"utf-8 from 150,001", "-Encoding=utf8", utf8, utf8.contents().substr(150001), 150001},
      {"shift jis from 0", "-Encoding=shiftjis_mac", shiftJis, shiftJisAsUtf8(shiftJis.contents()),
       0},
      {"shift jis from 150,001", "-Encoding=shiftjis_mac", shiftJis,
       shiftJisAsUtf8(shiftJis.contents().substr(150001)), 150001},
  };
  for (const Case &item : cases) {
    // Confirms that the system reports size 0, without which the row would not test reading by
    // pieces.
    ASSERT_EQ(fs::file_size(item.file.path()), 0u) << item.name;
    const std::string got = read({CalculationValue::text(item.encodingSwitch),
                                  CalculationValue::text(hfsOf(item.file.path())),
                                  CalculationValue::number(static_cast<double>(item.start))});
    EXPECT_EQ(got.size(), item.expectedUtf8.size()) << item.name;
    // EXPECT_TRUE on the comparison keeps a failure from printing both long texts; the size check
    // above still gives a hint.
    EXPECT_TRUE(got == item.expectedUtf8) << item.name;
  }
}

// A FIFO, a device or a socket is refused at once with -23: a FIFO without a writer held the
// call for ever, and /dev/zero filled the memory.
TEST_F(ReadContentsTest, SpecialFilesAreRefusedAtOnce) {
  const fs::path fifo = root / "pipe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const fs::path socketPath = root / "socket";
  const int listening = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The address was zeroed and the copy stops one byte short, so the path stays terminated.
  std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
  // bind alone creates the socket's entry in the folder; nothing needs to listen or connect.
  ASSERT_EQ(bind(listening, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
  for (const fs::path &special : {fifo, socketPath, fs::path("/dev/zero"), fs::path("/dev/null")}) {
    EXPECT_EQ(plugin->call("VnFile_GetContents", {"", hfsOf(special)}), "$$-23") << special;
    // A given start and length must not get round the refusal.
    EXPECT_EQ(plugin->call("VnFile_GetContents", {"", hfsOf(special), "5", "10"}), "$$-23")
        << special;
  }
  close(listening);
}

TEST(WholeCharacterLength, CutSequencesAreLeftForTheNextPiece) {
  struct Case {
    std::string bytes;
    int32_t encoding;
    // The number of leading bytes that can be converted now; the rest waits for the next piece.
    std::size_t whole;
  };
  // In encoding 1, "ab" with two bytes of a three-byte character gives 2, and with the third byte
  // 5. Two stray continuation bytes count as whole, since no later byte could complete them. In
  // encoding 6, B1 stands alone but 93 waits for a second byte, so B1 93 gives 1. For encodings 4
  // and 4200, E9 is already whole, though in UTF-8 it would open a longer sequence.
  const Case cases[] = {
      {"ab\xE2\x82", 1, 2}, {"ab\xE2\x82\xAC", 1, 5}, {"a\xF0\x9F\x98", 1, 1}, {"a\xC3", 1, 1},
      {"\x80\x80", 1, 2},   {"a\x93", 6, 1},          {"\x93\xFA", 6, 2},      {"\xB1\x93", 6, 1},
      {"a\xB0", 8, 1},      {"\xB0\xA1\xB0", 14, 2},  {"\xE9", 4, 1},          {"\xE9", 4200, 1},
  };
  for (const Case &item : cases)
    EXPECT_EQ(varnel::wholeCharacterLength(reinterpret_cast<const uint8_t *>(item.bytes.data()),
                                           item.bytes.size(), item.encoding),
              item.whole)
        << item.encoding << " " << item.bytes.size();
}

} // namespace
