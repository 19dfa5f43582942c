// Container parameters as files: path lines of texts and temporary copies of embedded files.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>

#include "mailplugin/containers/ContainerParameterFiles.h"
#include "mailplugin/containers/FNAMParser.h"
#include "mailplugin/text/ucstringTBXText.h"
#include "tests/mailplugin/support/ContainerTestStreams.h"
#include "tests/support/ScratchEnvironment.h"

namespace {

// Checks how getContainerFile turns a container parameter into a list of files. A text value is
// read as lines that name files, while an embedded file is copied into the "Mailvane Temp" folder
// and listed by the path of its copy. The returned text is the error, empty on success, and an
// optional last list collects the temporary paths. The final test puts unsuitable folders in the
// way and expects a refusal that leaves them unchanged.
std::string text8(const ucstring &text) {
  return ucstringToUTF8String(text);
}
ucstring text16(const std::string &text) {
  return ucstringFromUTF8String(text);
}

std::vector<std::string> texts8(const ucstringlist &list) {
  std::vector<std::string> result;
  for (const ucstring &item : list)
    result.push_back(text8(item));
  return result;
}

class ContainerParameterFilesTest : public ::testing::Test {
protected:
  ContainerParameterFilesTest() : scratch("UTC") {
    tbx_test::writeFile(scratch.root() / "exists.txt", "here");
  }
  // Gives the path where the copies are expected. It does not create the folder, so a test can see
  // whether getContainerFile does.
  std::string tempFolder() { return (scratch.temporary() / "Mailvane Temp").string(); }
  // Goes from UTF-8 through ucstring to the host's text type, so the carriage returns in the
  // content reach the value as line separators.
  void setText(tbx::Data &value, const std::string &content) {
    tbx::TextUniquePtr text;
    ucstringToTBXText(text16(content), *text);
    tbx::LocaleUniquePtr locale;
    value.SetAsText(*text, *locale);
  }
  tbx_test::ScratchEnvironment scratch;
};

} // namespace

TEST_F(ContainerParameterFilesTest, TextLinesNameFiles) {
  std::string existing = (scratch.root() / "exists.txt").string();
  std::string missing = (scratch.root() / "missing.txt").string();
  tbx::DataUniquePtr value;
  ucstringlist results;
  // An empty value is no error; it simply yields no files.
  EXPECT_EQ(text8(getContainerFile(*value, &results, false, nullptr)), "");
  EXPECT_TRUE(results.empty());

  // Four lines give three results: the container reference passes although it names no file on
  // disk, the padded path is trimmed, the missing file is dropped without an error, and the
  // labelled path keeps its label.
  setText(*value, "container:Table::Field\r " + existing + " \r" + missing + "\rLabel=" + existing);
  EXPECT_EQ(text8(getContainerFile(*value, &results, false, nullptr)), "");
  EXPECT_EQ(texts8(results),
            (std::vector<std::string>{"container:Table::Field", existing, "Label=" + existing}));

  // When no line at all is usable, the missing path does become an error.
  setText(*value, missing);
  EXPECT_EQ(text8(getContainerFile(*value, &results, false, nullptr)), "No Path Found.");
  EXPECT_EQ(text8(getContainerFile(*value, nullptr, false, nullptr)), "Results list is NULL.");
}

TEST_F(ContainerParameterFilesTest, EmbeddedFilesBecomePrivateTemporaryCopies) {
  tbx::BinaryDataUniquePtr container;
  tbx_test::addStream(*container, "JPEG", "jpeg bytes");
  tbx_test::addFileName(*container, "photo.jpg");
  tbx::DataUniquePtr value;
  value->SetBinaryData(*container);

  ucstringlist results, temporary;
  // With false as the third argument a result reads "name=path", while the temporary list gets the
  // bare path, ready for deleting the copy.
  EXPECT_EQ(text8(getContainerFile(*value, &results, false, &temporary)), "");
  EXPECT_EQ(texts8(results),
            (std::vector<std::string>{"photo.jpg=" + tempFolder() + "/photo.jpg"}));
  EXPECT_EQ(texts8(temporary), (std::vector<std::string>{tempFolder() + "/photo.jpg"}));
  EXPECT_EQ(tbx_test::readFile(tempFolder() + "/photo.jpg"), "jpeg bytes");
  struct stat status;
  ASSERT_EQ(::stat(tempFolder().c_str(), &status), 0);
  // The mask drops the file type bits, leaving the permissions: full access for the owner, none
  // for others.
  EXPECT_EQ(status.st_mode & 0777, 0700u);

  // The first copy still exists, so the next gets a number before its extension: photo1.jpg, then
  // photo2.jpg. Results are replaced on each call, but the temporary list is added to and now
  // holds two paths.
  EXPECT_EQ(text8(getContainerFile(*value, &results, false, &temporary)), "");
  EXPECT_EQ(texts8(results),
            (std::vector<std::string>{"photo.jpg=" + tempFolder() + "/photo1.jpg"}));
  EXPECT_EQ(temporary.size(), 2u);

  // With true the result is the bare path, without "name=". The list of temporary paths may be
  // null.
  EXPECT_EQ(text8(getContainerFile(*value, &results, true, nullptr)), "");
  EXPECT_EQ(texts8(results), (std::vector<std::string>{tempFolder() + "/photo2.jpg"}));

  // Without an "FNAM" stream the copy is called "Untitled", takes its extension from the stream
  // type, and is listed without a "name=" part even though false is passed.
  tbx::BinaryDataUniquePtr unnamed;
  tbx_test::addStream(*unnamed, "JPEG", "jpeg");
  value->SetBinaryData(*unnamed);
  EXPECT_EQ(text8(getContainerFile(*value, &results, false, nullptr)), "");
  EXPECT_EQ(texts8(results), (std::vector<std::string>{tempFolder() + "/Untitled.jpg"}));

  tbx::BinaryDataUniquePtr picture;
  tbx_test::addStream(*picture, "PICT", "pict");
  tbx_test::addFileName(*picture, "old.pct");
  value->SetBinaryData(*picture);
  // In this mode a container whose data is "PICT" is refused, although it has a file name.
  EXPECT_EQ(text8(getContainerFile(*value, &results, true, nullptr)),
            "The Requested Container Type was not found in the container.");
}

// A link in the folder's place, or a folder of ours that others may enter or change (which
// someone else could have filled), is refused as it stands: never followed, never narrowed.
TEST_F(ContainerParameterFilesTest, RefusesATemporaryFolderThatIsNotAFolderOfOurs) {
  namespace fs = std::filesystem;
  fs::create_directories(scratch.temporary());
  tbx::BinaryDataUniquePtr container;
  tbx_test::addStream(*container, "JPEG", "jpeg");
  tbx::DataUniquePtr value;
  value->SetBinaryData(*container);
  // fs::perms::none stands for the link case. The other two make folders with modes 0750 and 0707.
  for (const fs::perms wider :
       {fs::perms::none, fs::perms::group_read | fs::perms::group_exec, fs::perms::others_all}) {
    // remove_all deletes a link itself, not what it points to, so the scratch root survives into
    // the next round.
    fs::remove_all(tempFolder());
    if (wider == fs::perms::none) {
      fs::create_directory_symlink(scratch.root(), tempFolder());
    } else {
      fs::create_directory(tempFolder());
      // The mode is set explicitly because the process umask may narrow what create_directory
      // gives.
      fs::permissions(tempFolder(), fs::perms::owner_all | wider);
    }
    ucstringlist results;
    EXPECT_EQ(text8(getContainerFile(*value, &results, false, nullptr)),
              "Could not create Mailvane Temp folder for container file.");
    // The link points at the scratch root, so a copy written through it would appear there.
    EXPECT_FALSE(fs::exists(scratch.root() / "Untitled.jpg"));
    if (wider != fs::perms::none) {
      EXPECT_TRUE(fs::is_empty(tempFolder()));
      EXPECT_EQ(fs::status(tempFolder()).permissions(), fs::perms::owner_all | wider);
    }
  }
}
