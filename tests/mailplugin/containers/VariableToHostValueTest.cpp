// Typed values and container descriptions turned into host values, checked against gzip and
// Python's zlib.
#include "mailplugin/core/VariableToHostValue.h"
#include "mailplugin/containers/ContainerArrayToData.h"
#include "mailplugin/containers/ContainerDescription.h"
#include "mailplugin/core/PluginServices.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "host/sdk/TbWrapper.h"
#include "mailplugin/core/HLXConfig.h"
#include "mailplugin/core/HLXVariable.h"
#include "mailplugin/core/PluginConfig.h"
#include "mailplugin/text/ucstringTBXText.h"
#include "tests/mailplugin/support/TestText.h"
#include "tests/support/PeerProcess.h"
#include "tests/support/ScratchEnvironment.h"

namespace {

using tbx_test::PeerResult;
using tbx_test::runPeer;
using tbx_test::runPython;
using tbx_test::ScratchEnvironment;

// A text whose units are the bytes, as descriptions carry binary stream data.
ucstring bytesText(const std::string &bytes) {
  ucstring text;
  // Read as unsigned so that 0x89, the first byte of a PNG, becomes U+0089 and not a sign-extended
  // unit.
  for (unsigned char byte : bytes)
    text.push_back(byte);
  return text;
}

// Splits the configuration into start and stop so that a test can switch to another API version
// halfway. Tests begin at 57, and the container services stay installed across a restart.
class VariableToHostValueTest : public ::testing::Test {
protected:
  void SetUp() override {
    installContainerServices();
    start(57);
  }
  void TearDown() override {
    stop();
    pluginServices() = PluginServices();
  }
  void start(int16_t apiVersion) {
    // The plug-in configuration is started last and shut down first, so it lives wholly within the
    // lifetime of the HLX configuration.
    setHLXMultiThreaded(true);
    hlxConfigInit();
    pluginConfigInit(apiVersion, 0, u("Tabrix 16.0.1"));
  }
  void stop() {
    pluginConfigShutdown();
    setHLXMultiThreaded(false);
    hlxConfigShutdown();
  }
  void restart(int16_t apiVersion) {
    stop();
    start(apiVersion);
  }

  // The bytes of one stream of the container in `data`; empty optional when it is missing.
  static std::optional<std::string> stream(const tbx::Data &data, const char *type) {
    const tbx::BinaryData &container = data.GetBinaryData();
    // Reads four characters of the type, so shorter names must be passed with their padding, as in
    // "PDF " with its trailing space.
    tbx::QuadCharUniquePtr code(type[0], type[1], type[2], type[3]);
    const int32_t index = container.GetIndex(*code);
    // A negative index means the container has no such stream, which keeps a missing stream
    // distinct from one that is present but empty.
    if (index < 0)
      return std::nullopt;
    std::string bytes(container.GetSize(index), '\0');
    container.GetData(index, 0, static_cast<uint32_t>(bytes.size()), bytes.data());
    return bytes;
  }

  // Supplies the two entries the stream tests share. Further ones, such as "Compressed", are added
  // by the test afterwards.
  static HLXVariableArray streamsDescription(HLXVariableArray &streams) {
    HLXVariableArray description;
    description.addArrayVariable(u("Streams"), streams);
    description.addStringVariable(u("FileName"), u("picture.bin"));
    return description;
  }

  ScratchEnvironment scratch{"UTC"};
};

TEST_F(VariableToHostValueTest, ScalarTypes) {
  tbx::DataUniquePtr data;
  HLXVariableArray values;
  values.addTimeVariable(u("time"), [] {
    HLXDateTime time;
    time.encodeDateTime({2020, 5, 6, 10, 20, 30, 250});
    return time;
  }());
  // This refers to an element inside the array above, so that array must stay alive and unchanged
  // while it is used.
  const HLXVariable &time = values.variableArray().back();
  ASSERT_EQ(utf8(sqlHLXVariableToData(time, *data, false)), "");
  EXPECT_EQ(data->GetNativeType(), 4);
  tbx::FixPtUniquePtr seconds;
  data->GetAsTime().GetSecsSinceMidnight(*seconds);
  // Only the time of day counts and the date is dropped: 36000 + 1200 + 30.25 = 37230.25 seconds,
  // with the 250 milliseconds kept as a fraction.
  EXPECT_DOUBLE_EQ(seconds->AsFloat(), 10 * 3600 + 20 * 60 + 30.25);

  HLXVariable integer;
  integer.setType(varTypeInteger);
  // A value that needs more than 32 bits: 2^40 + 5. At API version 57 just the low part, 5,
  // reaches the host, while after the restart at 59 the full 1099511627781 does.
  integer._setIntegerValue(int64_t(1) << 40 | 5);
  ASSERT_EQ(utf8(sqlHLXVariableToData(integer, *data, false)), "");
  EXPECT_EQ(data->GetNativeType(), 2);
  EXPECT_EQ(data->GetAsNumber().AsLong64(), 5);
  restart(59);
  ASSERT_EQ(utf8(sqlHLXVariableToData(integer, *data, false)), "");
  EXPECT_EQ(data->GetAsNumber().AsLong64(), (int64_t(1) << 40) | 5);

  // A float string that was given no text still becomes a number, namely 0, and not an error or an
  // empty text.
  HLXVariable floatText;
  floatText.setType(varTypeFloatString);
  ASSERT_EQ(utf8(sqlHLXVariableToData(floatText, *data, false)), "");
  EXPECT_EQ(data->GetNativeType(), 2);
  EXPECT_EQ(data->GetAsNumber().AsLong64(), 0);

  HLXVariable array;
  array.setType(varTypeArray);
  array.mutableArrayValue().addStringVariable(u("a"), u("b"));
  // An array has no host type of its own here, so it arrives as text, the same as its string form
  // with CR line endings.
  ASSERT_EQ(utf8(sqlHLXVariableToData(array, *data, false)), "");
  EXPECT_EQ(data->GetNativeType(), 1);
  EXPECT_EQ(utf8(ucstringFromTBXText(data->GetAsText())),
            utf8(array.variableAsString(lineEndingCR)));

  // A variable without a type and one holding a pointer have no host form. Both are refused with a
  // message, whichever way the last argument is set in these two calls.
  HLXVariable none;
  EXPECT_EQ(utf8(sqlHLXVariableToData(none, *data, false)), "Invalid Variable Type.");
  none.setType(varTypePointer);
  EXPECT_EQ(utf8(sqlHLXVariableToData(none, *data, true)), "Invalid Variable Type.");
}

TEST_F(VariableToHostValueTest, CompressedFileStreamIsGzipOfTheFile) {
  std::string content;
  // The values repeat every 251 bytes, so the content compresses well. The largest product, 99999
  // * 7919, still fits in a 32-bit int.
  for (int index = 0; index < 100000; ++index)
    content += static_cast<char>((index * 7919) % 251);
  const std::string path = (scratch.temporary() / "data.bin").string();
  // The temporary stream closes at the end of this statement, so the file is complete on disk
  // before the builder opens it.
  std::ofstream(path, std::ios::binary) << content;

  HLXVariableArray streams;
  streams.addStringVariable(u("FILE"), u("file:" + path));
  HLXVariableArray description = streamsDescription(streams);
  // This entry turns the "FILE" stream into "ZLIB", with an "FNAM" stream beside it for the name.
  description.addIntegerVariable(u("Compressed"), int64_t(1));
  tbx::DataUniquePtr data;
  ASSERT_EQ(utf8(sqlContainerArrayToData(description, *data)), "");
  EXPECT_FALSE(stream(*data, "FILE"));
  std::optional<std::string> zlibStream = stream(*data, "ZLIB");
  ASSERT_TRUE(zlibStream);
  EXPECT_TRUE(stream(*data, "FNAM"));

  const std::string gzipPath = (scratch.temporary() / "data.gz").string();
  std::ofstream(gzipPath, std::ios::binary) << *zlibStream;
  // Despite the stream's name its bytes are a full gzip file. "gzip -t" checks the header and
  // checksum, and Python then confirms the content.
  EXPECT_EQ(runPeer({"gzip", "-t", gzipPath}).exitCode, 0);
  PeerResult python = runPython(
      "import sys,gzip\nsys.stdout.buffer.write(gzip.decompress(sys.stdin.buffer.read()))",
      *zlibStream);
  EXPECT_EQ(python.exitCode, 0) << python.errors;
  EXPECT_TRUE(python.output == content);

  // Hosts at API version 52 store the file as it is.
  restart(52);
  ASSERT_EQ(utf8(sqlContainerArrayToData(description, *data)), "");
  EXPECT_EQ(stream(*data, "FILE"), content);
  EXPECT_FALSE(stream(*data, "ZLIB"));
}

TEST_F(VariableToHostValueTest, PixelSizesFromImageBytes) {
  // The lengths are passed explicitly because the literals contain NUL bytes. After a 4-byte
  // segment to skip comes the frame header FF C0, with height 0x012C = 300 before width 0x0258 =
  // 600.
  const std::string jpegBaseline = std::string("\xFF\xD8\xFF\xE0\x00\x04\x00\x00", 8) +
                                   std::string("\xFF\xC0\x00\x11\x08\x01\x2C\x02\x58", 9);
  // The same sizes behind the progressive marker FF C2 are not read, so the expected result is the
  // default of 50 by 50.
  const std::string jpegProgressive = std::string("\xFF\xD8\xFF\xE0\x00\x04\x00\x00", 8) +
                                      std::string("\xFF\xC2\x00\x11\x08\x01\x2C\x02\x58", 9);
  // GIF stores its sizes low byte first: 40 01 is 0x0140 = 320 and F0 00 is 240.
  const std::string gif = std::string("GIF89a\x40\x01\xF0\x00", 10);
  // PNG keeps the width in bytes 16 to 19 and the height in 20 to 23, high byte first. Cut to 21
  // bytes the width is whole but the height is not, so the result is 800 by 50; cut to 19 both
  // fall back to 50.
  std::string png("\x89PNG\r\n\x1a\n\x00\x00\x00\x0dIHDR\x00\x00\x03\x20\x00\x00\x02\x58", 24);
  struct Case {
    const char *name;
    std::string bytes;
    int16_t width, height;
  } cases[] = {
      {"JPEG", jpegBaseline, 600, 300},
      {"JPEG", jpegProgressive, 50, 50},
      {"GIFf", gif, 320, 240},
      {"GIFf", "GIF", 50, 50},
      {"PNGf", png, 800, 600},
      {"PNGf", png.substr(0, 21), 800, 50},
      {"PNGf", png.substr(0, 19), 50, 50},
  };
  for (const Case &test : cases) {
    HLXVariableArray streams;
    streams.addStringVariable(u(test.name), bytesText(test.bytes));
    HLXVariableArray description = streamsDescription(streams);
    tbx::DataUniquePtr data;
    ASSERT_EQ(utf8(sqlContainerArrayToData(description, *data)), "") << test.name;
    int16_t width = 0, height = 0;
    EXPECT_EQ(data->GetBinaryData().GetSIZEData(width, height), 0) << test.name;
    EXPECT_EQ(width, test.width) << test.name;
    EXPECT_EQ(height, test.height) << test.name;
    // Probing must leave the stream's bytes as they were, including those that were too short to
    // measure.
    EXPECT_EQ(stream(*data, test.name), test.bytes) << test.name;
  }

  // A given size is not probed.
  HLXVariableArray streams, size;
  // The GIF below says 320 by 240, so getting 12 by 34 back shows that the "SIZE" entry wins.
  size.addIntegerVariable(u("width"), int64_t(12));
  size.addIntegerVariable(u("height"), int64_t(34));
  streams.addArrayVariable(u("SIZE"), size);
  streams.addStringVariable(u("GIFf"), bytesText(gif));
  streams.addStringVariable(u("MAIN"), u("JPG"));
  streams.addStringVariable(u("PDF"), u("%PDF"));
  HLXVariableArray description = streamsDescription(streams);
  tbx::DataUniquePtr data;
  ASSERT_EQ(utf8(sqlContainerArrayToData(description, *data)), "");
  int16_t width = 0, height = 0;
  data->GetBinaryData().GetSIZEData(width, height);
  EXPECT_EQ(width, 12);
  EXPECT_EQ(height, 34);
  // Type codes have four characters, so both the value "JPG" and the stream name "PDF" are padded
  // with a space.
  EXPECT_EQ(stream(*data, "MAIN"), "JPG ");
  EXPECT_EQ(stream(*data, "PDF "), "%PDF");
}

TEST_F(VariableToHostValueTest, ReferencesOneFileAndFailures) {
  // The extension is in mixed case to show that the choice between "movie:" and "file:" ignores
  // case. Both files must exist, since a reference to a missing file is refused.
  const std::string movie = (scratch.temporary() / "clip.MoV").string();
  const std::string text = (scratch.temporary() / "notes.txt").string();
  std::ofstream(movie) << "m";
  std::ofstream(text) << "hello";
  struct Case {
    std::string reference, prefix;
  } cases[] = {{"FILE:" + movie, "movie:"}, {text, "file:"}};
  for (const Case &test : cases) {
    HLXVariableArray description;
    description.addStringVariable(u("ByRef"), u(test.reference));
    tbx::DataUniquePtr data;
    ASSERT_EQ(utf8(sqlContainerArrayToData(description, *data)), "") << test.reference;
    EXPECT_EQ(utf8(ucstringFromTBXText(data->GetAsText())).rfind(test.prefix, 0), 0u)
        << utf8(ucstringFromTBXText(data->GetAsText()));
  }

  HLXVariableArray binary;
  binary.addStringVariable(u("Binary"), u("file:" + text));
  tbx::DataUniquePtr data;
  ASSERT_EQ(utf8(sqlContainerArrayToData(binary, *data)), "");
  // A "Binary" value that starts with "file:" is taken as a path, and the content of that file is
  // stored, not the path text.
  EXPECT_EQ(stream(*data, "FILE"), "hello");

  // In order: a prefix with no path, a missing file by reference, a missing file by content, and a
  // description with no entry the builder knows.
  struct Failure {
    const char *entry;
    std::string value, error;
  } failures[] = {
      {"ByRef", "FILE:", "Missing \"FILE\" array item for ByRef Container."},
      {"ByRef", "/no/such/file", "File doesn't exist for ByRef Container."},
      {"Binary", "FILE:/no/such/file", "File doesn't exist for Binary result."},
      {"Other", "x", "Invalid container array format."},
  };
  for (const Failure &test : failures) {
    HLXVariableArray description;
    description.addStringVariable(u(test.entry), u(test.value));
    tbx::TextUniquePtr before;
    ucstringToTBXText(u("kept"), *before);
    tbx::LocaleUniquePtr locale;
    // Set again before each case, so the last check shows that a failed build leaves the caller's
    // value as it was.
    data->SetAsText(*before, *locale, 1);
    EXPECT_EQ(utf8(sqlContainerArrayToData(description, *data)), test.error);
    EXPECT_EQ(utf8(ucstringFromTBXText(data->GetAsText())), "kept");
  }

  // The first failing stream ends the build.
  HLXVariableArray streams;
  // The first stream is valid and the second is not. The text "kept" from the last round of the
  // loop must survive, so nothing of the half-built container may reach the output.
  streams.addStringVariable(u("MAIN"), u("PDF"));
  streams.addStringVariable(u("FILE"), u("FILE:/no/such/file"));
  HLXVariableArray description = streamsDescription(streams);
  EXPECT_EQ(utf8(sqlContainerArrayToData(description, *data)), "File doesn't exist: /no/such/file");
  EXPECT_EQ(utf8(ucstringFromTBXText(data->GetAsText())), "kept");
}

} // namespace
