// The IPTC record decoder and the Photoshop resource reader over records built here: the record
// walk, the coded character set, and lengths that run past the data.
#include "fileplugin/media/metadata/IptcText.h"

#include "fileplugin/core/EncodingCodes.h"
#include "fileplugin/core/ErrorCodes.h"
#include "host/sdk/HostValues.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace varnel;

// Lays out one record as the marker 0x1C, the record, the number and a 16-bit big-endian length
// ahead of the value, so dataset(2, 80, "Ann") is 1C 02 50 00 03 41 6E 6E. Values must stay below
// 32,768 bytes, because from there on the top bit of the length marks the extended form.
std::string dataset(uint8_t record, uint8_t number, const std::string &value) {
  std::string bytes = {'\x1C', static_cast<char>(record), static_cast<char>(number),
                       static_cast<char>(value.size() >> 8), static_cast<char>(value.size())};
  return bytes + value;
}

// Holds all that one call gives back. The encoding is the caller's variable after the call, so a
// decoder that changed it would show here.
struct Decoded {
  int32_t status = 0;
  std::string text;
  int32_t encoding = 0;
};

// Passes the size explicitly, so zero bytes inside a record count as data.
Decoded decode(const std::string &bytes, int32_t encoding = kEncodingNative, bool autoUtf8 = true) {
  tbx::TextUniquePtr text;
  Decoded decoded;
  decoded.encoding = encoding;
  decoded.status =
      appendIptcText(reinterpret_cast<const uint8_t *>(bytes.data()),
                     static_cast<uint32_t>(bytes.size()), &decoded.encoding, autoUtf8, *text);
  decoded.text = tbx_host::textToUtf8(*text);
  return decoded;
}

TEST(IptcText, RecordWalk) {
  // ESC % G in dataset 90 of record 1, in bytes 1C 01 5A 00 03 1B 25 47. It has to stand before
  // the records it is meant to affect.
  const std::string utf8Mark = dataset(1, 90, "\x1B%G");
  // Zero bytes in a literal need an explicit size, and a literal is split after a hex escape when
  // letters such as "abc" follow, since the escape would swallow them as digits. In the case of
  // the overlong length the field says 9 and three bytes follow. Without the switch to UTF-8 the
  // bytes C3 A9 are two Mac Roman characters, √ and ©.
  struct Case {
    const char *what;
    std::string bytes;
    int32_t encoding;
    bool autoUtf8;
    int32_t status;
    std::string text;
  } cases[] = {
      {"one dataset", dataset(2, 80, "Ann"), kEncodingNative, true, 0,
       "\r##IPTC 80\rAnn\r##END 80"},
      {"bytes before the first marker are passed over", "xx\x1C" + dataset(2, 5, "Title"),
       kEncodingNative, true, 0, "\r##IPTC 5\rTitle\r##END 5"},
      {"record 1 is read but not printed", dataset(1, 0, "\x00\x04") + dataset(2, 25, "one"),
       kEncodingNative, true, 0, "\r##IPTC 25\rone\r##END 25"},
      {"ESC % G makes later records UTF-8", utf8Mark + dataset(2, 120, "Caf\xC3\xA9"),
       kEncodingMacRoman, true, 0, "\r##IPTC 120\rCafé\r##END 120"},
      {"without the automatic switch the mark is ignored",
       utf8Mark + dataset(2, 120, "Caf\xC3\xA9"), kEncodingMacRoman, false, 0,
       "\r##IPTC 120\rCaf√©\r##END 120"},
      {"a record other than 1 or 2 ends the walk",
       dataset(2, 80, "Ann") + dataset(3, 1, "x") + dataset(2, 5, "late"), kEncodingNative, true, 0,
       "\r##IPTC 80\rAnn\r##END 80"},
      {"a length past the data ends the walk and keeps the blocks before",
       dataset(2, 80, "Ann") + std::string("\x1C\x02\x05\x00\x09"
                                           "abc",
                                           8),
       kEncodingNative, true, 0, "\r##IPTC 80\rAnn\r##END 80"},
      {"a marker at the last byte", dataset(2, 80, "Ann") + "\x1C", kEncodingNative, true, 0,
       "\r##IPTC 80\rAnn\r##END 80"},
      {"no record marker at all", "plain bytes", kEncodingNative, true, 0, ""},
      {"an empty value keeps its empty line", dataset(2, 80, ""), kEncodingNative, true, 0,
       "\r##IPTC 80\r\r##END 80"},
  };
  for (const Case &c : cases) {
    const Decoded decoded = decode(c.bytes, c.encoding, c.autoUtf8);
    EXPECT_EQ(decoded.status, c.status) << c.what;
    EXPECT_EQ(decoded.text, c.text) << c.what;
  }
  // The fallback: the bytes come back in the native encoding rather than as an error.
  const Decoded latin = decode(dataset(2, 120, "Caf\xE9"), kEncodingUtf8);
  // E9 opens a three-byte UTF-8 sequence that never comes, so the value is not valid UTF-8. The
  // checks below leave out the last character, which depends on the native encoding.
  EXPECT_EQ(latin.status, 0);
  EXPECT_EQ(latin.text.rfind("\r##IPTC 120\rCaf", 0), 0u);
  EXPECT_NE(latin.text.find("\r##END 120"), std::string::npos);
  // The mark changes only the decoder's own copy of the encoding.
  EXPECT_EQ(decode(utf8Mark + dataset(2, 5, "x"), kEncodingMacRoman).encoding, kEncodingMacRoman);
  // Empty input is an error, while input without a marker succeeds with an empty text.
  EXPECT_EQ(decode("").status, kParameterError);
}

// A resource is a signature, an identifier, a name padded to an even length, a four-byte size and
// the data.
TEST(PhotoshopResources, NameSizeAndBounds) {
  const auto locate = [](const std::string &block, PhotoshopResourceData *data) {
    return locatePhotoshopResourceData(reinterpret_cast<const uint8_t *>(block.data()),
                                       static_cast<uint32_t>(block.size()), 0, data);
  };
  // The signature and identifier 0x0404, which is 1028, the IPTC resource.
  const std::string header("8BIM\x04\x04", 6);
  // Shared by all the calls, so the successful ones use ASSERT: the offset and size are not
  // compared after a failure.
  PhotoshopResourceData data;
  // An empty name is its length byte and one pad byte.
  ASSERT_EQ(locate(header + std::string("\0\0\0\0\0\x03"
                                        "abc",
                                        9),
                   &data),
            0);
  // 6 header bytes, 2 for the empty name and 4 for the size put the data at 12.
  EXPECT_EQ(data.offset, 12u);
  EXPECT_EQ(data.size, 3u);
  // A name of one byte needs no pad.
  ASSERT_EQ(locate(header + std::string("\x01N\0\0\0\x02"
                                        "ab",
                                        8),
                   &data),
            0);
  // The length byte and "N" already make an even 2, so the data is at 6 + 2 + 4 = 12 again.
  EXPECT_EQ(data.offset, 12u);
  EXPECT_EQ(data.size, 2u);
  // Data, size field or name running past the block.
  EXPECT_EQ(locate(header + std::string("\0\0\0\0\0\x09"
                                        "abc",
                                        9),
                   &data),
            kBufferTooSmallError);
  // The name takes two of the four bytes, which leaves half a size field.
  EXPECT_EQ(locate(header + std::string("\0\0\0\0", 4), &data), kBufferTooSmallError);
  // The name claims 255 bytes and three follow.
  EXPECT_EQ(locate(header + "\xFF"
                            "abc",
                   &data),
            kBufferTooSmallError);
  EXPECT_EQ(locate(header, &data), kBufferTooSmallError);
}

} // namespace
