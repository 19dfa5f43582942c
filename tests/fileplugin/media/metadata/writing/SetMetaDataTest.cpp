// VnFile_SetMetaData's parameter rules that the host cannot send (fewer than four parameters), and
// the text encoding its writers are given.
#include "fileplugin/media/metadata/writing/SetMetaData.h"

#include "fileplugin/core/EncodingCodes.h"
#include "tests/fileplugin/support/DirectCall.h"

#include <gtest/gtest.h>

namespace {

using namespace varnel;

TEST(SetMetaData, FewerThanFourParametersAnswerParameterErrorForEveryEntry) {
  for (int16_t id : {4287, 4320, 7287, 7320}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(tbx_test::callDirectly(setMetaDataImpl, id, {"-SetExif", "Macintosh HD:x.jpg", ""}),
              "$$-50");
    EXPECT_EQ(tbx_test::callDirectly(setMetaDataImpl, id, {}), "$$-50");
  }
}

TEST(SetMetaData, WriterEncodingFollowsCharsetFlagsThenSwitchThenCallEncoding) {
  struct Case {
    bool mac, win;
    const char *switches;
    int32_t callEncoding, expected;
  };
  const Case cases[] = {
      {true, true, "-UTF8Charset", kEncodingUtf8, kEncodingMacRoman},
      {false, true, "-UTF8Charset", kEncodingUtf8, kEncodingAsciiWindows},
      {false, false, "-Encoding=ascii_mac -UTF8Charset", kEncodingMacRoman, kEncodingUtf8},
      {false, false, "", kEncodingUtf8, kEncodingUtf8},
      {false, false, "", kEncodingAsciiWindows, kEncodingAsciiWindows},
      {false, false, "", kEncodingMacRoman, kEncodingMacRoman},
      {false, false, "", kEncodingIsoLatin1, kEncodingNative},
      {false, false, "", kEncodingBytesOnly, kEncodingNative},
  };
  for (const Case &test : cases) {
    SetMetaDataRequest request;
    request.macCharset = test.mac;
    request.winCharset = test.win;
    EXPECT_EQ(metaDataWriterEncoding(request, test.switches, test.callEncoding), test.expected)
        << test.switches << " " << test.callEncoding;
  }
}

} // namespace
