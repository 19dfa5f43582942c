// Containers written out as files in the session's temporary folder and described in an array,
// checked against Python's zlib and round trips through the container builder.
#include "mailplugin/core/PluginParameterEx.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/sdk/TbWrapper.h"
#include "mailplugin/containers/ContainerArrayToData.h"
#include "mailplugin/containers/ContainerDescription.h"
#include "mailplugin/core/HLXConfig.h"
#include "mailplugin/core/HLXVariable.h"
#include "mailplugin/core/PluginConfig.h"
#include "mailplugin/core/PluginGlue.h"
#include "mailplugin/core/PluginServices.h"
#include "mailplugin/core/PluginVariables.h"
#include "mailplugin/text/ucstringTBXText.h"
#include "tests/mailplugin/support/TestText.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/PeerProcess.h"
#include "tests/support/ScratchEnvironment.h"

namespace {

using tbx_test::runPython;
using tbx_test::ScratchEnvironment;

// Each byte becomes one unit with the same value. The loop variable is unsigned because a signed
// char would extend 0xFF to 0xFFFF instead of U+00FF.
ucstring bytesText(const std::string &bytes) {
  ucstring text;
  for (unsigned char byte : bytes)
    text.push_back(byte);
  return text;
}
// Opens in binary mode so no line ending is translated. A file that cannot be opened gives an
// empty string, which then fails the caller's comparison.
std::string fileContent(const std::string &path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream content;
  content << file.rdbuf();
  return content.str();
}

// Reports success without touching the environment it is given; the tests here evaluate no
// calculation of their own.
int16_t environmentReady(tbx::ExprEnv *) {
  return 0;
}

// Stands in for a running host: it installs the container services, points the global call block
// at its own member and starts both configurations. The scratch environment is a member, so it is
// in place before SetUp runs and outlasts TearDown.
class PluginParameterExTest : public ::testing::Test {
protected:
  void SetUp() override {
    installContainerServices();
    block.currentEnvironment = environmentReady;
    gTBX_ExternCallPtr = &block;
    setHLXMultiThreaded(true);
    hlxConfigInit();
    pluginConfigInit(57, 0, u("Tabrix 16.0.1"));
  }
  void TearDown() override {
    pluginVariablesReset();
    pluginConfigShutdown();
    setHLXMultiThreaded(false);
    hlxConfigShutdown();
    // The block belongs to this fixture and dies with it, so the global pointer must be cleared
    // before the next test.
    gTBX_ExternCallPtr = nullptr;
    // Puts default services back so that the installed container functions do not leak into other
    // tests.
    pluginServices() = PluginServices();
  }

  // Builds a container of the given streams and extracts it again.
  HLXVariable roundTrip(const std::vector<std::pair<std::string, ucstring>> &entries,
                        const std::string &fileName) {
    // The entries come as a vector, so the streams are added in the order the test lists them.
    // Building must succeed, while the outcome of extraction is left to the caller: an array when
    // files were written, or a string with an error text.
    HLXVariableArray streams;
    for (const auto &[name, value] : entries)
      streams.addStringVariable(u(name), value);
    HLXVariableArray description;
    description.addArrayVariable(u("Streams"), streams);
    description.addStringVariable(u("FileName"), u(fileName));
    tbx::DataUniquePtr data;
    EXPECT_EQ(utf8(sqlContainerArrayToData(description, *data)), "");
    HLXVariable variable;
    PluginParameterEx(true).extract(*data, &variable);
    return variable;
  }

  static std::string entry(const HLXVariable &variable, const std::string &name) {
    HLXVariableList::const_iterator streams, position;
    // The second lookup uses the iterator set by the first, so the order of the two conditions
    // matters. "<missing>" covers both an absent "Streams" array and an absent stream, and the
    // tests compare against it.
    if (!variable.arrayValue().variableWithName(u("Streams"), &streams) ||
        !streams->arrayValue().variableWithName(u(name), &position))
      return "<missing>";
    return utf8(position->variableAsString(lineEndingCR));
  }

  ScratchEnvironment scratch{"UTC"};
  TbExternCallBlock block{};
};

TEST_F(PluginParameterExTest, WithoutExtractionContainersStayText) {
  HLXVariableArray description;
  description.addStringVariable(u("Binary"), u("hello"));
  description.addStringVariable(u("FileName"), u("note.txt"));
  tbx::DataUniquePtr data;
  ASSERT_EQ(utf8(sqlContainerArrayToData(description, *data)), "");
  // With extraction switched off the derived class must give the same type and text as its base
  // class, so the two results are compared with each other and not with a fixed value.
  HLXVariable plain, off;
  PluginParameter().extract(*data, &plain);
  PluginParameterEx(false).extract(*data, &off);
  EXPECT_EQ(off.type(), plain.type());
  EXPECT_EQ(utf8(off.stringValue()), utf8(plain.stringValue()));
}

TEST_F(PluginParameterExTest, StreamsBecomeFilesNamedByType) {
  std::string pict(100, 'p');
  HLXVariable variable = roundTrip({{"MAIN", u("JPEG")},
                                    {"JPEG", bytesText("\xFF\xD8jpegdata")},
                                    {"PICT", bytesText(pict)},
                                    {"FILE", u("raw")}},
                                   "Scan.JPEG");
  ASSERT_EQ(variable.type(), varTypeArray) << utf8(variable.stringValue());
  EXPECT_EQ(entry(variable, "MAIN"), "JPEG");
  const std::string jpeg = entry(variable, "JPEG");
  // rfind with position 0 is a prefix test. The five characters of "FILE:" are then cut off with
  // substr(5) to get a path.
  ASSERT_EQ(jpeg.rfind("FILE:", 0), 0u) << jpeg;
  EXPECT_EQ(std::filesystem::path(jpeg.substr(5)).filename(), "Scan.JPEG");
  EXPECT_EQ(fileContent(jpeg.substr(5)), "\xFF\xD8jpegdata");
  const std::string pictFile = entry(variable, "PICT").substr(5);
  // A PICT file begins with a 512-byte header that the stream lacks, so extraction puts zeros in
  // front: 100 bytes of data become a file of 612.
  EXPECT_EQ(fileContent(pictFile), std::string(512, '\0') + pict);
  EXPECT_EQ(std::filesystem::path(entry(variable, "FILE").substr(5)).filename(), "Scan.FILE");
  EXPECT_NE(jpeg.find("Mailvane_Plus Temp/"), std::string::npos);

  // A second export gets a new name instead of replacing the first.
  HLXVariable again = roundTrip({{"JPEG", u("other")}}, "Scan.JPEG");
  // The scratch folder still holds the first "Scan.JPEG", so the same requested name must lead to
  // another path, and the first file must keep its bytes.
  EXPECT_NE(entry(again, "JPEG"), jpeg);
  EXPECT_EQ(fileContent(jpeg.substr(5)), "\xFF\xD8jpegdata");
}

// A stream whose writing fails part-way (the file-size limit stands in for a full disk) is
// reported and leaves no file in the session's folder.
TEST_F(PluginParameterExTest, FailedWritesLeaveNoFile) {
  // 200000 bytes against a limit of 50000 let the write begin and then fail. The limit is held by
  // pointer so it can be lifted before the checks.
  auto limit = std::make_unique<tbx_test::FileSizeLimit>(50000);
  ASSERT_TRUE(limit->active());
  HLXVariable variable = roundTrip({{"JPEG", bytesText(std::string(200000, 'j'))}}, "Scan.jpg");
  limit.reset();
  ASSERT_EQ(variable.type(), varTypeString);
  EXPECT_EQ(utf8(variable.stringValue()), "Error Writing Data to File.");
  const std::filesystem::path folder = scratch.temporary() / "Mailvane_Plus Temp";
  // Iterating over a folder that does not exist would throw, and an absent folder would prove
  // nothing about leftovers.
  ASSERT_TRUE(std::filesystem::is_directory(folder));
  for (const auto &entry : std::filesystem::recursive_directory_iterator(folder))
    EXPECT_FALSE(entry.is_regular_file()) << entry.path();
}

TEST_F(PluginParameterExTest, ZlibStreamsMadeByPythonInflateAtEveryBoundary) {
  std::string content;
  // The index / 97 term shifts the sequence by one every 97 bytes, so it does not simply repeat
  // every 256 bytes and misplaced output shows up in the comparison.
  for (int index = 0; index < 40000; ++index)
    content += static_cast<char>((index * 31 + index / 97) % 256);
  // Both wrappers go in under the same "ZLIB" name, so the extractor has to accept a zlib header
  // as well as a gzip one.
  for (const char *wrapper : {"zlib.compress(data, 9)", "gzip.compress(data)"}) {
    tbx_test::PeerResult python =
        runPython(std::string("import sys,zlib,gzip\ndata=sys.stdin.buffer.read()\n"
                              "sys.stdout.buffer.write(") +
                      wrapper + ")",
                  content);
    ASSERT_EQ(python.exitCode, 0) << python.errors;
    HLXVariable variable = roundTrip({{"ZLIB", bytesText(python.output)}}, "data.bin");
    ASSERT_EQ(variable.type(), varTypeArray) << utf8(variable.stringValue());
    HLXVariableList::const_iterator compressed;
    ASSERT_TRUE(variable.arrayValue().variableWithName(u("Compressed"), &compressed));
    EXPECT_EQ(compressed->integerValue(), 1);
    // The inflated bytes appear under "FILE", while the "Compressed" value beside the streams
    // records how they were held.
    const std::string file = entry(variable, "FILE");
    ASSERT_EQ(file.rfind("FILE:", 0), 0u) << file;
    // Compared inside EXPECT_TRUE so that a failure does not print 40000 binary bytes.
    EXPECT_TRUE(fileContent(file.substr(5)) == content) << wrapper;

    // Cut short: no file entry, and the parameter is still the array.
    HLXVariable truncated = roundTrip(
        {{"ZLIB", bytesText(python.output.substr(0, python.output.size() / 2))}}, "cut.bin");
    ASSERT_EQ(truncated.type(), varTypeArray);
    EXPECT_EQ(entry(truncated, "FILE"), "<missing>");
  }
}

// Stored (level 0) streams whose compressed length runs across the 16 KB reading pieces, so
// the stream's end and its blocks fall at every position around the boundary.
TEST_F(PluginParameterExTest, ZlibStreamEndsAroundTheReadingPieceBoundary) {
  // Each record is two big-endian 32-bit lengths, then the plain data, then its zlib form. Level 0
  // adds only framing: with one stored block, 16373 bytes become 2 + 5 + 16373 + 4 = 16384,
  // exactly one piece.
  tbx_test::PeerResult python = runPython(
      "import sys,zlib\n"
      "for n in range(16340, 16400):\n"
      "  data=bytes((i*7+n)%256 for i in range(n))\n"
      "  z=zlib.compress(data,0)\n"
      "  sys.stdout.buffer.write(len(data).to_bytes(4,'big')+len(z).to_bytes(4,'big')+data+z)\n");
  ASSERT_EQ(python.exitCode, 0) << python.errors;
  const std::string &output = python.output;
  size_t at = 0;
  int cases = 0;
  while (at + 8 <= output.size()) {
    // Each char goes through uint8_t before widening. In 16373 (00 00 3F F5) the last byte would
    // otherwise turn negative where char is signed and spoil the sum.
    auto length = [&](size_t offset) {
      return (size_t(uint8_t(output[offset])) << 24) | (size_t(uint8_t(output[offset + 1])) << 16) |
             (size_t(uint8_t(output[offset + 2])) << 8) | size_t(uint8_t(output[offset + 3]));
    };
    const size_t dataLength = length(at), zlibLength = length(at + 4);
    const std::string data = output.substr(at + 8, dataLength);
    const std::string compressed = output.substr(at + 8 + dataLength, zlibLength);
    at += 8 + dataLength + zlibLength;
    HLXVariable variable = roundTrip({{"ZLIB", bytesText(compressed)}}, "piece.bin");
    const std::string file = entry(variable, "FILE");
    ASSERT_EQ(file.rfind("FILE:", 0), 0u) << zlibLength << ": " << file;
    EXPECT_TRUE(fileContent(file.substr(5)) == data) << zlibLength;
    // The byte removed belongs to the Adler-32 checksum at the end. All the data is still there,
    // yet an unfinished stream must not produce a file.
    HLXVariable cut =
        roundTrip({{"ZLIB", bytesText(compressed.substr(0, zlibLength - 1))}}, "cut.bin");
    EXPECT_EQ(entry(cut, "FILE"), "<missing>") << zlibLength;
    ++cases;
  }
  // One record for each length from 16340 to 16399. Without this count, empty or short output from
  // Python would let the loop pass with little or nothing tested.
  EXPECT_EQ(cases, 60);
}

} // namespace
