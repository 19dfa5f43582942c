// With debug mode on, container reading and writing trace their results and answer as without it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "mailplugin/containers/ContainerExport.h"
#include "mailplugin/containers/ContainerImport.h"
#include "mailplugin/core/Debug.h"
#include "mailplugin/files/HLXMemoryStream.h"
#include "tests/support/ScratchEnvironment.h"

namespace fs = std::filesystem;

namespace {

// Runs the same round of container imports, queries and exports twice, first quietly and then with
// debug mode on, and compares the answers. runContainerCalls collects every returned text in call
// order, so one comparison covers them all. The log is read back before debug mode is switched off
// and is searched for the lines that the round must have traced. Each round exports into a folder
// of its own.
std::string text8(const ucstring &text) {
  return ucstringToUTF8String(text);
}
ucstring text16(const std::string &text) {
  return ucstringFromUTF8String(text);
}

// What one round of container calls answers; the same with and without debug mode.
struct Answers {
  // The test picks entries by position: 2 is the protocol and name read back, 7 the exported name
  // and 8 the answer for the missing folder. A call added in between shifts them.
  std::vector<std::string> results;
  bool operator==(const Answers &) const = default;
};

Answers runContainerCalls(const fs::path &folder) {
  Answers answers;
  HLXMemoryStream stream;
  // The length is given because the data contains zero bytes. After the six-byte signature come a
  // width of 17 and a height of 9, low byte first.
  stream.writeBytes("GIF89a\x11\x00\x09\x00", 10);
  tbx::DataUniquePtr image;
  answers.results.push_back(
      text8(importContainer(*image, &stream, text16("Boot:Users:"), text16("anim.gif"),
                            ContainerImportHost::beforeTabrix13)));
  ucstring protocol, name;
  answers.results.push_back(
      text8(getContainerFileInfo(*image, &protocol, nullptr, &name, nullptr, false)));
  answers.results.push_back(text8(protocol) + "|" + text8(name));

  // A name too long for the file reference still gives an image, without "FNAM".
  tbx::DataUniquePtr unnamed;
  answers.results.push_back(
      text8(importContainer(*unnamed, &stream, text16("Boot:"), ucstring(40000, u'n'),
                            ContainerImportHost::beforeTabrix13)));
  answers.results.push_back(
      text8(getContainerFileInfo(*unnamed, nullptr, nullptr, nullptr, nullptr, false)));

  tbx::BinaryDataUniquePtr container;
  answers.results.push_back(text8(setContainerFileInfo_BinaryData(
      *container, text16("filemac"), text16("/A/B/"), text16("x.txt"))));

  // Goes in as the wanted name and comes back as the name used: "copy" becomes "copy.gif", with
  // the extension of the stream's type.
  ucstring exported = text16("copy");
  answers.results.push_back(text8(
      exportContainer(*image, HLXFileRef(text16(folder.string())), &exported, true, nullptr)));
  answers.results.push_back(text8(exported));
  // Nothing creates this folder, so the export has to report it and must not make it.
  answers.results.push_back(text8(exportContainer(
      *image, HLXFileRef(text16((folder / "missing").string())), &exported, true, nullptr)));
  return answers;
}

std::string readDebugLog() {
  std::string log;
  const std::string logFolder = text8(debugLogFolderName());
  if (logFolder.empty())
    return log;
  // Files come in no particular order. That does no harm, as the test only asks whether a line
  // occurs somewhere in the joined text.
  for (const auto &entry : fs::directory_iterator(logFolder))
    log += tbx_test::readFile(entry.path());
  // The indentation after "name: " depends on the nesting; one space stands for it.
  std::string collapsed;
  for (char byte : log)
    if (byte != ' ' || collapsed.empty() || collapsed.back() != ' ')
      collapsed += byte;
  return collapsed;
}

TEST(ContainerDebugTest, DebugModeTracesResultsAndChangesNone) {
  tbx_test::ScratchEnvironment scratch("UTC");
  // The log's first choice; without it a test running as root would log into "/".
  fs::create_directories(scratch.home() / "Desktop");
  // With a shared folder the second round would find "copy.gif" taken and answer another name, and
  // the comparison would fail for a reason that has nothing to do with debug mode.
  fs::create_directories(scratch.root() / "quiet");
  fs::create_directories(scratch.root() / "traced");
  const Answers quiet = runContainerCalls(scratch.root() / "quiet");

  setDebugMode(debugModeOn, text16("Mailvane Plus"), text16("6.0.0"), text16("6.0.0"));
  const Answers traced = runContainerCalls(scratch.root() / "traced");
  const std::string log = readDebugLog();
  // Debug mode outlives the test's objects, so it is switched off before the checks; later tests
  // would otherwise be traced as well.
  setDebugMode(debugModeOff, ucstring(), ucstring(), ucstring());

  EXPECT_EQ(quiet, traced);
  EXPECT_EQ(quiet.results[2], "imagemac|anim.gif");
  EXPECT_EQ(quiet.results[7], "copy.gif");
  EXPECT_EQ(quiet.results[8], "Output Folder does not exist.");
  // Output arguments passed as null are traced as "NULL", which tells apart queries that asked for
  // different parts of the file information.
  for (const char *line : {
           "importContainer:",
           "setContainerFileInfo_BinaryData: Protocol: imagemac",
           "setContainerFileInfo_BinaryData: Path: Boot:Users:",
           "setContainerFileInfo_BinaryData: File Name: anim.gif",
           "setContainerFileInfo_BinaryData: Error: Could not encode file name.",
           "importContainer: setContainerFileInfo_BinaryData returned: Could not encode file name.",
           "getContainerFileInfo: Result: imagemac; NULL; anim.gif",
           "getContainerFileInfo: Result: NULL; Boot:Users:/; anim.gif",
           "getContainerFileInfo: Result: The Container did not have a File Name Stream.",
           "setContainerFileInfo_BinaryData: Path: /A/B/",
           "exportContainer: Output Folder does not exist.",
       })
    EXPECT_NE(log.find(line), std::string::npos) << line;
  // A successful export logs no error line.
  EXPECT_EQ(log.find("exportContainer: Container"), std::string::npos);
}

} // namespace
