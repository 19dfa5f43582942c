// Files put into container values for each host generation, and the "FNAM" writer.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "mailplugin/containers/ContainerImport.h"
#include "mailplugin/containers/ContainerStreamTypes.h"
#include "mailplugin/containers/FNAMParser.h"
#include "mailplugin/files/HLXMemoryStream.h"
#include "mailplugin/text/ucstringTBXText.h"
#include "tests/mailplugin/support/ContainerTestStreams.h"
#include "tests/support/ScratchEnvironment.h"

namespace {

// Puts small files, folders, missing paths and streams through importContainer and checks what the
// value then holds: a container with its streams, or a text reference. Later tests write the
// "FNAM" reference with setContainerFileInfo_BinaryData, read it back through FNAMParser, and
// check how extensions are cleaned. The import and file info calls return their error as text, so
// an empty string means success.
std::string text8(const ucstring &text) {
  return ucstringToUTF8String(text);
}
ucstring text16(const std::string &text) {
  return ucstringFromUTF8String(text);
}

using tbx_test::streamOf;

// A baseline JPEG's leading segments: SOI, JFIF APP0, a quantisation table, then the frame.
std::string jpegHeader(uint8_t frameMarker, uint16_t width, uint16_t height) {
  // Explicit lengths keep the embedded zero bytes, which would otherwise end the literal early. A
  // segment length counts its own two bytes: 0x0010 is 16, the whole second literal.
  std::string bytes =
      "\xFF\xD8\xFF\xE0" + std::string("\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 16);
  // 0x0043 is 67: two length bytes plus 65 filler bytes, so a reader that skips by length lands
  // exactly on the frame marker.
  bytes += std::string("\xFF\xDB\x00\x43", 4) + std::string(65, '\x01');
  bytes += std::string("\xFF", 1) + static_cast<char>(frameMarker) + std::string("\x00\x11\x08", 3);
  // The frame stores height before width, high byte first: 480 is 01 E0 and 640 is 02 80. The
  // "SIZE" stream expected below has width first.
  bytes += static_cast<char>(height >> 8);
  bytes += static_cast<char>(height & 0xFF);
  bytes += static_cast<char>(width >> 8);
  bytes += static_cast<char>(width & 0xFF);
  bytes += std::string("\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01\xFF\xD9", 12);
  return bytes;
}

class ContainerImportTest : public ::testing::Test {
protected:
  ContainerImportTest() : scratch("UTC") {}
  HLXFileRef file(const std::string &name, const std::string &contents) {
    tbx_test::writeFile(scratch.root() / name, contents);
    return HLXFileRef(text16((scratch.root() / name).string()));
  }
  tbx_test::ScratchEnvironment scratch;
};

} // namespace

TEST_F(ContainerImportTest, OlderHostsGetStreamsWithSizesFromImageHeaders) {
  std::string png =
      std::string("\x89PNG\r\n\x1A\n\x00\x00\x00\x0DIHDR\x00\x00\x01\x2C\x00\x00\x00\xC8", 24);
  // A dimension that cannot be read is expected as 50 (00 32). The progressive frame (0xC2) and
  // the 7-byte GIF get 50 for both; the PNG cut to 22 bytes keeps its width, 300 (01 2C), but
  // loses the end of its height and gets 50 there. GIF stores 17 as 11 00, low byte first, while
  // "SIZE" expects 00 11.
  struct Case {
    std::string name;
    std::string contents;
    std::string type;
    std::string size;
    std::string protocol;
  } cases[] = {
      {"photo.jpg", jpegHeader(0xC0, 640, 480), "JPEG", std::string("\x02\x80\x01\xE0", 4),
       "imagemac"},
      {"progressive.JPEG", jpegHeader(0xC2, 640, 480), "JPEG", std::string("\x00\x32\x00\x32", 4),
       "imagemac"},
      {"anim.gif", std::string("GIF89a\x11\x00\x09\x00", 10), "GIFf",
       std::string("\x00\x11\x00\x09", 4), "imagemac"},
      {"tiny.gif", "GIF89a\x11", "GIFf", std::string("\x00\x32\x00\x32", 4), "imagemac"},
      {"picture.png", png, "PNGf", std::string("\x01\x2C\x00\xC8", 4), "imagemac"},
      {"short.png", png.substr(0, 22), "PNGf", std::string("\x01\x2C\x00\x32", 4), "imagemac"},
      {"report.pdf", "%PDF-1.4", "FILE", "<none>", "filemac"},
  };
  for (const Case &test : cases) {
    SCOPED_TRACE(test.name);
    tbx::DataUniquePtr value;
    EXPECT_EQ(text8(importContainer(*value, file(test.name, test.contents), false)), "");
    const tbx::BinaryData &container = value->GetBinaryData();
    EXPECT_EQ(streamOf(container, test.type.c_str()), test.contents);
    // "MAIN" holds the type code of the stream with the file's bytes, not the bytes themselves.
    EXPECT_EQ(streamOf(container, "MAIN"), test.type);
    EXPECT_EQ(streamOf(container, "SIZE"), test.size);
    ucstring protocol, path, name;
    EXPECT_EQ(text8(getContainerFileInfo_BinaryData(container, &protocol, &path, &name, false)),
              "");
    EXPECT_EQ(text8(protocol), test.protocol);
    EXPECT_EQ(text8(name), test.name);
  }
}

TEST_F(ContainerImportTest, ReferencesAndRefusals) {
  tbx::DataUniquePtr value;
  // The contents are not a real JPEG, yet the reference must still come out as "imagemac", so no
  // readable image header is needed for it.
  HLXFileRef photo = file("photo.jpg", "jpeg");
  EXPECT_EQ(text8(importContainer(*value, photo, true)), "");
  EXPECT_EQ(value->GetNativeType(), tbx::Data::kTypeText);
  EXPECT_EQ(text8(ucstringFromTBXText(value->GetAsText())),
            "imagemac:" + text8(photo.pathAsString(pathStyleHost, true)));
  HLXFileRef notes = file("notes.txt", "text");
  EXPECT_EQ(text8(importContainer(*value, notes, true)), "");
  EXPECT_EQ(text8(ucstringFromTBXText(value->GetAsText())).substr(0, 8), "filemac:");

  EXPECT_EQ(text8(importContainer(*value, HLXFileRef(text16(scratch.root().string())), false)),
            "You cannot specify a Folder to import; you must specify a File.");
  EXPECT_EQ(text8(importContainer(
                *value, HLXFileRef(text16((scratch.root() / "gone.txt").string())), false)),
            "File does not exist.");
  // The stream overload must report a null stream as an error text instead of reading from it.
  EXPECT_EQ(text8(importContainer(*value, nullptr, ucstring(), ucstring())),
            "Input Stream is NULL.");
}

TEST_F(ContainerImportTest, NewerHostsBuildTheContainer) {
  // Three full MiB and 17 bytes more, so an import working in 1 MiB pieces must also handle a
  // short last one.
  std::string bytes(3 * 1048576 + 17, '\0');
  // index * 13 alone repeats every 256 bytes, which would make all the 1 MiB blocks equal. Adding
  // index / 4099 shifts the pattern (byte 1048576 becomes 0xFF where byte 0 is 0), so swapped or
  // repeated blocks show up.
  for (size_t index = 0; index < bytes.size(); ++index)
    bytes[index] = static_cast<char>(index * 13 + index / 4099);
  for (ContainerImportHost host :
       {ContainerImportHost::tabrix13, ContainerImportHost::tabrix14Plus}) {
    HLXMemoryStream stream;
    // The stream is passed on right after writing, without a rewind here, and its whole content is
    // still expected in the container.
    stream.writeBytes(bytes.data(), static_cast<int32_t>(bytes.size()));
    tbx::DataUniquePtr value;
    EXPECT_EQ(
        text8(importContainer(*value, &stream, text16("Boot:Users:"), text16("big.bin"), host)),
        "");
    const tbx::BinaryData &container = value->GetBinaryData();
    EXPECT_EQ(streamOf(container, "FILE"), bytes);
    ucstring name;
    EXPECT_EQ(text8(getContainerFileInfo_BinaryData(container, nullptr, nullptr, &name, false)),
              "");
    EXPECT_EQ(text8(name), "big.bin");
  }
}

TEST(ContainerFileInfoWriterTest, FillsEmptyTextsFromTheOldStream) {
  tbx::BinaryDataUniquePtr container;
  // With no old "FNAM" stream to fall back on, an empty file name is an error.
  EXPECT_EQ(text8(setContainerFileInfo_BinaryData(*container, ucstring(), ucstring(), ucstring())),
            "A File Name was not supplied for the container.");
  // The name is given percent-encoded and must be stored decoded: %2F becomes a slash, %25 a
  // percent sign and %5C a backslash. The empty protocol and path become "file" and "/".
  EXPECT_EQ(text8(setContainerFileInfo_BinaryData(*container, ucstring(), ucstring(),
                                                  text16("a%2Fb%25c%5Cd"))),
            "");
  ucstring protocol, path, name;
  // Parsing the raw stream shows the name exactly as stored; getContainerFileInfo_BinaryData may
  // alter characters when it reads one.
  FNAMParser reader;
  std::string stream = streamOf(*container, "FNAM");
  ASSERT_TRUE(reader.parse(reinterpret_cast<const uint8_t *>(stream.data()),
                           static_cast<uint32_t>(stream.size())));
  EXPECT_EQ(text8(reader.protocol()), "file");
  EXPECT_EQ(text8(reader.path()), "/");
  EXPECT_EQ(text8(reader.fileName()), "a/b%c\\d");

  // The spaces around the protocol must be trimmed before it is stored.
  EXPECT_EQ(text8(setContainerFileInfo_BinaryData(*container, text16(" imagemac "), text16("/A/B/"),
                                                  text16("x.jpg"))),
            "");
  // Only the name is replaced; the empty protocol and path keep the values of the previous call.
  EXPECT_EQ(
      text8(setContainerFileInfo_BinaryData(*container, ucstring(), ucstring(), text16("y.jpg"))),
      "");
  stream = streamOf(*container, "FNAM");
  ASSERT_TRUE(reader.parse(reinterpret_cast<const uint8_t *>(stream.data()),
                           static_cast<uint32_t>(stream.size())));
  EXPECT_EQ(text8(reader.protocol()), "imagemac");
  EXPECT_EQ(text8(reader.path()), "/A/B/");
  EXPECT_EQ(text8(reader.fileName()), "y.jpg");

  // A name too long to encode leaves the old reference in place.
  EXPECT_EQ(text8(setContainerFileInfo_BinaryData(*container, ucstring(), ucstring(),
                                                  ucstring(40000, u'n'))),
            "Could not encode file name.");
  EXPECT_EQ(streamOf(*container, "FNAM"), stream);
}

TEST(ContainerFileInfoWriterTest, SanitizedExtensions) {
  // Each unsuitable character becomes one underscore, so the length stays the same: "%\x" gives
  // "__x".
  EXPECT_EQ(text8(sanitizeFileExt(text16("snd "))), "snd_");
  EXPECT_EQ(text8(sanitizeFileExt(text16("a:b/c"))), "a_b_c");
  EXPECT_EQ(text8(sanitizeFileExt(text16("%\\x"))), "__x");
}
