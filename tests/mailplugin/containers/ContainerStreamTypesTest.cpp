// Container stream types: finding, choosing what to export, extensions and the "FNAM" reference.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mailplugin/containers/ContainerStreamTypes.h"
#include "mailplugin/containers/FNAMParser.h"

namespace {

// Checks the functions that look into a container: whether a stream type is present, which stream
// to export, which extension the exported name needs, and what the "FNAM" reference says. The
// tests build containers in memory from short type lists, with filler data for each stream. Export
// choices return a type and report failure through an error argument, while the reference reader
// returns its error as text.
std::string text8(const ucstring &text) {
  return ucstringToUTF8String(text);
}
ucstring text16(const std::string &text) {
  return ucstringFromUTF8String(text);
}

// The type needs four characters, because type[0] to type[3] are read unchecked; shorter types are
// padded with a space, as in "PDF ". The size is passed separately, so zero bytes in the data are
// kept.
void addStream(tbx::BinaryData &container, const std::string &type, const std::string &bytes) {
  tbx::QuadCharUniquePtr code(type[0], type[1], type[2], type[3]);
  container.Add(*code, static_cast<uint32_t>(bytes.size()), bytes.data());
}

tbx::BinaryDataUniquePtr containerWith(const std::vector<std::string> &types) {
  tbx::BinaryDataUniquePtr container;
  for (const std::string &type : types)
    addStream(*container, type, "data of " + type);
  return container;
}

} // namespace

TEST(ContainerStreamTypesTest, FindsPaddedTypes) {
  tbx::BinaryDataUniquePtr container = containerWith({"PDF ", "FNAM"});
  // The unpadded "PDF" must match the stored "PDF ", whereas an empty type must match nothing.
  EXPECT_TRUE(containerHasType(*container, "PDF"));
  EXPECT_TRUE(containerHasType(*container, "FNAM"));
  EXPECT_FALSE(containerHasType(*container, "JPEG"));
  EXPECT_FALSE(containerHasType(*container, ""));
  tbx::BinaryDataUniquePtr empty;
  EXPECT_FALSE(containerHasType(*empty, "PDF"));
}

TEST(ContainerStreamTypesTest, ChoosesTheStreamToExport) {
  // An empty request leaves the choice to the function. "JPEG" gives way to "PNGf", "PDF " or
  // "GIFf" even when it was added first, and is chosen when just "FNAM" and "SIZE" stand beside
  // it. Those two are never exported themselves, so a container with nothing else is an error. A
  // requested type is not replaced by another one.
  struct Case {
    std::vector<std::string> types;
    std::string requested;
    std::string expected;
    std::string error;
  } cases[] = {
      {{"JPEG", "PNGf"}, "", "PNGf", ""},
      {{"JPEG", "PDF "}, "", "PDF ", ""},
      {{"PNG ", "GIFf", "JPEG"}, "", "GIFf", ""},
      {{"JPEG", "FNAM", "SIZE"}, "", "JPEG", ""},
      {{"SIZE", "FNAM"}, "", "", "No known Container Type existed in the container."},
      {{"PDF ", "FNAM"}, "PDF", "PDF ", ""},
      {{"PDF "}, "GIFf", "", "The Requested Container Type was not found in the container."},
      {{"PICT"}, "JPEG", "", "The Requested Container Type was not found in the container."},
  };
  for (const Case &test : cases) {
    tbx::BinaryDataUniquePtr container = containerWith(test.types);
    ucstring error;
    EXPECT_EQ(containerExportType(*container, test.requested, true, &error), test.expected);
    EXPECT_EQ(text8(error), test.error);
  }

  // "MAIN" names the main stream on newer hosts only.
  tbx::BinaryDataUniquePtr container = containerWith({"JPEG", "PNGf"});
  // The "MAIN" stream's content is the type it names. With true it makes "JPEG" win over "PNGf";
  // with false the usual preference returns.
  addStream(*container, "MAIN", "JPEG");
  ucstring error;
  EXPECT_EQ(containerExportType(*container, "", true, &error), "JPEG");
  EXPECT_EQ(containerExportType(*container, "", false, &error), "PNGf");
}

TEST(ContainerStreamTypesTest, ExportExtensions) {
  // An extension that already fits the type is kept as written, whatever its case ("photo.JPE").
  // One that does not fit is added to, not replaced: "photo.png" as "JPEG" becomes
  // "photo.png.jpg". "FILE" names stay unchanged, even without an extension.
  struct Case {
    const char *type;
    const char *name;
    const char *expected;
  } cases[] = {
      {"JPEG", "photo", "photo.jpg"},       {"JPEG", "photo.JPE", "photo.JPE"},
      {"JPEG", "photo.jpeg", "photo.jpeg"}, {"JPEG", "photo.png", "photo.png.jpg"},
      {"PICT", "old.pict", "old.pict"},     {"PNG ", "p", "p.png"},
      {"snd ", "beep", "beep.snd"},         {"XMLO", "data", "data.xml"},
      {"FILE", "report.pdf", "report.pdf"}, {"FILE", "notes", "notes"},
  };
  for (const Case &test : cases) {
    // The name is changed in place, so each case needs its own copy.
    ucstring name = text16(test.name);
    containerAddExportExtension(test.type, &name);
    EXPECT_EQ(text8(name), test.expected) << test.type << " " << test.name;
  }
}

TEST(ContainerStreamTypesTest, ReadsTheFileReference) {
  tbx::BinaryDataUniquePtr container = containerWith({"JPEG"});
  ucstring protocol, path, fileName;
  // The last argument decides whether a missing "FNAM" stream is an error (false) or accepted
  // (true).
  EXPECT_EQ(text8(getContainerFileInfo_BinaryData(*container, &protocol, &path, &fileName, false)),
            "The Container did not have a File Name Stream.");
  EXPECT_EQ(text8(getContainerFileInfo_BinaryData(*container, &protocol, &path, &fileName, true)),
            "");

  FNAMParser writer;
  writer.mutableProtocol() = text16("imagemac");
  writer.mutablePath() = text16("/A/B/");
  writer.mutableFileName() = text16("a:b.jpg");
  uint32_t size = 0;
  std::unique_ptr<uint8_t[]> stream = writer.compile(&size);
  // The compiled reference is copied by its reported size, since it is binary data and not a
  // zero-terminated string.
  addStream(*container, "FNAM", std::string(reinterpret_cast<char *>(stream.get()), size));
  EXPECT_EQ(text8(getContainerFileInfo_BinaryData(*container, &protocol, &path, &fileName, false)),
            "");
  EXPECT_EQ(text8(protocol), "imagemac");
  EXPECT_EQ(text8(path), "/A/B/");
  // The colon written into the name comes back as a hyphen.
  EXPECT_EQ(text8(fileName), "a-b.jpg");
  // All three outputs may be null, which lets a caller just check that the reference can be read.
  EXPECT_EQ(text8(getContainerFileInfo_BinaryData(*container, nullptr, nullptr, nullptr, false)),
            "");

  tbx::BinaryDataUniquePtr damaged = containerWith({"JPEG"});
  // The explicit length of 5 keeps the leading zeros. A stream this short must give an error, not
  // partly filled results.
  addStream(*damaged, "FNAM", std::string("\0\0\0\1\x05", 5));
  EXPECT_EQ(text8(getContainerFileInfo_BinaryData(*damaged, &protocol, &path, &fileName, false)),
            "The File Name Stream is truncated or damaged.");
}
