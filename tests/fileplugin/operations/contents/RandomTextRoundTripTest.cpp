// Random texts written with VnFile_SetContents and read back with VnFile_GetContents in every
// encoding glibc's iconv serves, compared byte for byte with iconv: texts of 0 to 100,000
// characters drawn from every Unicode scalar value, from the encoding's own characters and from
// ASCII, so that characters the encoding lacks ("?"), U+0000, characters beyond the BMP and the
// pieces a long text is converted in all occur. The seed is fixed: a failure repeats.
#include "tests/fileplugin/operations/contents/ContentsTestSupport.h"

#include "host/sdk/HostValues.h"
#include "tests/support/IconvPeer.h"

#include <random>

namespace {

using namespace contents_test;

// A plug-in encoding name and iconv's name of the set the host uses for it.
struct IconvNamedEncoding {
  const char *name;
  const char *iconvName;
};

// Every named encoding the host converts through iconv's sets (the Mac OS sets are the host's
// own tables, compared with Python's codecs elsewhere), and UTF-8.
const IconvNamedEncoding kEncodings[] = {
    {"utf-8", "UTF-8"},
    {"ascii_dos", "CP850"},
    {"ASCII_Windows", "CP1252"},
    {"iso_8859_1", "ISO-8859-1"},
    {"shiftjis_mac", "SHIFT_JIS"},
    {"shiftjis_win", "CP932"},
    {"korean_mac", "EUC-KR"},
    {"korean_win", "CP949"},
    {"korean_johab", "JOHAB"},
    {"ChineseTrad_Mac", "BIG5"},
    {"ChineseTrad_Win", "CP950"},
    {"ChineseSimp_Mac", "GB2312"},
    {"ChineseSimp_Win", "CP936"},
    {"cyrillic_win", "CP1251"},
    {"iso_8859_5", "ISO-8859-5"},
    {"CentralEurope_Mac", "MAC-CENTRALEUROPE"},
    {"EasternEurope_Win", "CP1250"},
    {"iso_8859_2", "ISO-8859-2"},
    {"turkish_win", "CP1254"},
    {"iso_8859_3", "ISO-8859-3"},
    {"iso_8859_9", "ISO-8859-9"},
    {"baltic_win", "CP1257"},
    {"iso_8859_4", "ISO-8859-4"},
    {"arabic_win", "CP1256"},
    {"iso_8859_6", "ISO-8859-6"},
    {"greek_win", "CP1253"},
    {"iso_8859_7", "ISO-8859-7"},
    {"hebrew_win", "CP1255"},
    {"iso_8859_8", "ISO-8859-8"},
    {"iso_8859_15", "ISO-8859-15"},
};

void appendScalar(char32_t scalar, std::u16string &units) {
  if (scalar < 0x10000) {
    units += static_cast<char16_t>(scalar);
    return;
  }
  scalar -= 0x10000;
  units += static_cast<char16_t>(0xD800 + (scalar >> 10));
  units += static_cast<char16_t>(0xDC00 + (scalar & 0x3FF));
}

std::string utf8Of(std::u16string_view units) {
  return tbx_host::encodeText(tbx::kEncodingUTF8, units);
}

// Characters of the encoding: what iconv decodes each byte from 0x80 and each pair of bytes to,
// when that is one character.
std::u16string repertoire(const char *iconvName) {
  std::u16string characters;
  for (unsigned first = 0x80; first < 0x100; ++first) {
    for (unsigned second = 0x3F; second < 0x101; second += 3) {
      std::string bytes(1, static_cast<char>(first));
      if (second < 0x100)
        bytes += static_cast<char>(second);
      const std::u16string decoded = tbx_test::iconvDecode(iconvName, bytes);
      if (decoded.size() == 1 && decoded[0] != u'\uFFFD' && decoded[0] >= 0x80)
        characters += decoded;
    }
  }
  return characters;
}

class RandomTexts {
public:
  RandomTexts(std::u16string repertoire, uint32_t seed)
      : repertoire_(std::move(repertoire)), random_(seed) {}

  // `length` characters, ASCII among them only from `asciiFrom` on.
  std::u16string make(size_t length, size_t asciiFrom = 0) {
    std::u16string units;
    for (size_t index = 0; index < length; ++index) {
      const unsigned kind = random_() % 4;
      if (kind == 0 && index >= asciiFrom)
        units += static_cast<char16_t>(kAscii[random_() % (sizeof kAscii - 1)]);
      else if (kind <= 1 && !repertoire_.empty())
        units += repertoire_[random_() % repertoire_.size()];
      else
        appendScalar(anyScalar(), units);
    }
    return units;
  }

private:
  static constexpr char kAscii[] = "Aa z09\r\n\t~\x7F\x01";
  // Any scalar value, half the time from the BMP; U+0000 now and then.
  char32_t anyScalar() {
    if (random_() % 64 == 0)
      return 0;
    for (;;) {
      const char32_t scalar = random_() % 2 ? random_() % 0x10000 : random_() % 0x110000;
      if (scalar < 0xD800 || scalar > 0xDFFF)
        return scalar;
    }
  }

  std::u16string repertoire_;
  std::mt19937 random_;
};

class RandomTextRoundTripTest : public ::testing::Test {
protected:
  void SetUp() override {
    tbx_test::wireVarnelPlugin();
    environment.set("TBX_ROOT_VOLUME_NAME", "Macintosh HD");
    tbx_test::writeFile(file, "");
    ASSERT_EQ(call("VnFile_SetDefaultFileSpec", {"", hfsOf(file)}), "0");
  }
  std::string call(const std::string &name, const std::vector<std::string> &parameters) {
    return plugin->call(name, parameters);
  }

  tbx_test::ScratchEnvironment environment{"UTC"};
  fs::path root = fs::canonical(environment.temporary());
  fs::path file = root / "text.txt";
  std::unique_ptr<tbx_test::LinkedVarnelPlugin> plugin =
      std::make_unique<tbx_test::LinkedVarnelPlugin>();
};

TEST_F(RandomTextRoundTripTest, WritesAndReadsWhatIconvWritesAndReads) {
  uint32_t seed = 124;
  for (const IconvNamedEncoding &encoding : kEncodings) {
    RandomTexts texts(repertoire(encoding.iconvName), ++seed);
    std::mt19937 lengths(seed);
    // Lengths 0 and 1, short and middling ones, and two of 100,000: one of the mixture, one
    // whose first ASCII character comes after 70,000 others.
    const std::u16string samples[] = {
        texts.make(0),
        texts.make(1),
        texts.make(lengths() % 100),
        texts.make(lengths() % 5000),
        texts.make(100000),
        texts.make(100000, 70000),
    };
    const std::string switches = std::string("-Encoding=") + encoding.name;
    for (const std::u16string &units : samples) {
      SCOPED_TRACE(std::string(encoding.name) + ", " + std::to_string(units.size()) + " units");
      ASSERT_EQ(call("VnFile_SetContents", {switches, utf8Of(units)}), "0");
      const std::string written = tbx_test::readFile(file);
      const std::string expected = tbx_test::iconvEncodeEachCharacter(encoding.iconvName, units);
      ASSERT_EQ(written.size(), expected.size());
      ASSERT_TRUE(written == expected)
          << "the bytes differ from the first of "
          << std::mismatch(written.begin(), written.end(), expected.begin()).first -
                 written.begin();
      const std::string read = call("VnFile_GetContents", {switches, hfsOf(file)});
      ASSERT_TRUE(read == utf8Of(tbx_test::iconvDecode(encoding.iconvName, written)))
          << "the text read back differs from iconv's";
    }
  }
}

} // namespace
