// Export of container values into folders and import of files into container values, through the
// implementations of the file functions: names, extensions, refusals, and round trips compared
// byte for byte with cmp.
#include "mailplugin/filefunctions/ContainerFunctions.h"

#include "mailplugin/text/ucstringTBXText.h"
#include "tests/mailplugin/filefunctions/FileFunctionTestSupport.h"
#include "tests/mailplugin/support/ContainerTestStreams.h"
#include "tests/support/FileSizeLimit.h"

namespace fs = std::filesystem;
using namespace tbx_test;

namespace {

// A container value holding one stream (and, when named, its file name).
tbx::DataUniquePtr containerValue(const std::string &type, const std::string &bytes,
                                  const std::string &name = std::string()) {
  // The types are four characters long, with blanks where needed, as in "PDF ". Without a name no
  // file-name stream is added, and an export then depends on SaveAs. A default-made tbx unique
  // pointer already holds an object, so it can be dereferenced at once.
  tbx::BinaryDataUniquePtr container;
  addStream(*container, type, bytes);
  if (!name.empty())
    addFileName(*container, name);
  tbx::DataUniquePtr value;
  value->SetBinaryData(*container);
  return value;
}

// Makes a text value from UTF-8. SetAsText asks for a locale, and a default one is enough here.
tbx::DataUniquePtr textValue(const std::string &content) {
  tbx::TextUniquePtr text;
  ucstringToTBXText(u(content), *text);
  tbx::LocaleUniquePtr locale;
  tbx::DataUniquePtr value;
  value->SetAsText(*text, *locale);
  return value;
}

std::string jpegBytes() {
  static constexpr char bytes[] =
      "\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00"
      "\xFF\xC0\x00\x11\x08\x00\x10\x00\x20\x03\x01\x22\x00\x02\x11\x01\x03\x11"
      "\x01\xFF\xD9";
  // The length is passed because the data holds zero bytes: built from the pointer alone, the
  // string would end after four bytes. The 1 taken off is the terminating zero that the compiler
  // adds to the literal.
  return std::string(bytes, sizeof bytes - 1);
}

class ContainerFunctionsTest : public FileFunctionTest {
protected:
  // The export never creates its target folder, as the "Folder does not exist" refusal below
  // shows, so the fixture makes it first.
  ContainerFunctionsTest() { fs::create_directories(out()); }
  fs::path out() const { return tree() / "out"; }

  // Calls the implementation directly, without the callback that would add a prefix to the error.
  // An empty error means success; the answer text is then in outcome.result.
  CallOutcome exportValue(const tbx::Data &value, const std::vector<NamedParameter> &parameters) {
    CallOutcome outcome;
    outcome.error = utf8(File_ExportImp(value, namedParameters(parameters), outcome.result.get()));
    return outcome;
  }
  // Gives the caller's own value to the import, so that a test can fill it beforehand and see
  // whether a refusal changed it.
  std::string importFile(const std::vector<NamedParameter> &parameters, tbx::Data &result) {
    return utf8(File_ImportImp(namedParameters(parameters), result));
  }
};

TEST_F(ContainerFunctionsTest, ExportWritesTheStreamOnceAndNeverReplaces) {
  tbx::DataUniquePtr empty;
  // Neither a value nor a path is given, and the answer is about the value: the container is
  // checked before the parameters.
  EXPECT_EQ(exportValue(*empty, {}).error, "Container is empty.");

  const std::string pdf = "%PDF-1.4\n" + std::string(9000, 'p');
  tbx::DataUniquePtr report = containerValue("PDF ", pdf, "report.pdf");
  // Without SaveAs the file takes the name stored in the container. The answer names the folder,
  // not the file written.
  const CallOutcome first = exportValue(*report, {{"Path", out().string()}});
  ASSERT_EQ(first.error, "");
  EXPECT_EQ(first.text(), "Exported file to: " + out().string());
  writeFile(tree() / "expected.pdf", pdf);
  EXPECT_TRUE(sameBytes(out() / "report.pdf", tree() / "expected.pdf"));

  // The same export again meets the file of the first one. It is refused with the full path of the
  // file, whose bytes stay as they were.
  const CallOutcome second = exportValue(*report, {{"Path", out().string()}});
  EXPECT_EQ(second.error, "A File with the specified File Name already exists in the Folder: " +
                              (out() / "report.pdf").string());
  EXPECT_TRUE(sameBytes(out() / "report.pdf", tree() / "expected.pdf"));
}

TEST_F(ContainerFunctionsTest, ExportNamesAndRefusals) {
  tbx::DataUniquePtr photo = containerValue("JPEG", jpegBytes());
  const struct {
    std::string saveAs;
    // The extension comes from the stream type only when SaveAs lacks a fitting one. "photo"
    // becomes "photo.jpg", while "photo.JPEG" and "shot.jpe" already name a JPEG and are kept,
    // letter case included.
    std::string written;
  } names[] = {{"photo", "photo.jpg"}, {"photo.JPEG", "photo.JPEG"}, {"shot.jpe", "shot.jpe"}};
  for (const auto &test : names) {
    const CallOutcome outcome =
        exportValue(*photo, {{"Path", out().string()}, {"SaveAs", test.saveAs}});
    EXPECT_EQ(outcome.error, "") << test.saveAs;
    EXPECT_EQ(readFile(out() / test.written), jpegBytes()) << test.saveAs;
  }

  tbx::DataUniquePtr report = containerValue("PDF ", "%PDF", "report.pdf");
  const fs::path missing = tree() / "missing";
  const struct {
    std::vector<NamedParameter> parameters;
    std::string error;
  } refusals[] = {
      {{{"Path", ""}}, "You must specify the path to export the file to ('Path' parameter)."},
      {{}, "You must specify the path to export the file to ('Path' parameter)."},
      {{{"Path", missing.string()}}, "Folder does not exist: " + missing.string()},
      {{{"Path", out().string()}, {"ReqType", "JPEG"}},
       "The Requested Container Type was not found in the container."},
  };
  for (const auto &test : refusals)
    EXPECT_EQ(exportValue(*report, test.parameters).error, test.error);
  // A short type is padded to four characters: "PDF" names the "PDF " stream.
  EXPECT_EQ(exportValue(*report, {{"Path", out().string()}, {"ReqType", "PDF"}}).error, "");
  // The successful export also shows that the refusals above wrote nothing: a report.pdf left by
  // one of them would have blocked this one.
  EXPECT_EQ(readFile(out() / "report.pdf"), "%PDF");
}

TEST_F(ContainerFunctionsTest, ExportOfTextsReferencesAndPictures) {
  // The host's texts break lines with CR.
  tbx::DataUniquePtr notes = textValue("first line\rzweite Zeile \xC3\xBC");
  // The text is written as UTF-8 with its CR unchanged, and "notes" gets the extension .txt. No
  // line ending is converted on export.
  ASSERT_EQ(exportValue(*notes, {{"Path", out().string()}, {"SaveAs", "notes"}}).error, "");
  EXPECT_EQ(readFile(out() / "notes.txt"), "first line\rzweite Zeile \xC3\xBC");

  writeFile(tree() / "original.bin", std::string(5000, '\x07'));
  // A text that begins with "filemac:" is treated as a reference. The file it points to is copied,
  // not the text itself, and its name is used since no SaveAs is given.
  tbx::DataUniquePtr reference = textValue(
      "filemac:" + utf8(HLXFileRef(u(at("original.bin"))).pathAsString(pathStyleHost, true)));
  ASSERT_EQ(exportValue(*reference, {{"Path", out().string()}}).error, "");
  EXPECT_TRUE(sameBytes(out() / "original.bin", tree() / "original.bin"));

  tbx::DataUniquePtr picture = containerValue("PICT", "picture data", "drawing.pict");
  ASSERT_EQ(exportValue(*picture, {{"Path", out().string()}}).error, "");
  // A PICT file begins with 512 bytes that the stream in the container does not hold. The export
  // writes them as zeros, so "picture data" starts at offset 512.
  EXPECT_EQ(readFile(out() / "drawing.pict"), std::string(512, '\0') + "picture data");
}

// A write that fails part-way (the file-size limit stands in for a full disk) answers the layer's
// error and leaves no file; a file already there keeps its bytes.
TEST_F(ContainerFunctionsTest, FailedExportsLeaveNoFile) {
  // Both values are 200000 bytes long, four times the limit set below, so their writes begin
  // normally and fail part-way.
  tbx::DataUniquePtr big = containerValue("PDF ", std::string(200000, 'b'), "big.pdf");
  tbx::DataUniquePtr text = textValue(std::string(200000, 't'));
  writeFile(out() / "kept.txt", "keep");
  {
    // The limit applies only inside this block, after kept.txt has been written and before the
    // folder is examined. If it were not active, the exports would succeed and the test would
    // prove nothing, hence the ASSERT.
    FileSizeLimit limit(50000);
    ASSERT_TRUE(limit.active());
    EXPECT_EQ(exportValue(*big, {{"Path", out().string()}}).error, "Error Writing Data to File.");
    EXPECT_NE(exportValue(*text, {{"Path", out().string()}, {"SaveAs", "long"}}).error, "");
    // "kept" becomes kept.txt, which exists. Cleaning up after a failure must therefore not remove
    // a file that the export did not create.
    EXPECT_NE(exportValue(*text, {{"Path", out().string()}, {"SaveAs", "kept"}}).error, "");
  }
  // The whole folder is listed instead of asking for big.pdf and long.txt, so that a leftover
  // under some other name, such as a temporary file, would be noticed too.
  std::vector<std::string> left;
  for (const auto &entry : fs::directory_iterator(out()))
    left.push_back(entry.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"kept.txt"});
  EXPECT_EQ(readFile(out() / "kept.txt"), "keep");
}

TEST_F(ContainerFunctionsTest, ImportBuildsStreamsThatExportBackUnchanged) {
  writeFile(tree() / "report.pdf", "%PDF-1.4\n" + std::string(3000, 'q'));
  writeFile(tree() / "photo.jpg", jpegBytes());
  for (const char *name : {"report.pdf", "photo.jpg"}) {
    SCOPED_TRACE(name);
    tbx::DataUniquePtr value;
    ASSERT_EQ(importFile({{"File", at(name)}}, *value), "");
    ASSERT_EQ(value->GetNativeType(), tbx::Data::kTypeContainer);
    // No SaveAs is given, so the file name has to travel inside the imported container. The
    // comparison covers both the name and the bytes.
    ASSERT_EQ(exportValue(*value, {{"Path", out().string()}}).error, "");
    EXPECT_TRUE(sameBytes(out() / name, tree() / name));
  }
}

// Hosts before the container builder get the plug-in's own streams.
class OldHostContainerFunctionsTest : public ::testing::Test {
protected:
  // The world is built with 52 as its host version. This class holds its own world instead of
  // deriving from FileFunctionTest, since the version must be chosen when the world is made.
  FileFunctionWorld world{52};
};

TEST_F(OldHostContainerFunctionsTest, ImportWritesTypeMainSizeAndNameStreams) {
  writeFile(world.tree() / "report.pdf", "%PDF-1.4");
  writeFile(world.tree() / "photo.jpg", jpegBytes());
  const struct {
    std::string name;
    const char *type;
    bool hasSize;
  } files[] = {{"report.pdf", "FILE", false}, {"photo.jpg", "JPEG", true}};
  for (const auto &test : files) {
    SCOPED_TRACE(test.name);
    tbx::DataUniquePtr value;
    ASSERT_EQ(utf8(File_ImportImp(namedParameters({{"File", world.at(test.name)}}), *value)), "");
    const tbx::BinaryData &container = value->GetBinaryData();
    EXPECT_EQ(streamOf(container, test.type), readFile(world.tree() / test.name));
    EXPECT_EQ(streamOf(container, "MAIN"), test.type);
    EXPECT_NE(streamOf(container, "FNAM"), "<none>");
    EXPECT_EQ(streamOf(container, "SIZE") != "<none>", test.hasSize);
  }
}

TEST_F(ContainerFunctionsTest, ImportByReferenceAndRefusals) {
  writeFile(tree() / "photo.JPG", jpegBytes());
  writeFile(tree() / "report.pdf", "%PDF");
  const struct {
    std::string name;
    std::string prefix;
  } references[] = {{"photo.JPG", "imagemac:"}, {"report.pdf", "filemac:"}};
  for (const auto &test : references) {
    tbx::DataUniquePtr value;
    ASSERT_EQ(importFile({{"File", at(test.name)}, {"ByReference", "yes"}}, *value), "");
    // By reference the result is a text with the path, not a container; the bytes of the file are
    // not taken in.
    ASSERT_EQ(value->GetNativeType(), tbx::Data::kTypeText);
    EXPECT_EQ(utf8(ucstringFromTBXText(value->GetAsText())),
              test.prefix + utf8(HLXFileRef(u(at(test.name))).pathAsString(pathStyleHost, true)));
  }

  // The value starts with a known text so that the last check can show that none of the refusals
  // wrote to the result.
  tbx::DataUniquePtr untouched = textValue("before");
  const struct {
    std::vector<NamedParameter> parameters;
    std::string error;
  } refusals[] = {
      {{}, "You must specify the file to import ('File' parameter)."},
      {{{"File", ""}}, "You must specify the file to import ('File' parameter)."},
      {{{"File", tree().string()}}, "File does not exist."},
      {{{"File", at("none.pdf")}}, "File does not exist."},
  };
  for (const auto &test : refusals)
    EXPECT_EQ(importFile(test.parameters, *untouched), test.error);
  EXPECT_EQ(utf8(ucstringFromTBXText(untouched->GetAsText())), "before");
}

} // namespace
