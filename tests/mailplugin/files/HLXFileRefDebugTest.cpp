// With debug mode on, the file references trace what they do and answer as without it.
#include "tests/mailplugin/files/FileRefTestSupport.h"

#include "mailplugin/core/Debug.h"
#include "mailplugin/files/HLXFileRefEx.h"

namespace fs = std::filesystem;

namespace {

// One run of calls is made with debug mode on, each checked for its plain answer; the log is then
// searched for the lines those calls must have left.
TEST_F(FileRefTest, DebugModeTracesAndChangesNoResult) {
  setDebugMode(debugModeOn, u("Mailvane Plus"), u("6.0.0"), u("6.0.0"));
  HLXFileRefEx folder(treePath());
  const ucstring name = u("made.txt");
  EXPECT_TRUE(folder.createFile(&name, false));
  EXPECT_TRUE(folder.fileExists(&name));
  EXPECT_FALSE(folder.dirExists(&name));
  EXPECT_EQ(folder.fileSize(&name), 0);
  EXPECT_EQ(folder.modificationDate(&name).decodeDateTime().year >= 2024, true);
  HLXFileRef missing(treePath("none"));
  EXPECT_FALSE(missing.removeFile());
  EXPECT_TRUE(folder.setToSystemFolder(systemFolderDesktop));
  EXPECT_EQ(HLXFileRef(treePath()).pathAsString(pathStyleWindows, true), ucstring());
  // The folder's name is taken while debug mode is still on; the files in it are read after it is
  // off.
  const std::string logFolder = utf8(debugLogFolderName());
  setDebugMode(debugModeOff, ucstring(), ucstring(), ucstring());
  ASSERT_FALSE(logFolder.empty());
  std::string log;
  // The files are joined into one text, so the search does not depend on which file holds a line.
  for (const auto &entry : fs::directory_iterator(logFolder))
    log += tbx_test::readFile(entry.path());
  // Each text is looked for on its own, so neither the order of the lines nor what surrounds them
  // matters. "File does not exist: none" belongs to the removal that failed above.
  for (const char *line :
       {"HLXFileRef::parsePath", "HLXFileRef::createFile", "Success", "HLXFileRef::fileExists: Yes",
        "HLXFileRef::dirExists: Folder is not a folder (it's a "
        "file): made.txt",
        "File does not exist: none", "HLXFileRef::setToSystemFolder: ",
        "HLXFileRef::pathAsString: Cannot return Windows style paths on Mac."})
    EXPECT_NE(log.find(line), std::string::npos) << line;
}

} // namespace
